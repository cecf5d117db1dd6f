// The template context of a standalone document.  Steps run in a fixed
// order and a later one replaces what an earlier one set under the same
// name, so the caller's variables win over everything.
#include <string>

#include "velto-core/src/sections.hpp"
#include "velto-writers/src/highlight.hpp"
#include "velto/src/standalone.hpp"
#include "velto/src/standalone/meta.hpp"

namespace velto::standalone {

namespace ast = velto_ast::ast;
using velto_core::fail;
using velto_core::MetaVarStyle;
using velto_core::Result;
using velto_core::tmpl::Template;
using velto_core::tmpl::Value;
using velto_core::tmpl::ValueList;
using velto_core::tmpl::ValueMap;

namespace {

// The public addresses of the math libraries a standalone page loads when
// the caller names none; the KaTeX one is a folder the template appends
// file names to.
constexpr std::string_view kMathJaxUrl = "https://cdn.jsdelivr.net/npm/mathjax@3/es5/tex-chtml-full.js";
constexpr std::string_view kKatexUrl = "https://cdn.jsdelivr.net/npm/katex@0.16.11/dist/";

// One copy of the options whose slot is moved to each variable the writer
// renders, so a value is laid out for the column it lands in.
class Slotted {
 public:
  Slotted(const velto_core::WriterOptions& options, const Template& tmpl)
      : options_(options.clone()), tmpl_(tmpl) {}

  // Each call rewrites the slot of the same object and returns a reference to it, so a result must
  // be used before the next call. A name the template has no slot for is laid out at column 0 with
  // indent 0.
  const velto_core::WriterOptions& at(std::string_view name) {
    const auto slot = tmpl_.slot(name);
    options_.body_slot = velto_core::BodySlot{slot ? slot->column : 0, slot ? slot->indent : 0};
    return options_;
  }

 private:
  velto_core::WriterOptions options_;
  const Template& tmpl_;
};

// Each entry is stored as a text, which the LaTeX branch of style_variables relies on when it
// joins them with std::get. The first author that fails to render ends the whole list with that
// error.
Result<ValueList> rendered_authors(const ast::Meta& meta, const velto_core::Writer& writer,
                                   const velto_core::WriterOptions& options) {
  ValueList out;
  for (const auto& author : author_plain_inlines(meta)) {
    auto text = writer.render_meta_inlines(author, options);
    if (!text) return fail(std::move(text.error()));
    out.emplace_back(std::move(*text));
  }
  return out;
}

// "pagetitle", "date-meta" and "author-meta" (a list) for HTML;
// "title-meta" and "author-meta" (one text) for LaTeX.
Result<void> style_variables(ValueMap& context, const ast::Meta& meta,
                             const velto_core::Writer& writer,
                             const velto_core::WriterOptions& options, Slotted& slotted) {
  const MetaVarStyle style = writer.meta_var_style();
  if (style == MetaVarStyle::None) return {};
  // Looks up the slot under the same name it stores, so the text is laid out for the place where
  // that variable stands.
  auto set_rendered = [&](const char* name, const ast::Inlines& inlines) -> Result<void> {
    auto text = writer.render_meta_inlines(inlines, slotted.at(name));
    if (!text) return fail(std::move(text.error()));
    context.insert_or_assign(name, Value(std::move(*text)));
    return {};
  };
  if (style == MetaVarStyle::Html) {
    // The test is on the plain text, so a title that is present but reads as empty still gives way
    // to the fallback. With neither, "pagetitle" is not set here and a metadata entry of that name
    // stays.
    if (!plain_meta(meta, "title").empty()) {
      if (auto r = set_rendered("pagetitle", plain_meta_inlines(meta, "title")); !r) return r;
    } else if (options.pagetitle_fallback && !options.pagetitle_fallback->empty()) {
      ast::Inlines fallback;
      // The fallback is passed through the writer as a Str, so it is written by the same rules as
      // a real title.
      fallback.push_back(ast::Str{*options.pagetitle_fallback});
      if (auto r = set_rendered("pagetitle", fallback); !r) return r;
    }
    if (!plain_meta(meta, "date").empty()) {
      if (auto r = set_rendered("date-meta", plain_meta_inlines(meta, "date")); !r) return r;
    }
    auto authors = rendered_authors(meta, writer, slotted.at("author-meta"));
    if (!authors) return fail(std::move(authors.error()));
    // Set even when there are no authors, as an empty list, which replaces any metadata entry of
    // the same name.
    context.insert_or_assign("author-meta", Value(std::move(*authors)));
    return {};
  }
  // Unlike the HTML names, "title-meta" is set even without a title, from an empty run of inlines.
  if (auto r = set_rendered("title-meta", plain_meta_inlines(meta, "title")); !r) return r;
  auto authors = rendered_authors(meta, writer, slotted.at("author-meta"));
  if (!authors) return fail(std::move(authors.error()));
  std::string joined;
  for (const auto& author : *authors) {
    // Two authors "A" and "B" give "A; B"; the separator is added only once some text is there, so
    // it never leads.
    if (!joined.empty()) joined += "; ";
    joined += std::get<std::string>(author);
  }
  context.insert_or_assign("author-meta", Value(std::move(joined)));
  return {};
}

Result<void> toc_variables(ValueMap& context, const ast::Document& doc,
                           const velto_core::Writer& writer,
                           const velto_core::WriterOptions& options, const TocSource& source,
                           Slotted& slotted) {
  const std::size_t depth = options.effective_toc_depth();
  // Here "toc" is only a flag: the template produces the table itself, and "toc-depth" below
  // carries the depth.
  if (writer.template_builds_toc()) {
    context.insert_or_assign("toc", Value(true));
  } else {
    std::optional<ast::Block> toc;
    // A prebuilt source is final even when it holds no table: nothing is built from the document
    // in that case, and "toc" stays unset by this step.
    if (const auto* built = std::get_if<TocPrebuilt>(&source)) {
      toc = built->toc;
    } else {
      toc = velto_core::sections::build_toc(doc.blocks, depth, options.number_sections,
                                            writer.toc_link_anchors());
    }
    if (toc) {
      ast::Blocks blocks;
      blocks.push_back(std::move(*toc));
      auto text = writer.render_meta_blocks(blocks, slotted.at("toc"));
      if (!text) return fail(std::move(text.error()));
      context.insert_or_assign("toc", Value(std::move(*text)));
    }
  }
  // Stored as text, and set whether or not a table was produced.
  context.insert_or_assign("toc-depth", Value(std::to_string(depth)));
  return {};
}

// Decides from the finished body whether the theme's definitions are needed, so a document without
// highlighted code does not carry them. "listings" depends on the options alone.
void highlighting_variables(ValueMap& context, const velto_core::Writer& writer,
                            const velto_core::WriterOptions& options, std::string_view body) {
  const auto& theme = options.highlight.theme;
  switch (writer.meta_var_style()) {
    case MetaVarStyle::Html:
      // The HTML writer marks highlighted code with this attribute text.
      if (theme && body.find("class=\"sourceCode") != std::string_view::npos) {
        context.insert_or_assign("highlighting-css", Value(velto_writers::highlight::theme_css(*theme)));
      }
      break;
    case MetaVarStyle::Latex:
      if (options.highlight.idiomatic) context.insert_or_assign("listings", Value(true));
      // Either marker is enough, so a body with only \VERB and no Highlighting environment still
      // gets the macros.
      if (theme && (body.find("\\begin{Highlighting}") != std::string_view::npos ||
                    body.find("\\VERB") != std::string_view::npos)) {
        context.insert_or_assign("highlighting-macros",
                                 Value(velto_writers::highlight::theme_latex_macros(*theme)));
      }
      break;
    case MetaVarStyle::None:
      break;
  }
}

// A name given once is a text; given again, a list of its texts in order.
void caller_variables(ValueMap& context, const velto_core::WriterOptions& options) {
  // Grouping happens apart from the context, so repeated names join with each other and not with a
  // value already there. For a=1, a=2, a=3 the entry is first the text "1", then the list "1",
  // "2", then "1", "2", "3". The finished entry replaces the context's.
  ValueMap grouped;
  for (const auto& [name, text] : options.variables) {
    auto [it, fresh] = grouped.try_emplace(name, Value(text));
    if (fresh) continue;
    if (auto* list = std::get_if<ValueList>(&it->second)) {
      list->emplace_back(text);
    } else {
      ValueList both;
      // The first text has to be moved into the list before the entry is overwritten with that
      // list.
      both.push_back(std::move(it->second));
      both.emplace_back(text);
      it->second = Value(std::move(both));
    }
  }
  for (auto& [name, value] : grouped) context.insert_or_assign(name, std::move(value));
}

bool truthy(const ValueMap& context, std::string_view name) {
  auto it = context.find(name);
  return it != context.end() && it->second.is_truthy();
}

}  // namespace

Result<Value> build_context(const ast::Document& doc, const velto_core::Writer& writer,
                            std::string body, const velto_core::WriterOptions& options,
                            const TocSource& toc, const Template& tmpl) {
  const bool newline = writer.body_ends_with_newline();
  // Metadata blocks end with one newline in the JSON mirror and two in the template value, or with
  // nothing when the writer's bodies do not end in a newline.
  const std::string_view single = newline ? "\n" : "";
  const std::string_view twice = newline ? "\n\n" : "";
  Slotted slotted(options, tmpl);
  ValueMap context;

  JsonObject json;
  for (const auto& [key, value] : doc.meta) {
    // Everything nested under a top-level key is laid out for that key's slot.
    const auto& at = slotted.at(key);
    if (writer.meta_blocks_as_inlines()) {
      // This writer's template gets inlines only, so a value of several blocks shows as empty
      // there. The second walk passes a suffix, which renders blocks in full for the JSON mirror;
      // even an empty suffix has that effect.
      auto shown = meta_to_value(value, writer, at, std::nullopt);
      if (!shown) return fail(std::move(shown.error()));
      auto mirrored = meta_to_value(value, writer, at, single);
      if (!mirrored) return fail(std::move(mirrored.error()));
      json.insert_or_assign(key, value_to_json(*mirrored));
      context.insert_or_assign(key, std::move(*shown));
    } else {
      auto pair = meta_to_value_pair(value, writer, at, twice, single);
      if (!pair) return fail(std::move(pair.error()));
      json.insert_or_assign(key, std::move(pair->second));
      context.insert_or_assign(key, std::move(pair->first));
    }
  }
  // Written after the loop, so a metadata field called "meta-json" is replaced and does not appear
  // as the variable, though it is part of the JSON.
  context.insert_or_assign("meta-json", Value(write_json(Json(std::move(json)))));

  // Separates the body from what the template puts after it. An empty body stays empty, so a
  // template can still test for it.
  if (newline && !body.empty()) body += "\n\n";
  if (auto r = style_variables(context, doc.meta, writer, options, slotted); !r) {
    return fail(std::move(r.error()));
  }
  if (options.toc) {
    if (auto r = toc_variables(context, doc, writer, options, toc, slotted); !r) {
      return fail(std::move(r.error()));
    }
  }
  if (options.number_sections && writer.template_numbers_sections()) {
    context.insert_or_assign("numbersections", Value(true));
  }
  // Without a URL of the caller's, a page loads the library from its usual
  // public address: an empty one would load nothing and show raw TeX.
  using Kind = velto_core::MathMethod::Kind;
  const std::string& url = options.math.url;
  if (options.math.kind == Kind::MathJax) {
    context.insert_or_assign("mathjax", Value(true));
    context.insert_or_assign("mathjaxurl", Value(url.empty() ? std::string(kMathJaxUrl) : url));
  } else if (options.math.kind == Kind::KaTeX) {
    context.insert_or_assign("katex", Value(true));
    context.insert_or_assign("katexurl", Value(url.empty() ? std::string(kKatexUrl) : url));
  }
  // Has to run before the next line, which moves the body away.
  highlighting_variables(context, writer, options, body);
  context.insert_or_assign("body", Value(std::move(body)));

  // Rendered with the caller's options, not a slotted copy. When the writer has no title block, an
  // entry already called "titleblock" is left alone.
  auto title_block = writer.title_block(doc, options);
  if (!title_block) return fail(std::move(title_block.error()));
  if (*title_block) context.insert_or_assign("titleblock", Value(std::move(**title_block)));

  caller_variables(context, options);
  // Comes after the caller's variables because a colour may be set there as well as in metadata.
  // With linkcolor "blue" and no "colorlinks", the flag becomes true; the first truthy colour
  // settles it.
  if (!truthy(context, "colorlinks")) {
    for (const char* name : {"linkcolor", "filecolor", "citecolor", "urlcolor", "toccolor"}) {
      if (truthy(context, name)) {
        context.insert_or_assign("colorlinks", Value(true));
        break;
      }
    }
  }
  return Value(std::move(context));
}

}  // namespace velto::standalone
