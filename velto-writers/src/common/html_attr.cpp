/*
 * Renders an Attr as HTML attribute text and holds the escapes that writers pass in for it.
 * render_attr_tokens writes the identifier, then the classes joined into one value, then the
 * key-value pairs in their order, and append_token sets the spacing and quotes. Values go through
 * the caller's escape, but keys are written as they are, so is_valid_attribute_name has to run
 * before a key reaches the output. is_known_attribute then decides whether the key keeps its name
 * or gets a "data-" prefix.
 */
#include "velto-writers/src/common/html_attr.hpp"

#include <algorithm>
#include <array>

namespace velto_writers::common::html_attr {
namespace {

// HTML attribute names, lower case, sorted by bytes for binary search.
constexpr std::array<std::string_view, 208> kKnownAttributes = {
    "abbr", "accept", "accept-charset", "accesskey", "action", "allow", "allowfullscreen",
    "allowpaymentrequest", "alt", "as", "async", "autocapitalize", "autocomplete", "autofocus",
    "autoplay", "charset", "checked", "cite", "class", "color", "cols", "colspan", "content",
    "contenteditable", "controls", "coords", "crossorigin", "data", "datetime", "decoding",
    "default", "defer", "dir", "dirname", "disabled", "download", "draggable", "enctype",
    "enterkeyhint", "fetchpriority", "for", "form", "formaction", "formenctype", "formmethod",
    "formnovalidate", "formtarget", "headers", "height", "hidden", "high", "href", "hreflang",
    "http-equiv", "id", "imagesizes", "imagesrcset", "inputmode", "integrity", "is", "ismap",
    "itemid", "itemprop", "itemref", "itemscope", "itemtype", "kind", "lang", "list", "loading",
    "loop", "low", "manifest", "max", "maxlength", "media", "method", "min", "minlength",
    "multiple", "muted", "name", "nomodule", "nonce", "novalidate", "onabort", "onafterprint",
    "onauxclick", "onbeforeprint", "onbeforeunload", "onblur", "oncancel", "oncanplay",
    "oncanplaythrough", "onchange", "onclick", "onclose", "oncontextmenu", "oncopy", "oncuechange",
    "oncut", "ondblclick", "ondrag", "ondragend", "ondragenter", "ondragexit", "ondragleave",
    "ondragover", "ondragstart", "ondrop", "ondurationchange", "onemptied", "onended", "onerror",
    "onfocus", "onhashchange", "oninput", "oninvalid", "onkeydown", "onkeypress", "onkeyup",
    "onlanguagechange", "onload", "onloadeddata", "onloadedmetadata", "onloadend", "onloadstart",
    "onmessage", "onmessageerror", "onmousedown", "onmouseenter", "onmouseleave", "onmousemove",
    "onmouseout", "onmouseover", "onmouseup", "onoffline", "ononline", "onpagehide", "onpageshow",
    "onpaste", "onpause", "onplay", "onplaying", "onpopstate", "onprogress", "onratechange",
    "onrejectionhandled", "onreset", "onresize", "onscroll", "onsecuritypolicyviolation",
    "onseeked", "onseeking", "onselect", "onstalled", "onstorage", "onsubmit", "onsuspend",
    "ontimeupdate", "ontoggle", "onunhandledrejection", "onunload", "onvolumechange", "onwaiting",
    "onwheel", "open", "optimum", "pattern", "ping", "placeholder", "playsinline", "poster",
    "preload", "readonly", "referrerpolicy", "rel", "required", "rev", "reversed", "role", "rows",
    "rowspan", "sandbox", "scope", "selected", "shape", "size", "sizes", "slot", "span",
    "spellcheck", "src", "srcdoc", "srclang", "srcset", "start", "step", "style", "tabindex",
    "target", "title", "translate", "type", "usemap", "value", "width", "wrap",
};
// binary_search needs this order, so a name inserted in the wrong place stops the build instead of
// being missed at lookup. An array size larger than the list fails too, since the unfilled entries
// are empty strings and sort before "wrap".
static_assert(std::is_sorted(kKnownAttributes.begin(), kKnownAttributes.end()));

// The leading space lets tokens follow a tag name or each other directly. The value stands between
// double quotes, so a double quote in it must already be escaped.
void append_token(std::string& out, std::string_view name, std::string_view escaped_value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += escaped_value;
  out += '"';
}

}  // namespace

// Works in one pass over the source, so the ampersand of an inserted entity is not escaped again.
// Text that already holds an entity is escaped once more: "&lt;" comes out as "&amp;lt;".
std::string escape_xml(std::string_view text, bool escape_quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        // A double quote only needs escaping inside an attribute value; element text can keep it.
        // Single quotes are left alone in both cases, so the result suits double-quoted values.
        if (escape_quotes) out += "&quot;";
        else out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

// Has the signature of Escape, so it can be passed to render_attr_tokens, which escape_xml with
// its second parameter cannot.
std::string escape_attr(std::string_view text) { return escape_xml(text, true); }

// Escapes the single quote as well, unlike escape_xml, so the value fits between either kind of
// quote.
std::string escape_html_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool is_valid_attribute_name(std::string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](char ch) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would pass
    // the test for 0x20 and below; the cast keeps such names valid.
    auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '>' || c == '/' || c == '=' ||
           c == '<';
  });
}

// The comparison is case-sensitive: "href" is known, while "HREF" is not and is rendered as
// "data-HREF".
bool is_known_attribute(std::string_view name) {
  if (name.starts_with("data-") || name.starts_with("aria-")) return true;
  if (name == "xmlns" || name == "xml:lang" || name == "epub:type") return true;
  return std::binary_search(kKnownAttributes.begin(), kKnownAttributes.end(), name);
}

std::string render_attr_tokens(const velto_ast::ast::Attr& attr, Escape escape) {
  std::string out;
  if (!attr.identifier.empty()) append_token(out, "id", escape(attr.identifier));
  if (!attr.classes.empty()) {
    std::string joined;
    for (const auto& cls : attr.classes) {
      // Comparing addresses tells the first class from a later one even while `joined` is still
      // empty: the classes "" and "a" give " a".
      if (!joined.empty() || &cls != &attr.classes.front()) joined += ' ';
      joined += cls;
    }
    append_token(out, "class", escape(joined));
  }
  for (const auto& [key, value] : attr.attributes) {
    if (!is_valid_attribute_name(key)) continue;
    if (is_known_attribute(key)) {
      append_token(out, key, escape(value));
    } else {
      // An unknown key stays in the output as a data attribute: key "foo" with value "1" gives
      // data-foo="1".
      append_token(out, "data-" + key, escape(value));
    }
  }
  return out;
}

}  // namespace velto_writers::common::html_attr
