/*
 * Turns the document's metadata map into one `BookMeta` record, and provides the readers that
 * flatten metadata values to inlines and to plain text. A value goes through `meta_inlines` first
 * and then `push_plain`, so strings, booleans, inlines, blocks and lists all end up as text by one
 * route. `from_meta` drives this key by key, using small helpers that treat a missing key and an
 * empty text alike where an empty value has no use. It also fills in the language and a generated
 * identifier when the metadata gives none.
 */
#include "velto-writers/src/epub/metadata.hpp"

#include <array>

#include "velto-core/src/media.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_writers::epub::metadata {
namespace {

// Both sizes go to `maybe_grow` around `push_plain` and `meta_inlines`, which call themselves as
// deep as the input is nested.
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// The result points into `meta`, so it must not outlive the map; null means the key is missing.
const ast::MetaValue* lookup(const ast::Meta& meta, std::string_view key) {
  auto it = meta.find(std::string(key));
  return it == meta.end() ? nullptr : &it->second;
}

std::optional<std::string> non_empty_text(const ast::Meta& meta, std::string_view key) {
  const auto* v = lookup(meta, key);
  if (v == nullptr) return std::nullopt;
  std::string t = meta_text(*v);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string plain(const ast::Inlines& inlines) {
  std::string out;
  push_meta_plain_text(inlines, out);
  return out;
}

// Accepts a bare value or a map with "text", "role" and "file-as". The default applies only when
// the map gives no role text: with default "aut", {text: Ann, role: edt} keeps "edt", while plain
// "Ann" gets "aut". An agent whose name has no plain text is dropped, which keeps `name_text`
// non-empty.
std::optional<Creator> agent_from_value(const ast::MetaValue& value,
                                        std::optional<std::string_view> default_role) {
  Creator c;
  if (const auto* map = std::get_if<ast::MetaMap>(&value.variant())) {
    if (const auto* text = lookup(map->entries, "text")) c.name = meta_inlines(*text);
    c.role = non_empty_text(map->entries, "role");
    c.file_as = non_empty_text(map->entries, "file-as");
  } else {
    c.name = meta_inlines(value);
  }
  if (!c.role && default_role) c.role = std::string(*default_role);
  c.name_text = plain(c.name);
  if (c.name_text.empty()) return std::nullopt;
  return c;
}

// A map without "text", or an empty text in either form, gives no identifier, so the caller's list
// holds only usable ones.
std::optional<Identifier> identifier_from_value(const ast::MetaValue& value) {
  Identifier id;
  if (const auto* map = std::get_if<ast::MetaMap>(&value.variant())) {
    const auto* text = lookup(map->entries, "text");
    if (text == nullptr) return std::nullopt;
    id.text = meta_text(*text);
    id.scheme = non_empty_text(map->entries, "scheme");
  } else {
    id.text = meta_text(value);
  }
  if (id.text.empty()) return std::nullopt;
  return id;
}

std::vector<Creator> collect_contributors(const ast::MetaValue& value) {
  std::vector<Creator> out;
  for (const auto* item : meta_items(value))
    if (auto c = agent_from_value(*item, std::nullopt)) out.push_back(std::move(*c));
  return out;
}

// A digest of the seed laid out as a UUID; no version or variant bits.
std::string generated_identifier(std::string_view seed) {
  // The hash has 40 hex digits; the groups of 8, 4, 4, 4 and 12 use the first 32 and the last 8
  // are dropped. Equal seeds give equal identifiers.
  std::string h = velto_core::media::sha1::hex(seed);
  return "urn:uuid:" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" +
         h.substr(16, 4) + "-" + h.substr(20, 12);
}

void push_plain(const ast::Inlines& inlines, std::string& out) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    for (const auto& i : inlines) {
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The named types must be tested before the catch-all on `content`: a quotation has
            // content too and would lose its marks there. A single quotation of "hi" after "say"
            // and a space reads say ‘hi’. A type that fits no branch adds nothing.
            if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Code> ||
                          std::is_same_v<T, ast::Math>) {
              out += v.text;
            } else if constexpr (std::is_same_v<T, ast::Space> ||
                                 std::is_same_v<T, ast::SoftBreak> ||
                                 std::is_same_v<T, ast::LineBreak>) {
              out += ' ';
            } else if constexpr (std::is_same_v<T, ast::Quoted>) {
              bool single = v.quote_type == ast::QuoteType::SingleQuote;
              out += single ? "\u2018" : "\u201C";
              push_plain(v.content, out);
              out += single ? "\u2019" : "\u201D";
            } else if constexpr (std::is_same_v<T, ast::Note>) {
              // Notes add nothing to a plain reading.
            } else if constexpr (requires { v.content; }) {
              push_plain(v.content, out);
            }
          },
          i.variant());
    }
  });
}

}  // namespace

// The match is exact and case-sensitive, so "DOI" gives "06" but "doi" falls through to "01", like
// any scheme not in the table. The returned view refers to static text and does not depend on this
// object.
std::optional<std::string_view> Identifier::onix_code() const {
  if (!scheme) return std::nullopt;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kCodes{{
      {"ISBN-10", "02"}, {"GTIN-13", "03"}, {"UPC", "04"},     {"ISMN-10", "05"},
      {"DOI", "06"},     {"LCCN", "13"},    {"GTIN-14", "14"}, {"ISBN-13", "15"},
      {"URN", "22"},     {"ISMN-13", "25"}, {"ISBN-A", "26"},
  }};
  for (const auto& [name, code] : kCodes)
    if (name == *scheme) return code;
  return "01";
}

// Lets callers treat a single value and a list alike: "Ann" gives one item, ["Ann", "Bo"] gives
// two and an empty list none. Only the outer list is opened. The pointers refer into `value`,
// which must stay alive while they are used.
std::vector<const ast::MetaValue*> meta_items(const ast::MetaValue& value) {
  std::vector<const ast::MetaValue*> out;
  if (const auto* list = std::get_if<ast::MetaList>(&value.variant())) {
    for (const auto& item : list->items) out.push_back(&item);
  } else {
    out.push_back(&value);
  }
  return out;
}

// List items and blocks are joined with nothing between them, so ["a", "b"] reads "ab"; callers
// that want separate entries use `meta_items` first. A map has no branch and gives an empty
// result, which is why the map forms are handled before this is called.
ast::Inlines meta_inlines(const ast::MetaValue& value) {
  ast::Inlines out;
  auto append = [&](ast::Inlines more) {
    for (auto& i : more) out.push_back(std::move(i));
  };
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ast::MetaString>) {
            out.push_back(ast::Str{v.text});
          } else if constexpr (std::is_same_v<T, ast::MetaBool>) {
            out.push_back(ast::Str{v.value ? "true" : "false"});
          } else if constexpr (std::is_same_v<T, ast::MetaInlines>) {
            out = v.content;
          } else if constexpr (std::is_same_v<T, ast::MetaBlocks>) {
            for (const auto& b : v.content) append(block_inlines(b));
          } else if constexpr (std::is_same_v<T, ast::MetaList>) {
            for (const auto& item : v.items) append(meta_inlines(item));
          }
        },
        value.variant());
  });
  return out;
}

// Only plain and paragraph blocks contribute; other kinds, such as headings, give nothing.
ast::Inlines block_inlines(const ast::Block& block) {
  if (const auto* p = std::get_if<ast::Plain>(&block.variant())) return p->content;
  if (const auto* p = std::get_if<ast::Para>(&block.variant())) return p->content;
  return {};
}

std::string meta_text(const ast::MetaValue& value) { return plain(meta_inlines(value)); }

void push_meta_plain_text(const ast::Inlines& inlines, std::string& out) {
  push_plain(inlines, out);
}

std::string language_from_locale(const std::optional<std::string>& locale) {
  if (!locale) return "en-US";
  // "de_DE.UTF-8" is cut at the dot to "de_DE" and becomes "de-DE". Without "." or "@" the search
  // returns npos and the whole locale is kept.
  std::string out = locale->substr(0, locale->find_first_of(".@"));
  for (auto& c : out)
    if (c == '_') c = '-';
  return out;
}

BookMeta BookMeta::from_meta(const ast::Meta& meta, std::string_view seed,
                             std::string_view fallback_language) {
  BookMeta b;
  if (const auto* v = lookup(meta, "title")) b.title = meta_inlines(*v);
  b.title_text = plain(b.title);

  // Authors are read as simple values with the fixed role "aut"; the map form with its own role is
  // for "creator". Both keys add to one list, authors first.
  if (const auto* v = lookup(meta, "author")) {
    for (const auto* item : meta_items(*v)) {
      Creator c;
      c.name = meta_inlines(*item);
      c.name_text = plain(c.name);
      c.role = "aut";
      if (!c.name_text.empty()) b.creators.push_back(std::move(c));
    }
  }
  if (const auto* v = lookup(meta, "creator")) {
    for (const auto* item : meta_items(*v))
      if (auto c = agent_from_value(*item, "aut")) b.creators.push_back(std::move(*c));
  }
  if (const auto* v = lookup(meta, "contributor")) b.contributors = collect_contributors(*v);

  b.language = non_empty_text(meta, "lang").value_or(std::string(fallback_language));

  if (const auto* v = lookup(meta, "identifier")) {
    for (const auto* item : meta_items(*v))
      if (auto id = identifier_from_value(*item)) b.identifiers.push_back(std::move(*id));
  }
  // Runs after the metadata's own identifiers are read, so the generated one is used only when
  // none of them was usable. It has no scheme, and it keeps the list from being empty.
  if (b.identifiers.empty()) b.identifiers.push_back(Identifier{generated_identifier(seed), {}});

  // The inlines and their plain text are set together and have to stay in step.
  if (const auto* v = lookup(meta, "rights")) {
    b.rights = meta_inlines(*v);
    b.rights_text = plain(*b.rights);
  }
  if (const auto* v = lookup(meta, "subtitle")) b.subtitle = meta_inlines(*v);
  b.date = non_empty_text(meta, "date");
  if (const auto* v = lookup(meta, "subject")) {
    for (const auto* item : meta_items(*v)) b.subjects.push_back(meta_text(*item));
  }
  b.description = non_empty_text(meta, "description");
  b.publisher = non_empty_text(meta, "publisher");
  return b;
}

}  // namespace velto_writers::epub::metadata
