/*
 * Names the chapter files of a book, maps identifiers to the files that hold them and redirects
 * "#id" links through that map. Chapters are built first, their blocks are then recorded under
 * their file names, and links are rewritten last, since a link may point to a later chapter.
 * Recording walks the document tree with two work lists that feed each other: blocks queue
 * inlines, and notes queue blocks again.
 */
#include "velto-writers/src/epub/chapters.hpp"

#include <vector>

namespace velto_writers::epub {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Every identifier of one file goes to that file, so the lists are visited
// in any order: each is kept on a work list of its own instead of the
// stack, and nesting costs memory, not stack frames.
struct IdRecorder {
  std::string_view file;
  IdFiles& ids;
  // Both lists hold pointers into the caller's tree, which must stay unchanged until run()
  // returns.
  std::vector<const ast::Blocks*> block_lists;
  std::vector<const ast::Inlines*> inline_lists;

  void id(const ast::Attr& attr) { record_id(attr.identifier, file, ids); }

  // Only queues the list; nothing in it is visited until run() takes it off.
  void blocks(const ast::Blocks& list) { block_lists.push_back(&list); }

  void inlines(const ast::Inlines& list) { inline_lists.push_back(&list); }

  // Ends once both lists are empty, as visiting an entry of either can queue more. Inlines are
  // drained before the next block list.
  void run() {
    while (!block_lists.empty() || !inline_lists.empty()) {
      if (!inline_lists.empty()) {
        const ast::Inlines* list = inline_lists.back();
        // Popped before the visit, because visiting pushes onto the same vector and would
        // otherwise leave a different entry at the back.
        inline_lists.pop_back();
        for (const auto& i : *list) inline_(i);
        continue;
      }
      const ast::Blocks* list = block_lists.back();
      block_lists.pop_back();
      for (const auto& b : *list) block(b);
    }
  }

  void table(const ast::Table& t) {
    // The caption and every cell in order, visited where they stand: a copy
    // of them would copy every table inside again at each level.
    blocks(t.caption.blocks);
    auto rows = [&](const std::vector<ast::Row>& list) {
      for (const auto& row : list)
        for (const auto& cell : row.cells) blocks(cell.blocks);
    };
    rows(t.head.rows);
    for (const auto& body : t.bodies) {
      rows(body.head);
      rows(body.body);
    }
    rows(t.foot.rows);
  }

  void block(const ast::Block& b) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
            inlines(v.content);
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            for (const auto& line : v.lines) inlines(line);
          } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
            id(*v.attr);
          } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
            blocks(v.content);
          } else if constexpr (std::is_same_v<T, ast::OrderedList> ||
                               std::is_same_v<T, ast::BulletList>) {
            for (const auto& item : v.items) blocks(item);
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            for (const auto& item : v.items) {
              inlines(item.term);
              for (const auto& d : item.definitions) blocks(d);
            }
          } else if constexpr (std::is_same_v<T, ast::Header>) {
            id(*v.attr);
            inlines(v.content);
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            table(*v.table);
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            id(*v.attr);
            // The short caption is optional and holds inlines, while the full caption holds
            // blocks.
            if (v.caption->short_caption) inlines(*v.caption->short_caption);
            blocks(v.caption->blocks);
            blocks(v.content);
          } else if constexpr (std::is_same_v<T, ast::Div>) {
            id(*v.attr);
            blocks(v.content);
          }
        },
        b.variant());
  }

  void inline_(const ast::Inline& i) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ast::Code>) {
            id(*v.attr);
          } else if constexpr (std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image>) {
            id(*v.attr());
            inlines(v.content);
          } else if constexpr (std::is_same_v<T, ast::Span>) {
            id(*v.attr);
            inlines(v.content);
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            // A note holds blocks, so it goes back to the block list and run() picks it up later.
            blocks(v.content);
          } else if constexpr (requires { v.content; }) {
            inlines(v.content);  // the styled kinds, Quoted and Cite
          }
        },
        i.variant());
  }
};

}  // namespace

std::vector<Chapter> build_chapter_files(std::vector<ast::Blocks> chapters) {
  std::vector<Chapter> out;
  out.reserve(chapters.size());
  for (std::size_t k = 0; k < chapters.size(); ++k) {
    Chapter c;
    std::string number = std::to_string(k + 1);
    // Padding is added only below three digits: 7 gives "007", while 1000 stays "1000".
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    c.file_name = "ch" + number + ".xhtml";
    c.id = item_id_for(c.file_name);
    // The blocks are moved, so the lists in `chapters` are spent afterwards.
    c.blocks = std::move(chapters[k]);
    out.push_back(std::move(c));
  }
  return out;
}

std::string item_id_for(std::string_view file_name) {
  std::string out;
  // Each UTF-8 sequence is one character and becomes one "_".
  for (std::size_t i = 0; i < file_name.size(); ++i) {
    char c = file_name[i];
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      // Skips continuation bytes, those of the form 10xxxxxx, so the two bytes of "é" give one
      // "_".
      while (i + 1 < file_name.size() &&
             (static_cast<unsigned char>(file_name[i + 1]) & 0xC0) == 0x80)
        ++i;
      out += '_';
    } else if (is_ascii_letter(c) || is_ascii_digit(c) || c == '-') {
      out += c;
    } else {
      out += '_';
    }
  }
  // "1.png" has become "1_png" by now and ends as "_1_png"; an empty name gives "_".
  if (out.empty() || !(is_ascii_letter(out[0]) || out[0] == '_')) out.insert(out.begin(), '_');
  return out;
}

void record_ids(const ast::Blocks& blocks, std::string_view file, IdFiles& id_files) {
  IdRecorder recorder{file, id_files, {}, {}};
  recorder.blocks(blocks);
  recorder.run();
}

void record_inline_ids(const ast::Inlines& inlines, std::string_view file, IdFiles& id_files) {
  IdRecorder recorder{file, id_files, {}, {}};
  recorder.inlines(inlines);
  recorder.run();
}

void record_id(std::string_view id, std::string_view file, IdFiles& id_files) {
  // An element without an identifier must not enter the map, or a bare "#" link would match it.
  if (id.empty()) return;
  // try_emplace leaves an existing entry alone, so callers must record chapters in reading order
  // for the first one to win.
  id_files.try_emplace(std::string(id), std::string(file));
}

void rewrite_internal_links(ast::Target& target, const IdFiles& id_files) {
  if (target.url.empty() || target.url[0] != '#') return;
  // The text after "#" is looked up exactly as written. With "intro" held by ch002.xhtml, "#intro"
  // becomes "ch002.xhtml#intro".
  auto it = id_files.find(target.url.substr(1));
  if (it == id_files.end()) return;
  target.url = it->second + "#" + it->first;
}

}  // namespace velto_writers::epub
