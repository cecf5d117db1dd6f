#include "velto-writers/src/epub/targets.hpp"

#include <utility>
#include <functional>

#include "velto-core/src/walk.hpp"
#include "velto-core/src/walk.hpp"

namespace velto_writers::epub::targets {

namespace {

namespace ast = velto_ast::ast;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters no part of a URI reference holds as they are.
bool is_excluded(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

// The length of the scheme and its ':' at the start of `url`, or 0.
std::size_t scheme_length(std::string_view url) {
  if (url.empty() || !is_alpha(url[0])) return 0;
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return i + 1;
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return 0;
  }
  return 0;
}

// Where the authority of `url` (after "//") starts and ends, if it has one.
struct Authority {
  std::size_t begin = 0, end = 0;
  bool present = false;
};

Authority authority_of(std::string_view url) {
  std::size_t start = scheme_length(url);
  if (url.substr(start, 2) != "//") return {};
  std::size_t begin = start + 2;
  std::size_t end = url.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = url.size();
  return {begin, end, true};
}

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

// Whether the host of the authority is an IP literal: it starts with '['
// and its ']' is followed by nothing or a port.
bool has_ip_literal(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host.empty() || host[0] != '[') return false;
  std::size_t close = host.find(']');
  return close != std::string_view::npos &&
         (close + 1 == host.size() || host[close + 1] == ':');
}

bool valid_authority(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view userinfo = at == std::string_view::npos ? "" : authority.substr(0, at);
  if (userinfo.find_first_of("[]") != std::string_view::npos) return false;
  std::string_view port;
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view literal = host.substr(1, close - 1);
    if (literal.empty() || literal.find_first_of("[]") != std::string_view::npos) return false;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    port = rest.empty() ? "" : rest.substr(1);
  } else {
    if (host.find_first_of("[]") != std::string_view::npos) return false;
    std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) port = host.substr(colon + 1);
  }
  for (char c : port)
    if (!is_digit(c)) return false;
  return true;
}

bool usable_link(std::string_view url) {
  // A fragment of the chapter itself is left only for identifiers no
  // chapter holds; a lone "#" names the top of the page.
  if (url.size() > 1 && url[0] == '#') return false;
  return is_uri_reference(url);
}

// What an image's attributes leave to the text that stands for it: its
// identifier and classes (a size belongs to no text).
ast::Attr image_span_attr(ast::Attr attr) {
  attr.attributes.clear();
  return attr;
}

bool usable_image(std::string_view url) { return !url.empty() && is_uri_reference(url); }

}  // namespace

std::string encode_uri(std::string_view url) {
  const Authority authority = authority_of(url);
  const bool ip_literal =
      authority.present &&
      has_ip_literal(url.substr(authority.begin, authority.end - authority.begin));
  std::string out;
  out.reserve(url.size());
  bool in_fragment = false;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    const bool in_authority = authority.present && i >= authority.begin && i < authority.end;
    if (is_excluded(c)) {
      append_escape(out, c);
    } else if (c == '%' && !(i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2]))) {
      append_escape(out, c);
    } else if (c == '#' && in_fragment) {
      append_escape(out, c);
    } else if ((c == '[' || c == ']') && !(in_authority && ip_literal)) {
      append_escape(out, c);
    } else {
      if (c == '#') in_fragment = true;
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool is_uri_reference(std::string_view url) {
  bool in_fragment = false;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (is_excluded(c)) return false;
    if (c == '%' && !(i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2])))
      return false;
    if (c == '#') {
      if (in_fragment) return false;
      in_fragment = true;
    }
  }
  // A ':' before any '/', '?' or '#' ends a scheme, which must be valid.
  std::size_t colon = url.find(':');
  std::size_t delimiter = url.find_first_of("/?#");
  if (colon != std::string_view::npos && colon < delimiter && scheme_length(url) != colon + 1)
    return false;
  const Authority authority = authority_of(url);
  std::size_t path_begin = 0;
  if (authority.present) {
    if (!valid_authority(url.substr(authority.begin, authority.end - authority.begin)))
      return false;
    path_begin = authority.end;
  }
  return url.find_first_of("[]", path_begin) == std::string_view::npos;
}

void settle(ast::Blocks& blocks) {
  settle(blocks, [](std::string_view) { return true; });
}

void settle(ast::Blocks& blocks, const std::function<bool(std::string_view)>& held) {
  settle(blocks, held, nullptr);
}

void settle(ast::Blocks& blocks, const std::function<bool(std::string_view)>& held,
            const std::function<void(ast::Target&)>& on_link) {
  auto from_network = [](std::string_view url) {
    std::size_t colon = url.find(':');
    // One letter before the colon is a drive, not a scheme.
    return url.starts_with("//") || (colon != std::string_view::npos && colon > 1 &&
                                     colon < url.find_first_of("/?#") && scheme_length(url) == colon + 1);
  };
  // A relative target that names no file of the book is no part of it.
  auto missing = [&](std::string_view url) {
    if (url.empty() || url[0] == '#' || from_network(url)) return false;
    return !held(url.substr(0, url.find_first_of("?#")));
  };
  auto remote = [&](std::string_view url) { return from_network(url) && !url.starts_with("data:"); };
  // Each target is encoded where the walk meets it, before it is judged;
  // whether an image inside a link comes from the network is the same of
  // its target encoded or not (encoding leaves "//", a scheme and its ':'
  // as they are and makes no scheme of what was none).
  velto_core::walk::each_node(blocks, nullptr, [&](ast::Inline& i) {
    auto* link = std::get_if<ast::Link>(&i);
    if (link) {
      if (on_link) on_link(*link->target());
      link->target()->url = encode_uri(link->target()->url);
    } else if (auto* image = std::get_if<ast::Image>(&i)) {
      image->target()->url = encode_uri(image->target()->url);
    }
    if (link) {
      // Inside a link a remote image is only its description: links do
      // not nest.
      velto_core::walk::each_node(link->content, nullptr, [&](ast::Inline& inner) {
        if (auto* image = std::get_if<ast::Image>(&inner); image && remote(image->target()->url))
          inner = ast::Span{image_span_attr(std::move(*image->attr())), std::move(image->content)};
      });
    }
    if (link && (!usable_link(link->target()->url) || missing(link->target()->url))) {
      i = ast::Span{std::move(link->attr()), std::move(link->content)};
    } else if (auto* image = std::get_if<ast::Image>(&i);
               image && (!usable_image(image->target()->url) || missing(image->target()->url))) {
      i = ast::Span{image_span_attr(std::move(*image->attr())), std::move(image->content)};
    } else if (image && remote(image->target()->url)) {
      // A book holds every resource it shows: an image from the network
      // becomes a link to it, its description the link's text.
      ast::Inlines content = std::move(image->content);
      if (content.empty()) content.emplace_back(ast::Str{image->target()->url});
      i = ast::Link{image_span_attr(std::move(*image->attr())), std::move(content), std::move(*image->target())};
    }
  });
}

}  // namespace velto_writers::epub::targets
