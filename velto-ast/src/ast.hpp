// The document model: the one tree every reader produces and every writer
// consumes.  Plain data: tagged variants and records with structural copy and
// structural equality.  Type names, variant names and the order of variants
// and fields are those of the JSON interchange form and the native form, so
// they must not be reordered.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velto-ast/src/list_memory.hpp"

namespace velto_ast::ast {

// Text held by the model.  UTF-8, compared by bytes.
using Text = std::string;

// Text held in 24 bytes, for the inlines whose text sits beside another
// field (code, math, raw inlines): a full string there would make every
// inline 8 bytes larger.  Up to 19 bytes are held in place, longer text in
// one allocation of its own.  It reads as a string view; to change it,
// assign a new value.
class alignas(8) CompactText {
 public:
  CompactText() noexcept { set_empty(); }
  CompactText(std::string_view text) { init(text); }            // NOLINT: implicit on purpose
  CompactText(const std::string& text) { init(text); }          // NOLINT: implicit on purpose
  CompactText(const char* text) { init(std::string_view(text)); }  // NOLINT: implicit on purpose
  CompactText(const CompactText& other) { init(other.view()); }
  CompactText(CompactText&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_empty();
  }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) *this = CompactText(other);
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.set_empty();
    }
    return *this;
  }
  ~CompactText() { release(); }

  std::size_t size() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, raw_, sizeof n);
    return n;
  }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept { return size() <= kLocal ? raw_ + kLocalAt : heap(); }
  const char* c_str() const noexcept { return data(); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }

  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: implicit on purpose
  std::string str() const { return std::string(view()); }
  std::string substr(std::size_t pos = 0, std::size_t n = std::string_view::npos) const {
    return std::string(view().substr(pos, n));
  }

  friend std::string operator+(std::string a, const CompactText& b) { return a.append(b.view()); }
  friend std::string operator+(const char* a, const CompactText& b) {
    return std::string(a).append(b.view());
  }

  friend bool operator==(const CompactText& a, const CompactText& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const CompactText& a, std::string_view b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const CompactText& a, const std::string& b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const CompactText& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }

 private:
  static constexpr std::size_t kLocalAt = 4;
  static constexpr std::size_t kLocal = 24 - kLocalAt - 1;  // room for the trailing NUL
  static constexpr std::size_t kHeapAt = 8;

  void set_empty() noexcept {
    std::memset(raw_, 0, sizeof raw_);
  }
  void init(std::string_view text) {
    if (text.size() > UINT32_MAX) throw std::bad_alloc();
    const auto n = static_cast<std::uint32_t>(text.size());
    std::memset(raw_, 0, sizeof raw_);
    std::memcpy(raw_, &n, sizeof n);
    if (n <= kLocal) {
      if (n != 0) std::memcpy(raw_ + kLocalAt, text.data(), n);
      return;
    }
    char* p = new char[n + 1];
    std::memcpy(p, text.data(), n);
    p[n] = '\0';
    std::memcpy(raw_ + kHeapAt, &p, sizeof p);
  }
  char* heap() const noexcept {
    char* p;
    std::memcpy(&p, raw_ + kHeapAt, sizeof p);
    return p;
  }
  void release() noexcept {
    if (size() > kLocal) delete[] heap();
  }

  char raw_[24];
};

std::ostream& operator<<(std::ostream& out, const CompactText& text);

struct Attr;

// An owning pointer with value semantics: copying copies the pointee,
// comparing compares the pointees.  Used for the parts of a node the model
// keeps out of line (attributes, targets, captions, tables).  A box made
// empty (or moved from) holds no allocation and reads as a default value;
// writing through it allocates.  Most attributes are empty, so most nodes
// that carry one never allocate it.
template <class T>
class Box {
 public:
  Box() = default;
  Box(T value) {  // NOLINT: implicit on purpose
    if (!is_default(value)) ptr_ = std::make_unique<T>(std::move(value));
  }
  // A boxed list takes a brace list of its elements, as the list does.
  template <class E>
    requires std::is_constructible_v<T, std::initializer_list<E>>
  Box(std::initializer_list<E> items) : Box(T(items)) {}  // NOLINT: implicit on purpose
  // Builds the value in its allocation, from the arguments of its fields.
  template <class... A>
  explicit Box(std::in_place_t, A&&... args)
      : ptr_(std::make_unique<T>(std::forward<A>(args)...)) {}
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *get(); }
  const T& operator*() const { return *get(); }
  T* operator->() { return get(); }
  const T* operator->() const { return get(); }
  T* get() {
    if (!ptr_) ptr_ = std::make_unique<T>();
    return ptr_.get();
  }
  const T* get() const { return ptr_ ? ptr_.get() : &default_value(); }
  // False while the box holds no allocation of its own (it then reads as a
  // default value): made empty or moved from.
  explicit operator bool() const { return ptr_ != nullptr; }

  friend bool operator==(const Box& a, const Box& b) {
    if (a.ptr_ == b.ptr_) return true;
    return *a == *b;
  }

 private:
  static const T& default_value() {
    static const T value{};
    return value;
  }
  // Only attributes are tested: they are the one boxed record that is
  // usually empty, and the test costs three loads.
  static bool is_default(const T& value) {
    if constexpr (std::is_same_v<T, Attr>) {
      return value.identifier.empty() && value.classes.empty() && value.attributes.empty();
    } else {
      return false;
    }
  }

  std::unique_ptr<T> ptr_;
};

class Block;
class Inline;
class MetaValue;

// The model's lists, from a conversion's own memory while one is open (see
// list_memory.hpp) and from the heap otherwise.  Generic code spells them
// `ListOf<T>`.
using Blocks = list_memory::List<Block>;
using Inlines = list_memory::List<Inline>;

// The list type of a model element: `Blocks` for blocks, `Inlines` for
// inlines, a plain vector otherwise.  For generic code that builds lists.
template <class T>
struct ListFor {
  using type = std::vector<T>;
};
template <>
struct ListFor<Block> {
  using type = Blocks;
};
template <>
struct ListFor<Inline> {
  using type = Inlines;
};
template <class T>
using ListOf = typename ListFor<T>::type;

// The model version every reader but the JSON reader stamps on its document.
struct ApiVersion {
  std::vector<std::uint32_t> parts;

  static ApiVersion default_version() { return ApiVersion{{1, 23, 1, 2}}; }
  bool operator==(const ApiVersion&) const = default;
};

// Ordered by the bytes of the key (std::string compares as unsigned bytes).
using Meta = std::map<Text, MetaValue>;

struct Attr {
  Text identifier;
  std::vector<Text> classes;
  std::vector<std::pair<Text, Text>> attributes;

  bool operator==(const Attr&) const = default;
};

struct Target {
  Text url;
  Text title;

  bool operator==(const Target&) const = default;
};

// Built from a name, so a boxed format takes a brace list or a string
// as the record did.
struct Format {
  Text name;

  Format() = default;
  Format(Text n) : name(std::move(n)) {}         // NOLINT: implicit on purpose
  Format(const char* n) : name(n) {}             // NOLINT: implicit on purpose

  bool operator==(const Format&) const = default;
};

enum class QuoteType : std::uint8_t { SingleQuote, DoubleQuote };
enum class MathType : std::uint8_t { InlineMath, DisplayMath };
enum class CitationMode : std::uint8_t { AuthorInText, SuppressAuthor, NormalCitation };
enum class ListNumberStyle : std::uint8_t {
  DefaultStyle,
  Example,
  Decimal,
  LowerRoman,
  UpperRoman,
  LowerAlpha,
  UpperAlpha,
};
enum class ListNumberDelim : std::uint8_t { DefaultDelim, Period, OneParen, TwoParens };
enum class Alignment : std::uint8_t { AlignLeft, AlignRight, AlignCenter, AlignDefault };

struct ListAttributes {
  std::int64_t start = 1;
  ListNumberStyle style = ListNumberStyle::DefaultStyle;
  ListNumberDelim delim = ListNumberDelim::DefaultDelim;

  bool operator==(const ListAttributes&) const = default;
};

// A column's relative width; no value is the variant ColWidthDefault.  The
// float compares numerically, so a NaN width is unequal to itself.
struct ColWidth {
  std::optional<double> width;

  bool is_default() const { return !width.has_value(); }
  bool operator==(const ColWidth&) const = default;
};

struct ColSpec {
  Alignment alignment = Alignment::AlignDefault;
  ColWidth width;

  bool operator==(const ColSpec&) const = default;
};

struct Citation {
  Text citationId;
  Inlines citationPrefix;
  Inlines citationSuffix;
  CitationMode citationMode = CitationMode::NormalCitation;
  std::int64_t citationNoteNum = 0;
  std::int64_t citationHash = 0;

  bool operator==(const Citation&) const;
};

// An absent short caption differs from a present, empty one.
struct Caption {
  std::optional<Inlines> short_caption;
  Blocks blocks;

  bool operator==(const Caption&) const;
};

// A table holds many cells and rows, and most carry no attributes: theirs
// are boxed, so such a cell or row allocates none and stays small.
struct Cell {
  Box<Attr> attr;
  Alignment alignment = Alignment::AlignDefault;
  std::int64_t row_span = 1;
  std::int64_t col_span = 1;
  Blocks blocks;

  bool operator==(const Cell&) const;
};

struct Row {
  Box<Attr> attr;
  std::vector<Cell> cells;

  bool operator==(const Row&) const = default;
};

struct TableHead {
  Attr attr;
  std::vector<Row> rows;

  bool operator==(const TableHead&) const = default;
};

struct TableBody {
  Attr attr;
  std::int64_t row_head_columns = 0;
  std::vector<Row> head;
  std::vector<Row> body;

  bool operator==(const TableBody&) const = default;
};

struct TableFoot {
  Attr attr;
  std::vector<Row> rows;

  bool operator==(const TableFoot&) const = default;
};

struct Table {
  Attr attr;
  Caption caption;
  std::vector<ColSpec> col_specs;
  TableHead head;
  std::vector<TableBody> bodies;
  TableFoot foot;

  bool operator==(const Table&) const = default;
};

// ---------------------------------------------------------------------------
// Inline variants, in declaration order.

struct Str { Text text; bool operator==(const Str&) const = default; };
struct Emph { Inlines content; bool operator==(const Emph&) const; };
struct Underline { Inlines content; bool operator==(const Underline&) const; };
struct Strong { Inlines content; bool operator==(const Strong&) const; };
struct Strikeout { Inlines content; bool operator==(const Strikeout&) const; };
struct Superscript { Inlines content; bool operator==(const Superscript&) const; };
struct Subscript { Inlines content; bool operator==(const Subscript&) const; };
struct SmallCaps { Inlines content; bool operator==(const SmallCaps&) const; };
struct Quoted {
  QuoteType quote_type = QuoteType::DoubleQuote;
  Inlines content;
  bool operator==(const Quoted&) const;
};
// The citations are kept out of line for the same reason as a raw format.
struct Cite {
  Box<std::vector<Citation>> citations;
  Inlines content;
  bool operator==(const Cite&) const;
};
struct Code {
  Box<Attr> attr;
  CompactText text;
  bool operator==(const Code&) const = default;
};
struct Space { bool operator==(const Space&) const = default; };
struct SoftBreak { bool operator==(const SoftBreak&) const = default; };
struct LineBreak { bool operator==(const LineBreak&) const = default; };
struct Math {
  MathType math_type = MathType::InlineMath;
  CompactText text;
  bool operator==(const Math&) const = default;
};
// The format is kept out of line: raw inlines are rare, and two strings in
// place would make every inline 16 bytes larger.
struct RawInline {
  Box<Format> format;
  CompactText text;
  bool operator==(const RawInline&) const = default;
};
// A link's or an image's attributes and target, in one record out of line:
// two boxes beside the content would make every inline 8 bytes larger.
struct LinkRecord {
  Box<Attr> attr;
  Target target;
  bool operator==(const LinkRecord&) const = default;
};
// The fields of Link and Image: the content in place, the attributes and
// the target through `attr()` and `target()`.
struct Linked {
  Linked() = default;
  // Three constructors, not default arguments: the list type is not
  // complete here.
  explicit Linked(Box<Attr> attr);
  Linked(Box<Attr> attr, Inlines content);
  Linked(Box<Attr> attr, Inlines content, Target target);

  Box<Attr>& attr() { return record->attr; }
  const Box<Attr>& attr() const { return record->attr; }
  Target* target() { return &record->target; }
  const Target* target() const { return &record->target; }

  Inlines content;
  Box<LinkRecord> record;

  bool operator==(const Linked&) const;
};
struct Link : Linked {
  using Linked::Linked;
  bool operator==(const Link&) const;
};
struct Image : Linked {
  using Linked::Linked;
  bool operator==(const Image&) const;
};
struct Note { Blocks content; bool operator==(const Note&) const; };
struct Span {
  Box<Attr> attr;
  Inlines content;
  bool operator==(const Span&) const;
};

using InlineVariant = std::variant<Str, Emph, Underline, Strong, Strikeout, Superscript,
                                   Subscript, SmallCaps, Quoted, Cite, Code, Space, SoftBreak,
                                   LineBreak, Math, RawInline, Link, Image, Note, Span>;

// An inline element.  It is the variant itself, so std::visit, std::get_if
// and holds_alternative apply directly.  Destroying an element never
// recurses, however deep its content nests.
class Inline : public InlineVariant {
 public:
  using InlineVariant::InlineVariant;
  // Copy and comparison do not recurse, however deep the content nests.
  Inline(const Inline& other);
  Inline(Inline&&) noexcept = default;
  Inline& operator=(const Inline& other);
  Inline& operator=(Inline&&) noexcept = default;
  ~Inline();

  const InlineVariant& variant() const { return *this; }
  InlineVariant& variant() { return *this; }

  // The styled wrappers as plain functions, for readers that pick the
  // wrapper from a command or tag name at run time.
  static Inline Emph(Inlines content);
  static Inline Underline(Inlines content);
  static Inline Strong(Inlines content);
  static Inline Strikeout(Inlines content);
  static Inline Superscript(Inlines content);
  static Inline Subscript(Inlines content);
  static Inline SmallCaps(Inlines content);

  friend bool operator==(const Inline& a, const Inline& b);

  // The payloads that hold no inlines or blocks, and a bit per variant
  // index set for them.
  template <class T>
  static constexpr bool is_leaf_payload =
      std::is_same_v<T, Str> || std::is_same_v<T, Code> || std::is_same_v<T, Space> ||
      std::is_same_v<T, SoftBreak> || std::is_same_v<T, LineBreak> || std::is_same_v<T, Math> ||
      std::is_same_v<T, RawInline>;
  // Whether this inline holds no child nodes; a valueless one holds none.
  bool holds_leaf() const noexcept {
    return index() >= std::variant_size_v<InlineVariant> || ((kLeaves >> index()) & 1);
  }
  static constexpr std::uint32_t kLeaves =
      []<std::size_t... I>(std::index_sequence<I...>) {
        return ((std::uint32_t{is_leaf_payload<std::variant_alternative_t<I, InlineVariant>>}
                 << I) |
                ...);
      }(std::make_index_sequence<std::variant_size_v<InlineVariant>>{});

 private:
  void tear_down();
};

// ---------------------------------------------------------------------------
// Block variants, in declaration order.

struct Plain { Inlines content; bool operator==(const Plain&) const; };
struct Para { Inlines content; bool operator==(const Para&) const; };
struct LineBlock { std::vector<Inlines> lines; bool operator==(const LineBlock&) const; };
struct CodeBlock {
  Box<Attr> attr;
  Text text;
  bool operator==(const CodeBlock&) const = default;
};
struct RawBlock {
  Box<Format> format;
  Text text;
  bool operator==(const RawBlock&) const = default;
};
struct BlockQuote { Blocks content; bool operator==(const BlockQuote&) const; };
struct OrderedList {
  ListAttributes list_attributes;
  std::vector<Blocks> items;
  bool operator==(const OrderedList&) const;
};
struct BulletList { std::vector<Blocks> items; bool operator==(const BulletList&) const; };
struct DefinitionItem {
  Inlines term;
  std::vector<Blocks> definitions;
  bool operator==(const DefinitionItem&) const;
};
struct DefinitionList {
  std::vector<DefinitionItem> items;
  bool operator==(const DefinitionList&) const;
};
struct Header {
  std::int64_t level = 1;
  Box<Attr> attr;
  Inlines content;
  bool operator==(const Header&) const;
};
struct HorizontalRule { bool operator==(const HorizontalRule&) const = default; };
// The Table block; its payload is the boxed table record.
struct TableBlock {
  Box<Table> table;
  bool operator==(const TableBlock&) const = default;
};
struct Figure {
  Box<Attr> attr;
  Box<Caption> caption;
  Blocks content;
  bool operator==(const Figure&) const;
};
struct Div {
  Box<Attr> attr;
  Blocks content;
  bool operator==(const Div&) const;
};

using BlockVariant =
    std::variant<Plain, Para, LineBlock, CodeBlock, RawBlock, BlockQuote, OrderedList, BulletList,
                 DefinitionList, Header, HorizontalRule, TableBlock, Figure, Div>;

// A block element; like Inline, the variant itself, destroyed without
// recursion.
class Block : public BlockVariant {
 public:
  using BlockVariant::BlockVariant;
  // Copy and comparison do not recurse, however deep the content nests.
  Block(const Block& other);
  Block(Block&&) noexcept = default;
  Block& operator=(const Block& other);
  Block& operator=(Block&&) noexcept = default;
  ~Block();

  const BlockVariant& variant() const { return *this; }
  BlockVariant& variant() { return *this; }

  friend bool operator==(const Block& a, const Block& b);
};

// ---------------------------------------------------------------------------
// Metadata values.

struct MetaMap { Meta entries; bool operator==(const MetaMap&) const; };
struct MetaList { std::vector<MetaValue> items; bool operator==(const MetaList&) const; };
struct MetaBool { bool value = false; bool operator==(const MetaBool&) const = default; };
struct MetaString { Text text; bool operator==(const MetaString&) const = default; };
struct MetaInlines { Inlines content; bool operator==(const MetaInlines&) const; };
struct MetaBlocks { Blocks content; bool operator==(const MetaBlocks&) const; };

using MetaVariant = std::variant<MetaMap, MetaList, MetaBool, MetaString, MetaInlines, MetaBlocks>;

class MetaValue : public MetaVariant {
 public:
  using MetaVariant::MetaVariant;
  // Copy and comparison do not recurse, however deep the content nests.
  MetaValue(const MetaValue& other);
  MetaValue(MetaValue&&) noexcept = default;
  MetaValue& operator=(const MetaValue& other);
  MetaValue& operator=(MetaValue&&) noexcept = default;
  ~MetaValue();

  const MetaVariant& variant() const { return *this; }
  MetaVariant& variant() { return *this; }

  friend bool operator==(const MetaValue& a, const MetaValue& b);
};

// Defined once every node type is complete: they destroy child lists,
// which some compilers instantiate on the spot.
//
// Words, spaces and the other leaves are dropped in place; only an inline
// with content goes through the bounded teardown (a valueless one has none).
inline Inline::~Inline() {
  if (!holds_leaf()) tear_down();
}
inline Inline& Inline::operator=(const Inline& other) {
  if (this != &other) *this = Inline(other);
  return *this;
}
inline Block& Block::operator=(const Block& other) {
  if (this != &other) *this = Block(other);
  return *this;
}
inline MetaValue& MetaValue::operator=(const MetaValue& other) {
  if (this != &other) *this = MetaValue(other);
  return *this;
}

struct Document {
  ApiVersion api_version = ApiVersion::default_version();
  Meta meta;
  Blocks blocks;
  // Set by a reader asked for text runs (`ReaderOptions::text_runs`) that
  // made them: a `Str` of a paragraph or heading may then hold a stretch of
  // words with the single spaces between them, each space standing for a
  // `Space`.  Only a conversion whose writer reads that form asks for it;
  // the interchange forms never carry it.
  bool text_runs = false;

  bool operator==(const Document&) const;
};

// Destroys the blocks of `blocks` one after another and leaves the list
// empty: the same result as letting the list go, but faster for a large
// document (ast.cpp says why).
void drop_blocks(Blocks& blocks);

// Convenience constructors for the attribute and target records.
inline Attr make_attr(Text identifier = {}, std::vector<Text> classes = {},
                      std::vector<std::pair<Text, Text>> attributes = {}) {
  return Attr{std::move(identifier), std::move(classes), std::move(attributes)};
}

}  // namespace velto_ast::ast
