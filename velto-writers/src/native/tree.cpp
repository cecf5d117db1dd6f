/*
 * Turns a document into nodes of a `DocTree` that spell it as constructor applications, ready for
 * the layout printer. The walk goes depth first: a parent node takes the ids of its children, so
 * these are built before it. Lists of varying length gather their items on the tree's pending
 * stack, while arguments and tuples of fixed length pass through initializer lists or small
 * arrays. Parentheses go around an application that is another constructor's argument, but not
 * around one inside a list, tuple or record, where commas and brackets already mark its end.
 */
#include "velto-writers/src/native/tree.hpp"

#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "velto-core/src/stack.hpp"

namespace velto_writers::native {

namespace ast = velto_ast::ast;

namespace {

// The walk follows the document's nesting; each block, inline and metadata
// value checks the stack and continues on a fresh segment when it runs low.
constexpr std::size_t kRedZone = 256 * 1024;
// The red zone has to cover the frames that pile up between two checks. A table is such a chain:
// its rows and cells nest several lambdas before a cell's blocks reach `block` again, so code
// added there eats into the 256 KiB.
constexpr std::size_t kSegment = 8 * 1024 * 1024;

// Keeps no state but a reference to the tree it fills. The ids it returns mean something only
// together with that tree, and stay usable after the builder is gone.
class Builder {
 public:
  explicit Builder(DocTree& tree) : t_(tree) {}

  DocId blocks(const ast::Blocks& bs) { return list(bs, [&](const ast::Block& b) { return block(b); }); }
  DocId inlines(const ast::Inlines& is) {
    return list(is, [&](const ast::Inline& i) { return inline_(i); });
  }
  DocId document(const ast::Document& doc);

 private:
  // The span borrows the array behind the braces at the call site, which lives until that call's
  // full expression ends. Braced elements are evaluated left to right, so nodes are created in
  // argument order.
  DocId cons(std::string_view name, std::initializer_list<DocId> args) {
    return t_.cons(name, std::span<const DocId>(args.begin(), args.size()));
  }
  DocId tuple(std::initializer_list<DocId> items) {
    return t_.bracketed('(', ')', std::span<const DocId>(items.begin(), items.size()));
  }
  // `text_atom` returns a temporary string, so its result must go through `text`, which copies it
  // into the tree; `word` would leave the node pointing at freed characters.
  DocId string(std::string_view text) { return t_.text(text_atom(text)); }
  // For a number that is a constructor's argument: -2 comes out as (-2), since a bare minus sign
  // there would not read as part of the argument.
  DocId int_(std::int64_t n) { return t_.text(integer(n)); }
  // For a number in a tuple or a record field, where the neighbouring comma or bracket delimits
  // it, so -2 stays -2 without parentheses.
  DocId plain(std::int64_t n) { return t_.text(std::to_string(n)); }
  // Takes string literals and entries of static tables only, because the tree does not copy the
  // characters.
  DocId word(std::string_view w) { return t_.word(w); }
  // The name carries its own equals sign, as in "citationId =", so a record field is laid out like
  // an application with one argument.
  DocId field(std::string_view name, DocId value) { return cons(name, {value}); }

  // Builds a bracketed list from the nodes that `item` returns, in the order of the sequence; an
  // empty sequence gives brackets with nothing inside.
  template <class Seq, class F>
  DocId list(const Seq& items, F&& item) {
    const std::size_t mark = t_.mark();
    // `item(x)` finishes before its result is pushed, so a nested list has already taken its own
    // entries off the stack. With two paragraphs in an outer list marked at 0, the first
    // paragraph's inlines also start at 0 and are taken, then the paragraph is pushed; the second
    // one's inlines start at 1 and leave the first paragraph alone.
    for (const auto& x : items) t_.push(item(x));
    return t_.take_bracketed('[', ']', mark);
  }

  DocId block_lists(const std::vector<ast::Blocks>& items) {
    return list(items, [&](const ast::Blocks& bs) { return blocks(bs); });
  }

  // Recursion has to come through this wrapper and its two siblings below, not through the `_now`
  // methods directly, because the stack is checked only here.
  DocId block(const ast::Block& b) {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return block_now(b); });
  }
  DocId inline_(const ast::Inline& i) {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return inline_now(i); });
  }
  DocId meta_value(const ast::MetaValue& m) {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return meta_now(m); });
  }
  DocId block_now(const ast::Block& b);
  DocId inline_now(const ast::Inline& i);
  DocId meta_now(const ast::MetaValue& m);

  DocId attr(const ast::Attr& a);
  DocId target(const ast::Target& x) { return tuple({string(x.url), string(x.title)}); }
  DocId format(const ast::Format& f) { return t_.parens(cons("Format", {string(f.name)})); }
  DocId caption(const ast::Caption& c);
  DocId alignment(ast::Alignment a);
  DocId col_spec(const ast::ColSpec& spec);
  DocId rows(const std::vector<ast::Row>& rs);
  DocId citation(const ast::Citation& c);
  DocId from_list(const ast::Meta& meta);

  DocTree& t_;
};

// Gives the triple of identifier, classes and key-value pairs. The two lists are built ahead of
// the identifier, which does not affect the output: the order in the tuple counts, not the order
// of node ids.
DocId Builder::attr(const ast::Attr& a) {
  const DocId classes = list(a.classes, [&](const ast::Text& c) { return string(c); });
  const DocId pairs = list(a.attributes, [&](const std::pair<ast::Text, ast::Text>& kv) {
    return tuple({string(kv.first), string(kv.second)});
  });
  return tuple({string(a.identifier), classes, pairs});
}

DocId Builder::caption(const ast::Caption& c) {
  // A short caption that is present but empty becomes `Just` with an empty list, which stays
  // distinct from `Nothing`.
  const DocId short_caption =
      c.short_caption ? t_.parens(cons("Just", {inlines(*c.short_caption)})) : word("Nothing");
  return t_.parens(cons("Caption", {short_caption, blocks(c.blocks)}));
}

DocId Builder::alignment(ast::Alignment a) {
  // Indexed by the enumerator's value, so the names must stand in the order of `ast::Alignment`,
  // and a new enumerator needs its name here or the lookup runs past the end. The tables for
  // citation modes, list styles and delimiters follow the same rule.
  static constexpr std::string_view kNames[] = {"AlignLeft", "AlignRight", "AlignCenter",
                                                "AlignDefault"};
  return word(kNames[static_cast<std::size_t>(a)]);
}

// A width that is not finite has no form the reader takes back, and reads
// as the default through the JSON form too, so it is written as the default.
DocId Builder::col_spec(const ast::ColSpec& spec) {
  const auto& w = spec.width.width;
  // The presence test comes first, since `*w` may be read only when a width is set. A width of
  // 0.05 is written as `ColWidth` with 5.0e-2; a missing width, a NaN and an infinity all become
  // `ColWidthDefault`.
  const DocId width = w && std::isfinite(*w) ? cons("ColWidth", {t_.text(show_double(*w))})
                                             : word("ColWidthDefault");
  return tuple({alignment(spec.alignment), width});
}

// Each row's cells are gathered in an inner list that is taken before the row itself is pushed
// onto the outer one. A cell's blocks lead back into `blocks`, so tables may nest inside cells.
DocId Builder::rows(const std::vector<ast::Row>& rs) {
  return list(rs, [&](const ast::Row& r) {
    const DocId cells = list(r.cells, [&](const ast::Cell& c) {
      return cons("Cell", {attr(*c.attr), alignment(c.alignment),
                           t_.parens(cons("RowSpan", {int_(c.row_span)})),
                           t_.parens(cons("ColSpan", {int_(c.col_span)})), blocks(c.blocks)});
    });
    return cons("Row", {attr(*r.attr), cells});
  });
}

DocId Builder::citation(const ast::Citation& c) {
  static constexpr std::string_view kModes[] = {"AuthorInText", "SuppressAuthor",
                                                "NormalCitation"};
  // The number of fields is fixed, so a local array serves and the pending stack is not needed.
  // The array's order is the order in which the record is written.
  const DocId fields[] = {
      field("citationId =", string(c.citationId)),
      field("citationPrefix =", inlines(c.citationPrefix)),
      field("citationSuffix =", inlines(c.citationSuffix)),
      field("citationMode =", word(kModes[static_cast<std::size_t>(c.citationMode)])),
      field("citationNoteNum =", plain(c.citationNoteNum)),
      field("citationHash =", plain(c.citationHash)),
  };
  return cons("Citation", {t_.bracketed('{', '}', fields)});
}

DocId Builder::from_list(const ast::Meta& meta) {
  // Entries come out in the order in which the container iterates. The pair is spelled with a
  // const key, as the standard maps store it: with a plain key the type would differ, and the
  // reference would bind to a converted copy of the entry, its whole value included.
  const DocId entries = list(meta, [&](const std::pair<const ast::Text, ast::MetaValue>& kv) {
    return tuple({string(kv.first), meta_value(kv.second)});
  });
  return cons("fromList", {entries});
}

// Picks the constructor by the static type of the active alternative. Arguments stand in the order
// the form expects, so swapping two of them would still compile but change what is read back.
DocId Builder::block_now(const ast::Block& b) {
  return std::visit(
      [&](const auto& x) -> DocId {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain>) {
          return cons("Plain", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Para>) {
          return cons("Para", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          return cons("LineBlock",
                      {list(x.lines, [&](const ast::Inlines& line) { return inlines(line); })});
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          return cons("CodeBlock", {attr(*x.attr), string(x.text)});
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          return cons("RawBlock", {format(*x.format), string(x.text)});
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          return cons("BlockQuote", {blocks(x.content)});
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          static constexpr std::string_view kStyles[] = {
              "DefaultStyle", "Example", "Decimal", "LowerRoman", "UpperRoman", "LowerAlpha",
              "UpperAlpha"};
          static constexpr std::string_view kDelims[] = {"DefaultDelim", "Period", "OneParen",
                                                         "TwoParens"};
          const ast::ListAttributes& la = x.list_attributes;
          // The start number sits in a tuple, hence `plain`, whereas a header's level is a direct
          // argument and uses `int_`.
          const DocId attributes =
              tuple({plain(la.start), word(kStyles[static_cast<std::size_t>(la.style)]),
                     word(kDelims[static_cast<std::size_t>(la.delim)])});
          return cons("OrderedList", {attributes, block_lists(x.items)});
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          return cons("BulletList", {block_lists(x.items)});
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          // Each item pairs its term with a list of definitions, and each definition is itself a
          // block list, so the second part is a list of lists.
          return cons("DefinitionList", {list(x.items, [&](const ast::DefinitionItem& item) {
                        return tuple({inlines(item.term), block_lists(item.definitions)});
                      })});
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          return cons("Header", {int_(x.level), attr(*x.attr), inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
          return word("HorizontalRule");
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          const ast::Table& tb = *x.table;
          const DocId specs = list(tb.col_specs, [&](const ast::ColSpec& s) { return col_spec(s); });
          const DocId head = t_.parens(cons("TableHead", {attr(tb.head.attr), rows(tb.head.rows)}));
          // Bodies are items of a list and need no parentheses of their own, unlike the head and
          // the foot, which are direct arguments of `Table`.
          const DocId bodies = list(tb.bodies, [&](const ast::TableBody& body) {
            return cons("TableBody",
                        {attr(body.attr), t_.parens(cons("RowHeadColumns", {int_(body.row_head_columns)})),
                         rows(body.head), rows(body.body)});
          });
          const DocId foot = t_.parens(cons("TableFoot", {attr(tb.foot.attr), rows(tb.foot.rows)}));
          return cons("Table", {attr(tb.attr), caption(tb.caption), specs, head, bodies, foot});
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          return cons("Figure", {attr(*x.attr), caption(*x.caption), blocks(x.content)});
        } else {
          // Closes the chain at compile time: a block kind added to the variant without a branch
          // above stops the build here instead of being written as a `Div`.
          static_assert(std::is_same_v<T, ast::Div>);
          return cons("Div", {attr(*x.attr), blocks(x.content)});
        }
      },
      b.variant());
}

DocId Builder::inline_now(const ast::Inline& i) {
  return std::visit(
      [&](const auto& x) -> DocId {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str>) {
          return cons("Str", {string(x.text)});
        } else if constexpr (std::is_same_v<T, ast::Emph>) {
          return cons("Emph", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Underline>) {
          return cons("Underline", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Strong>) {
          return cons("Strong", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
          return cons("Strikeout", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Superscript>) {
          return cons("Superscript", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Subscript>) {
          return cons("Subscript", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
          return cons("SmallCaps", {inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Quoted>) {
          // A two-way choice, so a value other than `SingleQuote` is written as `DoubleQuote`. The
          // math type below works alike, with `DisplayMath` as the fallback.
          const std::string_view type =
              x.quote_type == ast::QuoteType::SingleQuote ? "SingleQuote" : "DoubleQuote";
          return cons("Quoted", {word(type), inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Cite>) {
          const DocId citations =
              list(*x.citations, [&](const ast::Citation& c) { return citation(c); });
          return cons("Cite", {citations, inlines(x.content)});
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          return cons("Code", {attr(*x.attr), string(x.text)});
        } else if constexpr (std::is_same_v<T, ast::Space>) {
          return word("Space");
        } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
          return word("SoftBreak");
        } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
          return word("LineBreak");
        } else if constexpr (std::is_same_v<T, ast::Math>) {
          const std::string_view type =
              x.math_type == ast::MathType::InlineMath ? "InlineMath" : "DisplayMath";
          return cons("Math", {word(type), string(x.text)});
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          return cons("RawInline", {format(*x.format), string(x.text)});
        } else if constexpr (std::is_same_v<T, ast::Link>) {
          return cons("Link", {attr(*x.attr()), inlines(x.content), target(*x.target())});
        } else if constexpr (std::is_same_v<T, ast::Image>) {
          return cons("Image", {attr(*x.attr()), inlines(x.content), target(*x.target())});
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          return cons("Note", {blocks(x.content)});
        } else {
          static_assert(std::is_same_v<T, ast::Span>);
          return cons("Span", {attr(*x.attr), inlines(x.content)});
        }
      },
      i.variant());
}

// Maps and lists recurse through `meta_value` for each element, so deeply nested metadata gets the
// same stack check as blocks and inlines.
DocId Builder::meta_now(const ast::MetaValue& m) {
  return std::visit(
      [&](const auto& x) -> DocId {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::MetaMap>) {
          // Here the `fromList` application is an argument and needs parentheses; in `document` it
          // is the value of a record field and goes without.
          return cons("MetaMap", {t_.parens(from_list(x.entries))});
        } else if constexpr (std::is_same_v<T, ast::MetaList>) {
          return cons("MetaList",
                      {list(x.items, [&](const ast::MetaValue& v) { return meta_value(v); })});
        } else if constexpr (std::is_same_v<T, ast::MetaBool>) {
          return cons("MetaBool", {word(x.value ? "True" : "False")});
        } else if constexpr (std::is_same_v<T, ast::MetaString>) {
          return cons("MetaString", {string(x.text)});
        } else if constexpr (std::is_same_v<T, ast::MetaInlines>) {
          return cons("MetaInlines", {inlines(x.content)});
        } else {
          static_assert(std::is_same_v<T, ast::MetaBlocks>);
          return cons("MetaBlocks", {blocks(x.content)});
        }
      },
      m.variant());
}

// Nests the metadata as `Rizozi`, then `Meta`, then a record whose single field `unMeta` holds the
// entries. The `Meta` record is passed without parentheses because its braces already close it.
DocId Builder::document(const ast::Document& doc) {
  const DocId unmeta = field("unMeta =", from_list(doc.meta));
  const DocId one[] = {unmeta};
  const DocId meta = cons("Meta", {t_.bracketed('{', '}', one)});
  return cons("Rizozi", {meta, blocks(doc.blocks)});
}

}  // namespace

DocId block_list(DocTree& tree, const ast::Blocks& blocks) { return Builder(tree).blocks(blocks); }

DocId whole_document(DocTree& tree, const ast::Document& doc) {
  return Builder(tree).document(doc);
}

}  // namespace velto_writers::native
