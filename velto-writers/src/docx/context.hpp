// The per-call state of the DOCX writer, lent to every rendering routine, and
// the run formatting handed down the inline tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/media.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/docx/numbering.hpp"

namespace velto_core::container::xml {
struct Element;
}

namespace velto_writers::docx {

// Walks that follow the document's nesting continue on fresh stack segments
// once this little stack is left, so depth costs memory, not a crash.
inline constexpr std::size_t kRedZone = 128 * 1024;
inline constexpr std::size_t kSegmentSize = 32 * 1024 * 1024;

// A heading bookmark still open: the heading's own level and the id.
struct Bookmark {
  std::int64_t level = 0;
  std::uint32_t id = 0;
};

struct Comment {
  std::string id;
  const velto_ast::ast::Inlines* content = nullptr;  // the start span's, in the document
  std::optional<std::string> author;
  std::optional<std::string> date;
  std::optional<std::string> initials;
};

struct ImageMedia {
  std::string name;  // under word/media/, "rId9.png"
  std::string mime;
  velto_core::Bytes data;
  std::uint32_t number = 0;
};

// Text kept in one block that is grown in place where the allocator can (a
// large block is remapped rather than copied), so a long part is never held
// twice while it grows, as a doubling string would be.
class GrowingText {
 public:
  GrowingText() = default;
  GrowingText(const GrowingText&) = delete;
  GrowingText& operator=(const GrowingText&) = delete;
  ~GrowingText() { std::free(data_); }

  void append(std::string_view s) {
    if (s.size() > capacity_ - size_) {
      std::size_t want = std::max<std::size_t>({capacity_ * 2, size_ + s.size(), 4096});
      void* grown = std::realloc(data_, want);
      if (grown == nullptr) throw std::bad_alloc();
      data_ = static_cast<char*>(grown);
      capacity_ = want;
    }
    if (!s.empty()) std::memcpy(data_ + size_, s.data(), s.size());
    size_ += s.size();
  }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The text of the document part written so far, and the body whose
// finished children are moved into it (tables::write_body), so that a long
// document is never held whole as a tree.
struct WrittenBody {
  velto_core::container::xml::Element* body = nullptr;
  GrowingText* out = nullptr;
  // Where each piece is rendered before it joins `out`.
  std::string scratch;
  // The index in the body of a stand-in for a table already written: it is
  // there so that a table that follows is parted from it, and is never
  // written itself.
  std::optional<std::size_t> stand_in;
};

struct DocxContext {
  WrittenBody written;
  std::vector<Bookmark> open_bookmarks;
  numbering::ListPlan list_plan;
  // Each note met, in order, with its blocks, which stay in the document (or
  // in the title block's inlines) for the whole call.
  std::vector<std::pair<std::uint32_t, const velto_ast::ast::Blocks*>> notes;
  std::vector<Comment> comments;
  // Comment ids: those given out, the next to try, and the ids of the starts
  // not yet ended, by the span's own id, the latest last (an end closes it).
  std::set<std::uint32_t> comment_ids;
  std::uint32_t next_comment_id = 0;
  std::map<std::string, std::vector<std::uint32_t>> open_comments;
  std::vector<ImageMedia> images;
  std::shared_ptr<const velto_core::media::MediaBag> media;
  std::map<std::string, std::uint32_t> links;  // by the URL's bytes
  std::set<std::string> pictures_seen;  // URLs of the pictures collected
  std::shared_ptr<velto_core::Highlighter> highlighter;
  std::uint32_t next_bookmark_id = 1;
  // Shared by link relationships, images and notes: rId1 to rId8 are fixed.
  std::uint32_t next_id = 9;
  std::uint32_t next_insertion_id = 1;
  std::uint32_t next_deletion_id = 1;
  std::uint32_t figure_count = 0;
  std::uint32_t table_count = 0;
  bool keep_empty_paragraphs = false;
  bool native_numbering = false;
  bool after_paragraph = false;
  // Set while the text of a note or of a comment is rendered: a comment
  // reference inside a footnote stops the office suite from opening the
  // file, and a comment's range cannot begin in another comment.
  bool in_entry = false;
};

// The counter's value, then the counter advanced by one, stopping at the
// largest value instead of wrapping.
inline std::uint32_t take(std::uint32_t& counter) {
  const std::uint32_t value = counter;
  if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
  return value;
}

// The run formatting passed down the inline tree, never changed in place.
struct RunProps {
  std::optional<std::string> style;
  std::optional<std::string> vertical_align;  // "superscript" or "subscript"
  bool bold = false;
  bool italic = false;
  bool small_caps = false;
  bool strike = false;
  bool underline = false;
  bool east_asian = false;
  bool deleted = false;

  RunProps with_style(std::string name) const {
    RunProps copy = *this;
    copy.style = std::move(name);
    return copy;
  }
};

}  // namespace velto_writers::docx
