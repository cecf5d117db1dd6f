/*
 * Turns an unpacked word-processing package into metadata and a tree of blocks. Package parts are
 * first read into lookup tables held by the converter (relationships, styles, numbering, notes),
 * and the body is walked only after that, because paragraphs, runs, links and images look things
 * up there. Block containers are walked recursively: a paragraph's runs go to an inline builder,
 * and the finished paragraph goes to a block sink, which gathers lists, quotes and code. Cells,
 * notes and text boxes come back through the same walk. Members such as the title-block flag, the
 * collected text boxes and the depth counters are therefore set aside and restored around nested
 * content.
 */
#include "velto-readers/src/authors.hpp"
#include "velto-readers/src/docx/convert.hpp"

#include <algorithm>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/docx/omml.hpp"
#include "velto-readers/src/docx/tables.hpp"
#include "velto-readers/src/transliterate.hpp"

namespace velto_readers::docx {

using blocks::BlockSink;
using blocks::ListEntry;
using helpers::local_name;
using helpers::StyleDef;
using inline_::InlineBuilder;
using xml::Element;

namespace {

// Every part is parsed with this nesting limit.
constexpr std::size_t kNestingLimit = 3072;
// A style and at most 32 ancestors; this also ends a based-on cycle.
constexpr std::size_t kStyleChainLimit = 33;
// Inline containers (insertions, smart tags, content controls, links)
// nest at most this deep; deeper ones are dropped with their content.
constexpr std::size_t kMaxInlineDepth = 127;
// A note reference met while eight notes are already open gives no note.
constexpr std::uint64_t kMaxNoteDepth = 8;
// All note conversions of a document together walk at most this many times
// the elements of the notes parts (plus a small allowance), so notes that
// refer to each other cannot multiply the work.
constexpr std::uint64_t kNoteBudgetFactor = 16;
constexpr std::uint64_t kNoteBudgetBase = 4096;
// Column spans are clamped like those of every other format.
constexpr std::size_t kMaxSpan = 1000;
// Text boxes inside text boxes are read this deep.
constexpr std::size_t kMaxTextBoxDepth = 8;

// The children of `parent` named `wanted`, looking through the content
// controls and custom markup that may wrap rows in a table or cells in a row.
std::vector<const Element*> wrapped_children(const Element& parent, std::string_view wanted) {
  // The walk keeps its own stack of elements, each with the index of its next child, so results
  // come in document order and deep wrappers use no call stack. A match is not entered: the rows
  // of a table nested in a cell are not mistaken for rows of the outer table.
  std::vector<const Element*> found;
  std::vector<std::pair<const Element*, std::size_t>> stack{{&parent, 0}};
  while (!stack.empty()) {
    auto& [element, next] = stack.back();
    if (next == element->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before a wrapper is pushed. Pushing may reallocate the stack and leave
    // `element` and `next` dangling, so neither is used again in the same turn.
    const auto* child = std::get_if<Element>(&element->children[next++]);
    if (child == nullptr) continue;
    const Element& c = *child;
    const std::string_view local = local_name(c.name);
    if (local == wanted) {
      found.push_back(&c);
    } else if (local == "customXml") {
      stack.emplace_back(&c, 0);
    } else if (local == "sdt") {
      if (const Element* content = c.child("sdtContent")) stack.emplace_back(content, 0);
    }
  }
  return found;
}

// Returns the style itself first, then its ancestors, nearest first. A null style gives an empty
// chain, and a based-on id that is not defined ends it. Two styles based on each other give 33
// alternating entries, so callers must put up with repeats. The pointers lead into the style
// table, which must not change while a chain is in use.
std::vector<const StyleDef*> style_chain(const Converter& c, const StyleDef* style) {
  std::vector<const StyleDef*> chain;
  while (style != nullptr && chain.size() < kStyleChainLimit) {
    chain.push_back(style);
    if (!style->based_on) break;
    auto found = c.styles.find(*style->based_on);
    style = found == c.styles.end() ? nullptr : &found->second;
  }
  return chain;
}

const StyleDef* find_style(const Converter& c, std::string_view id) {
  auto found = c.styles.find(id);
  return found == c.styles.end() ? nullptr : &found->second;
}

// Counts the root too, so no note has a cost of zero. Text is not counted, only elements.
std::uint64_t count_elements(const Element& root) {
  std::uint64_t n = 0;
  std::vector<const Element*> stack{&root};
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    ++n;
    for (const Element& c : e->elements()) stack.push_back(&c);
  }
  return n;
}

// Unset keeps what an earlier layer decided, while an explicit off clears it. That is how a
// derived style can switch off the bold of its base.
void apply(bool& flag, helpers::Toggle t) {
  if (t != helpers::Toggle::Unset) flag = t == helpers::Toggle::On;
}

// Lays one layer of formatting over another. The last layer applied wins, so callers go from the
// most general to the most specific.
void apply(RunFmt& fmt, const helpers::RunToggles& t) {
  apply(fmt.bold, t.bold);
  apply(fmt.italic, t.italic);
  apply(fmt.underline, t.underline);
  apply(fmt.strike, t.strike);
  apply(fmt.superscript, t.superscript);
  apply(fmt.subscript, t.subscript);
  apply(fmt.small_caps, t.small_caps);
  apply(fmt.highlight, t.highlight);
}

// Reads the "val" attribute of a named child. A null element, an absent child, an absent attribute
// and an unreadable number all give the same empty result, so callers can pass optional elements
// straight in.
std::optional<std::int32_t> child_int(const Element* e, std::string_view local) {
  if (e == nullptr) return std::nullopt;
  const Element* c = e->child(local);
  if (c == nullptr) return std::nullopt;
  auto val = c->attr("val");
  return val ? helpers::parse_int(*val) : std::nullopt;
}

// A numbering definition holds nine levels.
std::int32_t clamp_level(std::int32_t level) { return std::clamp(level, 0, 8); }

// What a paragraph is by its style chain. None leaves it to the list and plain paragraph rules.
enum class Class : std::uint8_t { None, Heading, Quote, Code, Caption };

// Text of a run that becomes inline code. Only direct children are read, and whatever is not text,
// a break, a tab or a hyphen adds nothing. A break of whatever type gives a newline here, whereas
// run_child looks at the type.
std::string verbatim_text(const Element& r) {
  std::string out;
  for (const Element& c : r.elements()) {
    std::string_view local = local_name(c.name);
    if (local == "t") {
      c.collect_text(out);
    } else if (local == "br" || local == "cr") {
      out += '\n';
    } else if (local == "tab") {
      out += '\t';
    } else if (local == "noBreakHyphen") {
      out += "\u2011";
    }
  }
  return out;
}

ast::Inline math(const Element& omath, ast::MathType type) {
  return ast::Math{type, omml::render_formula(omath)};
}

// A figure is a one-cell table in the FigureTable style with its caption
// after it: the cell's text is taken as the figure's picture, which the
// caption then joins.
std::optional<ast::Inlines> figure_picture(const Element& tbl, ast::Block& block) {
  const Element* pr = tbl.child("tblPr");
  const Element* style = pr ? pr->child("tblStyle") : nullptr;
  if (!style || style->attr("val") != "FigureTable") return std::nullopt;
  // Nothing is moved out of the block until all checks have passed. The caller depends on this:
  // after an empty result it still emits the same block as a table.
  auto* table = std::get_if<ast::TableBlock>(&block);
  if (!table) return std::nullopt;
  ast::Table& t = *table->table;
  // The count of bodies is tested before the first body is indexed, and the count of rows before
  // the first row, so the order of these conditions matters.
  if (!t.head.rows.empty() || !t.foot.rows.empty() || t.bodies.size() != 1 || !t.bodies[0].head.empty() ||
      t.bodies[0].body.size() != 1 || t.bodies[0].body[0].cells.size() != 1)
    return std::nullopt;
  ast::Blocks& blocks = t.bodies[0].body[0].cells[0].blocks;
  // A picture without a description leaves the cell without text.
  if (blocks.empty()) return ast::Inlines{};
  // With two or more blocks in the cell the text cannot stand for one picture, and the table stays
  // a table.
  if (blocks.size() != 1) return std::nullopt;
  if (auto* p = std::get_if<ast::Plain>(&blocks[0])) return std::move(p->content);
  if (auto* q = std::get_if<ast::Para>(&blocks[0])) return std::move(q->content);
  return std::nullopt;
}

}  // namespace

// Parses afresh at each call and caches nothing. The caller owns the tree, and pointers into it
// last only as long as it does.
std::optional<Element> Converter::part(std::string_view name) const {
  auto found = package.find(name);
  if (found == package.end()) return std::nullopt;
  return xml::parse(found->second, kNestingLimit);
}

// Looks for the word in the relationship's target path, not in its type. External targets are
// skipped, and a target that yields no tree does not end the search. The conventional name is
// tried last.
std::optional<Element> Converter::typed_part(std::string_view word, std::string_view fallback) const {
  for (const auto& [id, rel] : rels) {
    if (rel.external || rel.target.find(word) == std::string::npos) continue;
    if (auto root = part(helpers::normalize_part(rel.target, document_dir))) return root;
  }
  return part(fallback);
}

// The loading order matters: relationships come first because the other parts are found through
// them, then styles because numbering is read with them, then notes with their sizes and budget,
// and the body last. An empty result means that no main part was found; a main part without a body
// still returns metadata and no blocks. The metadata is moved out at the end, so a converter
// serves for one run.
std::optional<std::pair<ast::Meta, ast::Blocks>> Converter::run() {
  // The main part is the one the package's officeDocument relationship
  // names; its relationships lie beside it, in "_rels/<name>.rels". A ZIP
  // archive with neither it nor word/document.xml is some other package.
  bool found_document = package.contains("word/document.xml");
  std::string document_name = "word/document.xml";
  if (auto root = part("_rels/.rels")) {
    for (const Element& r : root->elements()) {
      if (local_name(r.name) != "Relationship") continue;
      auto type = r.attr("Type");
      auto target = r.attr("Target");
      // Only the end of the type is compared, because the transitional and strict forms of the
      // format put different prefixes before it.
      if (!type || !type->ends_with("officeDocument") || !target) continue;
      std::string name = helpers::normalize_part(*target, "");
      if (package.contains(name)) {
        found_document = true;
        document_name = std::move(name);
      }
      // The first officeDocument relationship with a target settles the search. If the package
      // lacks that target, the default name stands.
      break;
    }
  }
  if (!found_document) return std::nullopt;
  // For "word/document.xml" the directory is "word/" and the relationships are read from
  // "word/_rels/document.xml.rels". A name without a slash has an empty directory, which gives
  // "_rels/document.xml.rels".
  const std::size_t slash = document_name.rfind('/');
  document_dir = slash == std::string::npos ? std::string() : document_name.substr(0, slash + 1);
  const std::string rels_name =
      document_dir + "_rels/" + document_name.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
  if (auto root = part(rels_name)) {
    for (const Element& r : root->elements()) {
      if (local_name(r.name) != "Relationship") continue;
      auto id = r.attr("Id");
      auto target = r.attr("Target");
      if (!id || !target) continue;
      // A repeated id replaces the earlier entry, as it does for styles below. Without a
      // TargetMode the target counts as a part of the package.
      rels.insert_or_assign(std::string(*id), Rel{std::string(*target), r.attr("TargetMode") == "External"});
    }
  }

  std::optional<Element> styles_root;
  for (const auto& [id, rel] : rels) {
    // The end of the name is tested here, where typed_part would accept the word anywhere. A
    // target like "stylesWithEffects.xml" contains the word but is passed over.
    if (rel.external || !rel.target.ends_with("styles.xml")) continue;
    styles_root = part(helpers::normalize_part(rel.target, document_dir));
    if (styles_root) break;
  }
  if (!styles_root) styles_root = part("word/styles.xml");
  if (styles_root) {
    for (const Element& s : styles_root->elements()) {
      if (local_name(s.name) != "style") continue;
      auto id = s.attr("styleId");
      if (!id) continue;
      styles.insert_or_assign(std::string(*id), helpers::read_style(s));
    }
  }

  // The style table must be complete by now, because reading the numbering takes it as input.
  if (auto root = typed_part("numbering", "word/numbering.xml")) numbering = helpers::read_numbering(*root, styles);
  if (auto root = typed_part("footnotes", "word/footnotes.xml")) {
    helpers::index_notes(*root, "footnote", footnotes);
    note_budget += count_elements(*root);
    // Footnotes and endnotes can use the same ids, so the key also holds the kind: false for a
    // footnote, true for an endnote. convert_note reads the size with `at` and relies on an entry
    // for each indexed note.
    for (const auto& [id, note] : footnotes) note_sizes[{false, id}] = count_elements(note);
  }
  if (auto root = typed_part("endnotes", "word/endnotes.xml")) {
    helpers::index_notes(*root, "endnote", endnotes);
    note_budget += count_elements(*root);
    for (const auto& [id, note] : endnotes) note_sizes[{true, id}] = count_elements(note);
  }
  // Up to here the budget held only the element count of both notes parts. With 100 elements in
  // the footnotes and 20 in the endnotes it becomes 120 * 16 + 4096 = 6016.
  note_budget = note_budget * kNoteBudgetFactor + kNoteBudgetBase;
  std::optional<Element> document = part(document_name);

  ast::Blocks body;
  if (document) {
    if (const Element* b = document->descendant("body")) body = convert_blocks(*b);
  }

  // Authors and abstract paragraphs are collected during the body walk, so they can be stored only
  // after it. One abstract paragraph is stored as inlines and several as blocks; with none, the
  // key is not set.
  authors::set_authors(meta, std::move(authors));
  if (abstract_paras.size() == 1) {
    meta.insert_or_assign("abstract", ast::MetaInlines{std::move(abstract_paras.front())});
  } else if (abstract_paras.size() > 1) {
    ast::MetaBlocks paras;
    for (ast::Inlines& a : abstract_paras) paras.content.push_back(ast::Para{std::move(a)});
    meta.insert_or_assign("abstract", std::move(paras));
  }
  return std::make_pair(std::move(meta), std::move(body));
}

// Each container gets a sink of its own, so lists gathered inside it are kept apart from the
// caller's. Cells, notes and text boxes pass no parent and use the returned blocks; a content
// control passes the surrounding sink and ignores the return value.
ast::Blocks Converter::convert_blocks(const Element& container, BlockSink* parent) {
  BlockSink sink(parent);
  convert_block_children(container, sink);
  return std::move(sink).finish();
}

// The lower-case name of the paragraph's style; empty when it has none.
std::string Converter::paragraph_style_name(const Element& p) const {
  const Element* ppr = p.child("pPr");
  const Element* ps = ppr ? ppr->child("pStyle") : nullptr;
  auto id = ps ? ps->attr("val") : std::nullopt;
  const StyleDef* style = id ? find_style(*this, *id) : nullptr;
  return style ? helpers::lower_name(style->name) : std::string();
}

void Converter::convert_block_children(const Element& container, BlockSink& sink) {
  // Holds an "abstract title" paragraph back until the next element shows what it is. Followed by
  // an "abstract" paragraph it is dropped. Followed by an "author" paragraph it is converted
  // first, as body text, which ends the title block, so the author line becomes body text as well.
  const Element* abstract_title = nullptr;
  for (const Element& c : container.elements()) {
    std::string_view local = local_name(c.name);
    // The label written before an abstract in the title block is not body
    // text; without an abstract after it, it is an ordinary paragraph.
    if (abstract_title != nullptr) {
      // The pointer is cleared as it is read, so the held paragraph is decided once, and converted
      // before the current element to keep document order.
      const Element* title = std::exchange(abstract_title, nullptr);
      if (!(local == "p" && paragraph_style_name(c) == "abstract")) convert_paragraph(*title, sink);
    }
    if (local == "p" && at_start && paragraph_style_name(c) == "abstract title") {
      abstract_title = &c;
      continue;
    }
    if (local == "p") {
      convert_paragraph(c, sink);
    } else if (local == "tbl") {
      // A table ends the title block, even one without rows that produces nothing.
      at_start = false;
      if (auto table = convert_table(c)) {
        if (auto picture = figure_picture(c, *table)) sink.emit_image(std::move(*picture), true);
        else sink.emit_table(std::move(*table));
      }
    } else if (local == "sdt") {
      // The title-block flag belongs to the converter and not to the sink, so a title inside a
      // content control at the start still becomes metadata.
      if (const Element* content = c.child("sdtContent")) {
        // Its lists are counted apart; its blocks arrive as by `emit`.
        convert_blocks(*content, &sink);
      }
    } else if (local == "customXml") {
      // Custom markup only labels what it holds.
      convert_block_children(c, sink);
    } else if (local == "AlternateContent") {
      if (const Element* branch = chosen_alternative(c)) {
        for (const Element& e : branch->elements()) {
          if (local_name(e.name) == "p") convert_paragraph(e, sink);
        }
      }
    }
  }
  // The label was the last element, so no abstract can follow it.
  if (abstract_title != nullptr) convert_paragraph(*abstract_title, sink);
}

void Converter::convert_paragraph(const Element& p, BlockSink& sink) {
  // Text boxes found in the runs are blocks and cannot stand among inlines. They are collected
  // while the paragraph is converted and emitted after it, each in a Div; empty ones are dropped.
  // The outer list is put aside first, because this paragraph may itself lie inside a text box of
  // another one.
  std::vector<ast::Blocks> outer = std::exchange(text_boxes, {});
  convert_paragraph_itself(p, sink);
  std::vector<ast::Blocks> boxes = std::exchange(text_boxes, std::move(outer));
  for (ast::Blocks& box : boxes) {
    if (!box.empty()) sink.emit(ast::Div{ast::Attr{}, std::move(box)});
  }
}

const Element* Converter::chosen_alternative(const Element& alternate) {
  // The fallback (VML) repeats the choice (DrawingML) in the markup every
  // reader knows; a choice alone is read as well.
  if (const Element* fallback = alternate.child("Fallback")) return fallback;
  return alternate.child("Choice");
}

void Converter::convert_text_boxes(const Element& picture) {
  if (text_box_depth >= kMaxTextBoxDepth) return;
  // First finds the boxes, then converts them. A box that is found is not searched further: boxes
  // inside it turn up when its content is converted, which leads back here with the depth one
  // higher.
  std::vector<const Element*> stack{&picture};
  std::vector<const Element*> found;
  std::vector<const Element*> children;
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    if (local_name(e->name) == "txbxContent") {
      found.push_back(e);
      continue;
    }
    // Children pushed in reverse, so that boxes come in document order.
    children.clear();
    for (const Element& c : e->elements()) children.push_back(&c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  for (const Element* content : found) {
    ++text_box_depth;
    // The boxes collected so far wait here while this one is converted, and its blocks are then
    // added after them.
    std::vector<ast::Blocks> outer = std::exchange(text_boxes, {});
    ast::Blocks blocks = convert_blocks(*content);
    text_boxes = std::move(outer);
    --text_box_depth;
    text_boxes.push_back(std::move(blocks));
  }
}

// Sorts a paragraph by a fixed sequence of tests: title block, heading, quote or code or caption,
// list item, empty, lone image, plain text. Earlier tests win, so a numbered heading is a heading
// and not a list item. The inlines are built once at the top and moved into whichever result is
// chosen; a branch that has moved them must return or refill them before they are read again.
void Converter::convert_paragraph_itself(const Element& p, BlockSink& sink) {
  const Element* ppr = p.child("pPr");
  const StyleDef* style = nullptr;
  if (ppr != nullptr) {
    if (const Element* ps = ppr->child("pStyle")) {
      if (auto id = ps->attr("val")) style = find_style(*this, *id);
    }
  }
  const std::string style_name = style ? style->name : std::string();
  const std::string lower = helpers::lower_name(style_name);
  const bool compact = lower == "compact";
  // A custom style is a named one that is not built in. It is carried into the output as a Div
  // only when the option asks for it, and such paragraphs bypass the merging of quotes, code and
  // captions below.
  const bool custom = !style_name.empty() && !helpers::is_builtin_style(lower);
  const bool carried = custom && flags.custom_styles;

  InlineBuilder builder;
  walk_inlines(p, builder, 0);
  ast::Inlines inlines = std::move(builder).finish();

  // This branch returns before the flag is cleared, so title, author and date lines may follow
  // each other. Whatever else comes, even an empty paragraph, ends the title block. A second title
  // replaces the first, while authors and abstract paragraphs add up.
  if (at_start && (lower == "title" || lower == "subtitle" || lower == "author" || lower == "date" ||
                   lower == "abstract")) {
    sink.flush_list();
    sink.close_quote();
    sink.flush_code();
    if (lower == "abstract") {
      abstract_paras.push_back(std::move(inlines));
    } else if (lower == "author") {
      authors.push_back(std::move(inlines));
    } else {
      meta.insert_or_assign(lower, ast::MetaInlines{std::move(inlines)});
    }
    return;
  }
  at_start = false;

  Class cls = Class::None;
  std::int64_t level = 0;
  // A table's own caption style stands before its table.
  bool caption_before = false;
  // The nearest style with a known name decides. For a style "Aside" based on "Quote", the first
  // turn matches nothing and goes on, and the second sets Quote and stops. Custom styles thus
  // behave like the built-in ones they derive from.
  for (const StyleDef* s : style_chain(*this, style)) {
    std::string name = helpers::lower_name(s->name);
    if (auto h = helpers::heading_level(name)) {
      cls = Class::Heading;
      level = *h;
    } else if (name == "quote" || name == "block text" || name == "block quote" ||
               name == "intense quote") {
      cls = Class::Quote;
    } else if (name == "source code") {
      cls = Class::Code;
    } else if (name == "caption" || name == "image caption" || name == "table caption") {
      cls = Class::Caption;
      caption_before = name == "table caption";
    } else {
      continue;
    }
    break;
  }

  if (cls == Class::Heading) {
    // The text for the identifier has to be taken before the inlines are moved into the header.
    // Folding to ASCII comes before the slug is made, so the slug is built from the folded
    // letters.
    std::string text = ast::to_plain_text(inlines);
    if (flags.ascii_ids) text = transliterate::docx_asciify(text);
    std::string base = flags.gfm_ids ? ast::slug_gfm(text) : ast::slug(text);
    ast::Attr attr;
    attr.identifier = ids.assign_with_separator(std::move(base), '-');
    if (custom) attr.classes.push_back(helpers::style_class(style_name));
    sink.emit(ast::Header{level, std::move(attr), std::move(inlines)});
    return;
  }

  // A quote or code paragraph numbered of its own, by a numbering the part
  // defines, is a block of a list item.
  const Element* own_numpr = ppr ? ppr->child("numPr") : nullptr;
  // Only the paragraph's own numbering counts here. A quote or code paragraph whose numbering
  // comes from its style alone is still treated as a quote or as code. An absent id reads as 0 and
  // means not numbered.
  const std::int32_t own_num_id = child_int(own_numpr, "numId").value_or(0);
  const bool numbered = own_num_id > 0 && numbering.find(own_num_id) != numbering.end();
  if (!carried && !numbered) {
    if (cls == Class::Quote) {
      sink.push_quote(ast::Para{std::move(inlines)});
      return;
    }
    if (cls == Class::Code) {
      // Code text is read from the paragraph element again, and the inlines built above are
      // dropped.
      sink.push_code(inline_::code_paragraph_text(p));
      return;
    }
    if (cls == Class::Caption && !inlines.empty()) {
      ast::Blocks caption;
      caption.push_back(ast::Para{std::move(inlines)});
      sink.push_caption(std::move(caption), caption_before);
      return;
    }
  }

  // A list item: numbering from the paragraph, else from its style chain.
  std::optional<std::pair<std::int32_t, std::int32_t>> ref;
  const Element* numpr = ppr ? ppr->child("numPr") : nullptr;
  std::optional<std::int32_t> own_level = child_int(numpr, "ilvl");
  // Numbering 0 is no numbering: it takes a paragraph out of its style's
  // list.
  if (auto num_id = child_int(numpr, "numId")) {
    if (*num_id != 0) ref = {*num_id, own_level.value_or(0)};
  } else {
    // Reached only when the paragraph names no numbering itself. The nearest style that has one
    // decides, and a 0 there also ends the search without a list. The paragraph's own level
    // outranks the style's: a style with numbering 5 at level 1 and a paragraph that gives only
    // level 2 yield numbering 5, level 2.
    for (const StyleDef* s : style_chain(*this, style)) {
      if (!s->num_id) continue;
      if (*s->num_id != 0) ref = {*s->num_id, own_level ? *own_level : s->ilvl.value_or(0)};
      break;
    }
  }
  if (ref) {
    ListEntry entry;
    entry.num_id = ref->first;
    entry.ilvl = clamp_level(ref->second);
    // If the numbering or the level is not defined, the entry keeps its default marker, but the
    // paragraph is still pushed as a list item.
    if (auto levels = numbering.find(entry.num_id); levels != numbering.end()) {
      if (auto def = levels->second.find(entry.ilvl); def != levels->second.end()) {
        if (def->second.number_style) {
          entry.marker = std::make_pair(*def->second.number_style, def->second.delim);
          entry.number = def->second.start;
        }
        entry.blank = def->second.blank;
        if (def->second.task) {
          // The box is the marker, and begins the item's text as a task
          // list's box does.
          entry.task = true;
          ast::Inlines boxed;
          boxed.push_back(ast::Str{*def->second.task ? "\u2612" : "\u2610"});
          if (!inlines.empty()) boxed.push_back(ast::Space{});
          for (ast::Inline& i : inlines) boxed.push_back(std::move(i));
          inlines = std::move(boxed);
        }
      }
    }
    ast::Block block = compact ? ast::Block(ast::Plain{std::move(inlines)})
                               : ast::Block(ast::Para{std::move(inlines)});
    if (!carried && cls == Class::Quote) {
      ast::Blocks quoted;
      quoted.push_back(std::move(block));
      block = ast::BlockQuote{std::move(quoted)};
    } else if (!carried && cls == Class::Code) {
      block = ast::CodeBlock{ast::Attr{}, inline_::code_paragraph_text(p)};
    }
    // Wrapping goes from the inside out: the custom-style Div encloses the block that becomes the
    // item.
    if (carried) {
      ast::Blocks inner;
      inner.push_back(std::move(block));
      block = ast::Div{helpers::custom_style_attr(style_name), std::move(inner)};
    }
    entry.block = std::move(block);
    sink.push_list(std::move(entry));
    return;
  }

  if (inlines.empty()) {
    // Emptiness is tested after the list branch, so an empty list item is kept. An ordinary empty
    // paragraph leaves no block unless the option asks for it, but the sink is still told that one
    // stood here.
    if (flags.keep_empty) {
      sink.emit(ast::Para{});
    } else {
      sink.interrupt();
    }
    return;
  }
  // One image and nothing else; a single space beside it makes this an ordinary paragraph. The
  // test comes before the one for carried styles, so a lone image gets no custom-style Div.
  if (inlines.size() == 1 && std::holds_alternative<ast::Image>(inlines.front())) {
    sink.emit_image(std::move(inlines));
    return;
  }
  // A positive net left indent makes the paragraph a quote. Only the paragraph's own properties
  // are passed, so an indent set by its style does not count.
  const std::int32_t indent = helpers::net_left_indent(ppr);
  if (carried) {
    ast::Blocks inner;
    // The style class is tested before the indent, so an indented quote paragraph is quoted once
    // and not twice.
    if (cls == Class::Quote) {
      ast::Blocks quoted;
      quoted.push_back(ast::Para{std::move(inlines)});
      inner.push_back(ast::BlockQuote{std::move(quoted)});
    } else if (cls == Class::Code) {
      inner.push_back(ast::CodeBlock{ast::Attr{}, inline_::code_paragraph_text(p)});
    } else if (indent >= 1) {
      ast::Blocks quoted;
      quoted.push_back(ast::Para{std::move(inlines)});
      inner.push_back(ast::BlockQuote{std::move(quoted)});
    } else {
      inner.push_back(ast::Para{std::move(inlines)});
    }
    sink.emit(ast::Div{helpers::custom_style_attr(style_name), std::move(inner)});
    return;
  }
  ast::Block block = compact ? ast::Block(ast::Plain{std::move(inlines)})
                             : ast::Block(ast::Para{std::move(inlines)});
  if (indent >= 1) {
    sink.push_quote(std::move(block));
  } else {
    sink.emit(std::move(block));
  }
}

// Depth counts the wrappers around the current element. A wrapper met at depth 127 is still
// entered, one met at 128 is dropped. Insertions and move targets are walked, while deletions and
// move sources match no branch, so the text reads as if tracked changes had been accepted.
void Converter::walk_inlines(const Element& parent, InlineBuilder& builder, std::size_t depth) {
  for (const Element& c : parent.elements()) {
    std::string_view local = local_name(c.name);
    if (local == "r") {
      convert_run(c, builder);
    } else if (local == "ins" || local == "moveTo" || local == "smartTag" || local == "customXml") {
      if (depth <= kMaxInlineDepth) walk_inlines(c, builder, depth + 1);
    } else if (local == "sdt") {
      if (depth > kMaxInlineDepth) continue;
      if (const Element* content = c.child("sdtContent")) walk_inlines(*content, builder, depth + 1);
    } else if (local == "hyperlink") {
      if (depth > kMaxInlineDepth) continue;
      // The link text gets a builder of its own because it has to be complete before the link node
      // can enclose it. A link without content is left out.
      InlineBuilder inner;
      walk_inlines(c, inner, depth + 1);
      ast::Inlines content = std::move(inner).finish();
      if (content.empty()) continue;
      // The relationship gives the address, the anchor a place in it.
      std::string url;
      // A relationship target "page.html" with the anchor "s2" gives "page.html#s2", and an anchor
      // alone gives "#s2". An unknown relationship id leaves the address part empty, and the link
      // is kept.
      if (auto id = c.attr_qualified("r:id", "id")) {
        if (auto found = rels.find(*id); found != rels.end()) url = found->second.target;
      }
      if (auto anchor = c.attr("anchor")) {
        url += "#";
        url += *anchor;
      }
      // The link node carries no formatting; that stays on the runs inside it.
      builder.push_node(RunFmt{}, ast::Link{ast::Attr{}, std::move(content), ast::Target{std::move(url), {}}});
    } else if (local == "AlternateContent") {
      if (depth > kMaxInlineDepth) continue;
      if (const Element* branch = chosen_alternative(c)) walk_inlines(*branch, builder, depth + 1);
    } else if (local == "oMath") {
      builder.push_node(RunFmt{}, math(c, ast::MathType::InlineMath));
    } else if (local == "oMathPara") {
      if (const Element* m = c.child("oMath")) builder.push_node(RunFmt{}, math(*m, ast::MathType::DisplayMath));
    }
    // Everything else is skipped with its content.
  }
}

// Formatting is built up in layers: the oldest ancestor of the character style first, the style
// itself next, the run's own properties last. If the base sets bold, the derived style clears it
// and the run says nothing, the result is not bold.
void Converter::convert_run(const Element& r, InlineBuilder& builder) {
  RunFmt fmt;
  std::optional<symbols::SymbolFont> font;
  if (const Element* rpr = r.child("rPr")) {
    const Element* rstyle = rpr->child("rStyle");
    auto id = rstyle ? rstyle->attr("val") : std::nullopt;
    if (id) {
      const StyleDef* style = find_style(*this, *id);
      std::vector<const StyleDef*> chain = style_chain(*this, style);
      bool verbatim = false;
      // One match anywhere in the chain is enough. The whole run then becomes a single code node:
      // its other formatting is dropped and run_child is not reached, so notes and images in it
      // are not converted.
      for (const StyleDef* s : chain) verbatim = verbatim || helpers::lower_name(s->name) == "verbatim char";
      if (verbatim) {
        builder.push_node(RunFmt{}, ast::Code{ast::Attr{}, verbatim_text(r)});
        return;
      }
      // Only the run's own style name is recorded, not the names of its ancestors.
      if (flags.custom_styles && style != nullptr && !style->name.empty() &&
          !helpers::is_builtin_style(helpers::lower_name(style->name)))
        fmt.styles.push_back(style->name);
      // The chain lists the nearest style first, so it is walked backwards to let the nearest one
      // have the last word.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        helpers::RunToggles toggles = (*it)->toggles;
        // Link text is underlined by the link style's look, not as markup.
        if (helpers::lower_name((*it)->name) == "hyperlink") toggles.underline = helpers::Toggle::Unset;
        apply(fmt, toggles);
      }
    }
    apply(fmt, helpers::read_toggles(*rpr));
    font = symbols::symbol_font(*rpr);
  }
  for (const Element& c : r.elements()) {
    // The chosen branch is unpacked here because its children need the same formatting and font as
    // the rest of the run.
    if (local_name(c.name) == "AlternateContent") {
      if (const Element* branch = chosen_alternative(c)) {
        for (const Element& f : branch->elements()) run_child(f, fmt, font, builder);
      }
      continue;
    }
    run_child(c, fmt, font, builder);
  }
}

void Converter::run_child(const Element& c, const RunFmt& fmt, std::optional<symbols::SymbolFont> font,
                          InlineBuilder& builder) {
  std::string_view local = local_name(c.name);
  if (local == "t") {
    builder.push_text(fmt, font ? symbols::substitute(*font, c.text()) : c.text());
  } else if (local == "tab") {
    builder.push_space(fmt);
  } else if (local == "br") {
    // Page and column breaks carry another type and produce nothing.
    auto type = c.attr("type");
    if (!type || *type == "textWrapping") builder.push_break(fmt);
  } else if (local == "cr") {
    builder.push_break(fmt);
  } else if (local == "noBreakHyphen") {
    builder.push_text(fmt, "\u2011");
  } else if (local == "sym") {
    auto code = c.attr("char");
    if (auto ch = code ? helpers::parse_sym_char(*code) : std::nullopt) {
      std::string text;
      velto_ast::unicode::append_utf8(text, *ch);
      builder.push_text(fmt, text);
    }
  } else if (local == "footnoteReference" || local == "endnoteReference") {
    // The note is pushed without the run's formatting, so the superscript usual for a reference
    // mark does not cling to it. If convert_note refuses, the reference disappears.
    if (auto note = convert_note(c, local == "endnoteReference")) builder.push_node(RunFmt{}, std::move(*note));
  } else if (local == "drawing" || local == "pict") {
    // A drawing may hold a picture, text boxes or both, so both are looked for. The boxes go to
    // `text_boxes` and not to the builder.
    convert_image(c, builder);
    convert_text_boxes(c);

  } else if (local == "oMath") {
    builder.push_node(fmt, math(c, ast::MathType::InlineMath));
  } else if (local == "fldChar") {
    // A field is usually spread over several runs, so its state is kept in the builder, which has
    // to receive begin, instruction, separator and end in document order.
    auto type = c.attr("fldCharType");
    if (type == "begin") {
      builder.field_begin();
    } else if (type == "separate") {
      builder.field_separate();
    } else if (type == "end") {
      builder.field_end();
    }
  } else if (local == "instrText") {
    builder.append_instruction(c.text());
  }
}

void Converter::convert_image(const Element& picture, InlineBuilder& builder) {
  std::optional<std::string_view> id;
  // The DrawingML picture is tried first and the VML one only if that gave no id; in both, the
  // primary id comes before the link. A picture without an id, or with one that no relationship
  // defines, is left out.
  if (const Element* blip = picture.descendant("blip")) {
    id = blip->attr_qualified("r:embed", "embed");
    if (!id) id = blip->attr_qualified("r:link", "link");
  }
  if (!id) {
    if (const Element* data = picture.descendant("imagedata")) {
      id = data->attr_qualified("r:id", "id");
      if (!id) id = data->attr_qualified("r:link", "link");
    }
  }
  if (!id) return;
  auto rel = rels.find(*id);
  if (rel == rels.end()) return;
  ast::Inlines alt;
  if (const Element* pr = picture.descendant("docPr")) {
    if (auto descr = pr->attr("descr")) alt = helpers::tokenize_inlines(*descr);
  }
  std::string url;
  // An external target is used as it stands and nothing is stored. An internal one is stored under
  // its normalized name, once even if the picture is used several times. The image node is pushed
  // even when no bytes are found.
  if (rel->second.external) {
    url = rel->second.target;
  } else {
    url = helpers::normalize_target(rel->second.target);
    if (!media.contains(url)) {
      // The part the target names, else the media name under "word/".
      auto bytes = package.find(helpers::normalize_part(rel->second.target, document_dir));
      if (bytes == package.end()) bytes = package.find("word/" + url);
      if (bytes != package.end()) media.insert(url, helpers::mime_for(url), bytes->second);
    }
  }
  builder.push_node(RunFmt{}, ast::Image{helpers::image_attr(picture), std::move(alt), ast::Target{std::move(url), {}}});
}


std::optional<ast::Block> Converter::convert_table(const Element& tbl) {
  std::vector<double> widths;
  std::int64_t total = 0;
  if (const Element* grid = tbl.child("tblGrid")) {
    for (const Element& col : grid->elements()) {
      if (local_name(col.name) != "gridCol") continue;
      auto w = col.attr("w");
      std::int64_t width = w ? helpers::parse_int(*w).value_or(0) : 0;
      total += width;
      widths.push_back(static_cast<double>(width));
    }
  }
  const std::size_t n = widths.size();
  // Column widths become fractions of this base. Two columns of 4675 and 1870 have a total of
  // 6545, below 9370 - 20 = 9350, so they get 0.5 and 0.2 and the table stays narrower than the
  // page. Two columns of 6000 exceed it, the base is 12000, and each gets 0.5.
  const std::int64_t base = std::max<std::int64_t>(
      total, 9370 - 10 * static_cast<std::int64_t>(std::max<std::size_t>(n, 1)));

  bool look_first_row = false;
  if (const Element* pr = tbl.child("tblPr")) {
    if (const Element* look = pr->child("tblLook")) look_first_row = helpers::table_look_first_row(*look);
  }

  // The grid fixes the number of columns if there is one. Otherwise it is the largest number of
  // cells in a row, with spans not counted.
  std::size_t columns = n;
  bool any_row = false;
  const std::vector<const Element*> table_rows = wrapped_children(tbl, "tr");
  for (const Element* tr : table_rows) {
    any_row = true;
    if (n > 0) break;
    columns = std::max(columns, wrapped_children(*tr, "tc").size());
  }
  if (!any_row) return std::nullopt;

  std::vector<tables::RowRaw> raw;
  for (const Element* tr_element : table_rows) {
    const Element& tr = *tr_element;
    tables::RowRaw row;
    if (const Element* trpr = tr.child("trPr")) {
      // The element alone, without a "val", marks a header row.
      if (const Element* header = trpr->child("tblHeader")) row.header = header->attr("val") != "0";
    }
    std::size_t column = 0;
    for (const Element* tc_element : wrapped_children(tr, "tc")) {
      // Cells beyond the last column are dropped. This keeps `column` below `columns`, which the
      // subtraction for the span and the indexing by column further down both need.
      if (column >= columns) break;
      const Element& tc = *tc_element;
      tables::CellRaw cell;
      cell.column = column;
      if (const Element* tcpr = tc.child("tcPr")) {
        // In a table of three columns, a cell in column 0 with a span of 2 puts the next cell in
        // column 2. A span of 5 there is cut to min(5, 3 - 2, 1000) = 1.
        if (auto span = child_int(tcpr, "gridSpan"); span && *span > 1) {
          cell.span = std::min({static_cast<std::size_t>(*span), columns - column, kMaxSpan});
        }
        if (const Element* merge = tcpr->child("vMerge")) {
          // A vMerge without a value continues the cell above, so everything but "restart" counts
          // as a continuation.
          cell.vertical_merge = merge->attr("val") == "restart" ? tables::VerticalMerge::Restart
                                                                : tables::VerticalMerge::Continue;
        }
      }
      // The cell takes its alignment from its first paragraph, and only from the alignment set on
      // that paragraph itself.
      if (const Element* p = tc.child("p")) {
        const Element* ppr = p->child("pPr");
        const Element* jc = ppr ? ppr->child("jc") : nullptr;
        auto val = jc ? jc->attr("val") : std::nullopt;
        if (val == "center") {
          cell.alignment = ast::Alignment::AlignCenter;
        } else if (val == "right") {
          cell.alignment = ast::Alignment::AlignRight;
        } else if (val == "left" || val == "both") {
          cell.alignment = ast::Alignment::AlignLeft;
        }
      }
      // Inside a cell, a paragraph in a title style is content and must not become metadata.
      bool saved_start = std::exchange(at_start, false);
      cell.blocks = convert_blocks(tc);
      at_start = saved_start;
      if (cell.blocks.size() == 1) {
        if (auto* para = std::get_if<ast::Para>(&cell.blocks.front())) {
          // The inlines are moved to a local first, because the assignment to the front block
          // destroys the paragraph that holds them.
          ast::Inlines content = std::move(para->content);
          cell.blocks.front() = ast::Plain{std::move(content)};
        }
      }
      column += cell.span;
      row.cells.push_back(std::move(cell));
    }
    raw.push_back(std::move(row));
  }

  // Only the unbroken run of flagged rows at the top forms the head. With flags on rows 0, 1 and 3
  // the head has two rows, and row 3 goes to the body. The table look is consulted only when no
  // row is flagged; one head row then exists for certain, as a table without rows has already
  // returned.
  std::size_t head_rows = 0;
  bool any_header = std::any_of(raw.begin(), raw.end(), [](const tables::RowRaw& r) { return r.header; });
  if (any_header) {
    while (head_rows < raw.size() && raw[head_rows].header) ++head_rows;
  } else if (look_first_row) {
    head_rows = 1;
  }

  ast::Table table_record;
  ast::Table* table = &table_record;
  table->col_specs.resize(columns);
  // A column is aligned like the first body cell that starts in it. Head rows are not considered,
  // and neither are continuations of a vertical merge.
  std::vector<bool> aligned(columns, false);
  for (std::size_t r = head_rows; r < raw.size(); ++r) {
    for (const tables::CellRaw& cell : raw[r].cells) {
      if (cell.vertical_merge == tables::VerticalMerge::Continue || aligned[cell.column]) continue;
      aligned[cell.column] = true;
      table->col_specs[cell.column].alignment = cell.alignment;
    }
  }
  // A grid whose widths add up to nothing leaves the default widths in place.
  for (std::size_t i = 0; i < n && i < columns && total >= 1; ++i) {
    table->col_specs[i].width.width = widths[i] / static_cast<double>(base);
  }

  // The head was counted on the raw rows, so the split below relies on getting one built row for
  // each raw row, in the same order.
  std::vector<ast::Row> rows = tables::build_rows(raw);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r < head_rows) {
      table->head.rows.push_back(std::move(rows[r]));
    } else {
      if (table->bodies.empty()) table->bodies.emplace_back();
      table->bodies.front().body.push_back(std::move(rows[r]));
    }
  }
  // A table made of head rows alone still gets one body, an empty one.
  if (table->bodies.empty()) table->bodies.emplace_back();
  return ast::TableBlock{std::move(table_record)};
}

// All checks come before the first change of state, so a refused note needs nothing undone.
std::optional<ast::Inline> Converter::convert_note(const Element& reference, bool endnote) {
  if (note_depth >= kMaxNoteDepth) return std::nullopt;
  auto id = reference.attr("id");
  if (!id) return std::nullopt;
  const NoteMap& notes = endnote ? endnotes : footnotes;
  auto found = notes.find(*id);
  if (found == notes.end()) return std::nullopt;
  // A note never contains itself, and notes referring to each other over
  // and over share one budget.
  for (const auto& [kind, open] : open_notes) {
    // The kind is compared as well: footnote 2 may refer to endnote 2.
    if (kind == endnote && open == *id) return std::nullopt;
  }
  // Each conversion pays for the note's own elements, and nothing is paid back. A note of 10
  // elements referred to three times costs 30. Notes it refers to are charged when they are
  // converted in turn.
  std::uint64_t cost = note_sizes.at({endnote, found->first});
  if (cost > note_budget) return std::nullopt;
  note_budget -= cost;
  ++note_depth;
  open_notes.emplace_back(endnote, std::string(*id));
  // A note can hang on a title paragraph, whose inlines are built while the title block is still
  // open. Its paragraphs must not be taken as metadata, and the flag has to be restored so that
  // the title itself still is.
  bool saved_start = std::exchange(at_start, false);
  ast::Blocks content = convert_blocks(found->second);
  at_start = saved_start;
  open_notes.pop_back();
  --note_depth;
  return ast::Note{std::move(content)};
}

}  // namespace velto_readers::docx
