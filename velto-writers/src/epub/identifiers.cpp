/*
 * Gathers the identifiers of a block tree, tests them as XML names, and rewrites the ones that
 * fail together with the fragment links that point at them. Character classification is at the
 * bottom, and both the test and the name builder use it, so a built name passes the test. A single
 * traversal helper hands out mutable references, so collecting and renaming visit the same places.
 * Renaming needs two traversals: the names already in use must be known before the first new one
 * is chosen.
 */
#include "velto-writers/src/epub/identifiers.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/walk.hpp"
#include "velto-core/src/walk.hpp"

namespace velto_writers::epub::identifiers {

namespace {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;
using unicode::GeneralCategory;

// The colon is left out here and in `ascii_name`, so "a:b" fails the test and becomes "a_b".
bool ascii_start(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ascii_name(char32_t c) {
  return ascii_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The name-start ranges of the current XML edition, below the compatibility
// area that the first editions exclude.
bool in_start_ranges(char32_t c) {
  // The gaps leave out U+00D7, U+00F7 and U+037E, which are signs and not letters.
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF);
}

// Beyond ASCII both tests must hold, the range and the category. U+02B0, a modifier letter (Lm),
// lies in range but cannot start a name; `is_name` accepts it later in one.
bool is_start(char32_t c) {
  if (c < 0x80) return ascii_start(c);
  if (!in_start_ranges(c)) return false;
  switch (unicode::general_category(c)) {
    case GeneralCategory::Lu:
    case GeneralCategory::Ll:
    case GeneralCategory::Lt:
    case GeneralCategory::Lo:
    case GeneralCategory::Nl:
      return true;
    default:
      return false;
  }
}

// Everything that may start a name may also continue it. The combining marks U+0300 to U+036F are
// added here because the start ranges skip them.
bool is_name(char32_t c) {
  if (c < 0x80) return ascii_name(c);
  if (is_start(c) || c == 0xB7) return true;
  if (!(in_start_ranges(c) || (c >= 0x300 && c <= 0x36F))) return false;
  switch (unicode::general_category(c)) {
    case GeneralCategory::Mn:
    case GeneralCategory::Mc:
    case GeneralCategory::Me:
    case GeneralCategory::Lm:
    case GeneralCategory::Nd:
      return true;
    default:
      return false;
  }
}

// Equal identifiers map to one name; `next` resumes the counter per name,
// so many identifiers that map to one name cost linear time.
struct Renaming {
  // Names no new one may use: the valid identifiers of the document, put in before the first
  // `assign`, and then each name handed out.
  std::set<std::string, std::less<>> taken;
  std::map<std::string, std::string, std::less<>> names;
  std::map<std::string, std::uint32_t, std::less<>> next;

  // With "a_b" already taken, "a b" gets base "a_b", finds it used and becomes "a_b-1". A later
  // "a:b" has the same base, resumes at 2 and becomes "a_b-2". The loop still checks `taken`,
  // since the document may hold "a_b-1" itself.
  void assign(const std::string& id) {
    if (names.contains(id)) return;
    std::string base = xml_name_for(id);
    std::string name = base;
    if (taken.contains(name)) {
      std::uint32_t& n = next.try_emplace(base, 1).first->second;
      do {
        name = base + "-" + std::to_string(n++);
      } while (taken.contains(name));
    }
    taken.insert(name);
    names.emplace(id, std::move(name));
  }

  // Identifiers without an entry, the valid and the empty ones, stay as they are.
  void rename(std::string& id) const {
    if (auto it = names.find(id); it != names.end()) id = it->second;
  }
};

// A walk's link callback that does nothing.
struct NoLinks {
  void operator()(ast::Target&) const {}
};

// Calls `f` on every identifier the writer renders (block, inline, table,
// table part, row and cell attributes) and `on_link` on every link's
// target, in one walk.
template <class F, class OnLink = NoLinks>
void each_identifier(ast::Blocks& blocks, F&& f, OnLink on_link = {}) {
  // The attributes of rows and cells are optional boxes, so they are tested before use; those of
  // the table, its head, bodies and foot are plain members.
  auto rows = [&](std::vector<ast::Row>& list) {
    for (ast::Row& r : list) {
      // An empty box holds no identifier, and `f` leaves an empty one be.
      if (r.attr) f(r.attr->identifier);
      for (ast::Cell& c : r.cells)
        if (c.attr) f(c.attr->identifier);
    }
  };
  velto_core::walk::each_node(
      blocks,
      [&](ast::Block& b) {
        std::visit(
            [&]<class T>(T& v) {
              // Tables come first because their identifiers are spread over parts that the generic
              // `attr` branch would not reach.
              if constexpr (std::is_same_v<T, ast::TableBlock>) {
                ast::Table& t = *v.table;
                f(t.attr.identifier);
                f(t.head.attr.identifier);
                rows(t.head.rows);
                for (ast::TableBody& body : t.bodies) {
                  f(body.attr.identifier);
                  rows(body.head);
                  rows(body.body);
                }
                f(t.foot.attr.identifier);
                rows(t.foot.rows);
              } else if constexpr (requires { v.attr; }) {
                f(v.attr->identifier);
              }
            },
            b.variant());
      },
      [&](ast::Inline& i) {
        std::visit(
            [&]<class T>(T& v) {
              // Some inline types offer `attr()` as a function and others `attr` as a member; a
              // type with neither is passed over at compile time.
              if constexpr (requires { v.attr(); }) {
                f(v.attr()->identifier);
                if constexpr (std::is_same_v<T, ast::Link>) on_link(*v.target());
              } else if constexpr (requires { v.attr; }) {
                f(v.attr->identifier);
              }
            },
            i.variant());
      });
}

}  // namespace

bool is_xml_name(std::string_view id) {
  if (id.empty()) return false;
  for (std::size_t pos = 0; pos < id.size();) {
    unicode::Decoded d = unicode::decode(id, pos);
    if (!(pos == 0 ? is_start(d.code_point) : is_name(d.code_point))) return false;
    pos += d.length;
  }
  return true;
}

// "9a" becomes "x9a", "a b" becomes "a_b" and " a" becomes "x_a": a bad first character gets the
// "x" and is still kept or replaced by itself. Different inputs can give one name, which
// `Renaming` sorts out.
std::string xml_name_for(std::string_view id) {
  std::string out;
  for (std::size_t pos = 0; pos < id.size();) {
    unicode::Decoded d = unicode::decode(id, pos);
    if (pos == 0 && !is_start(d.code_point)) out += 'x';
    if (is_name(d.code_point)) {
      out.append(id.substr(pos, d.length));
    } else {
      out += '_';
    }
    pos += d.length;
  }
  if (out.empty()) out = "x";
  return out;
}

void make_xml_names(ast::Blocks& blocks) {
  Renaming renaming;
  std::vector<std::string> odd;
  each_identifier(blocks, [&](std::string& id) {
    if (id.empty()) return;
    if (is_xml_name(id)) {
      renaming.taken.insert(id);
    } else {
      odd.push_back(id);
    }
  });
  // Nothing to rename means no second traversal, and the links stay untouched as well.
  if (odd.empty()) return;
  for (const std::string& id : odd) renaming.assign(id);
  // The names are settled, so identifiers and the links to them are
  // renamed in one walk.
  each_identifier(
      blocks, [&](std::string& id) { renaming.rename(id); },
      [&](ast::Target& t) {
        // Only links within the document are considered: "#" plus at least one byte. The rest must
        // equal an old identifier byte for byte, so a link to an unknown or already valid
        // identifier keeps its target.
        if (t.url.size() < 2 || t.url[0] != '#') return;
        if (auto it = renaming.names.find(std::string_view(t.url).substr(1));
            it != renaming.names.end())
          t.url = "#" + it->second;
      });
}

// Takes the blocks as mutable only because the shared traversal does; nothing is changed here.
std::set<std::string, std::less<>> identifiers_of(ast::Blocks& blocks) {
  std::set<std::string, std::less<>> ids;
  each_identifier(blocks, [&](std::string& id) {
    if (!id.empty()) ids.insert(id);
  });
  return ids;
}

}  // namespace velto_writers::epub::identifiers
