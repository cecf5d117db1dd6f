/*
 * Turns the arguments of document-level calls into metadata entries and blocks. Values are cloned
 * before conversion, so the caller's arguments stay as they were. Metadata is written only when a
 * conversion gave something, with the exception of the bibliography files, which are stored as
 * given. The two metadata writers differ in precedence: set_document replaces an entry,
 * template_metadata yields to one already there.
 */
#include "velto-readers/src/typst/document.hpp"

#include "velto-readers/src/typst/content.hpp"

namespace velto_readers::typst {

namespace {

// Lets a lone value and an array share one path, so an author may be given as either. Only one
// level is opened: a nested array reaches `each` whole.
template <class Each>
void each_element(const Value& value, Each each) {
  if (const auto* a = value.get_if<Value::Array>()) {
    for (const Value& item : a->items) each(item);
  } else {
    each(value);
  }
}

}  // namespace

std::optional<ast::Inlines> bibliography_title(const std::vector<Arg>& args) {
  const Value* title = named(args, "title");
  // An explicit none has to be told apart from an absent title, which gets the default heading
  // below.
  if (title && title->is<Value::None>()) return std::nullopt;
  const auto* ident = title ? title->get_if<Value::Ident>() : nullptr;
  if (!title || (ident && ident->text == "auto")) {
    ast::Inlines out;
    out.push_back(ast::Str{"References"});
    return out;
  }
  return title->clone().into_inlines();
}

Value bibliography_call(const std::vector<Arg>& args, ast::Meta& metadata) {
  // Without a positional argument the metadata stays untouched, yet the heading and the Div are
  // still returned.
  if (const Value* files = first_positional(args)) {
    if (files->is<Value::Array>()) {
      metadata.insert_or_assign("bibliography", ast::MetaValue(ast::MetaList{meta_string_list(*files)}));
    } else {
      metadata.insert_or_assign("bibliography", ast::MetaValue(ast::MetaString{files->as_text()}));
    }
  }
  ast::Blocks out;
  if (auto title = bibliography_title(args)) out.push_back(ast::Header{1, ast::Attr{}, std::move(*title)});
  out.push_back(ast::Div{ast::make_attr("refs"), {}});
  return Value::Blocks{std::move(out)};
}

std::vector<ast::MetaValue> meta_inlines_list(const Value& value) {
  std::vector<ast::MetaValue> out;
  each_element(value, [&](const Value& item) {
    ast::Inlines inlines = item.clone().into_inlines();
    if (!inlines.empty()) out.push_back(ast::MetaInlines{std::move(inlines)});
  });
  return out;
}

std::vector<ast::MetaValue> meta_string_list(const Value& value) {
  std::vector<ast::MetaValue> out;
  // Empty texts are kept here, so the list has one entry per array element.
  each_element(value, [&](const Value& item) { out.push_back(ast::MetaString{item.as_text()}); });
  return out;
}

void set_document(const std::vector<Arg>& args, ast::Meta& metadata) {
  for (const Arg& arg : args) {
    if (!arg.name) continue;
    const std::string& key = *arg.name;
    if (key == "title" || key == "date") {
      ast::Inlines inlines = arg.get().clone().into_inlines();
      // An empty title leaves an earlier entry in place; of two non-empty ones the later wins.
      if (!inlines.empty()) metadata.insert_or_assign(key, ast::MetaValue(ast::MetaInlines{std::move(inlines)}));
    } else if (key == "author" || key == "keywords") {
      auto items = meta_inlines_list(arg.get());
      if (!items.empty()) metadata.insert_or_assign(key, ast::MetaValue(ast::MetaList{std::move(items)}));
    }
  }
}

void template_metadata(const std::vector<Arg>& args, ast::Meta& metadata) {
  for (const Arg& arg : args) {
    if (!arg.name) continue;
    // Renamed before the lookup, so "authors" and "author" compete for one key and the first to
    // give a non-empty list is kept.
    std::string key = *arg.name == "authors" ? "author" : *arg.name;
    if (metadata.contains(key)) continue;
    if (key == "title" || key == "date") {
      ast::Inlines inlines = arg.get().clone().into_inlines();
      if (!inlines.empty()) metadata.insert_or_assign(key, ast::MetaValue(ast::MetaInlines{std::move(inlines)}));
    } else if (key == "abstract") {
      ast::Blocks blocks = arg.get().clone().into_blocks();
      if (!blocks.empty()) metadata.insert_or_assign(key, ast::MetaValue(ast::MetaBlocks{std::move(blocks)}));
    } else if (key == "author" || key == "keywords") {
      std::vector<ast::MetaValue> items;
      each_element(arg.get(), [&](const Value& item) {
        const Value* name = &item;
        if (const auto* d = item.get_if<Value::Dict>()) {
          // A dictionary without a "name" entry adds nothing; with several, the last one counts.
          name = nullptr;
          for (const auto& entry : d->entries) {
            if (entry.key == "name") name = &entry.value;
          }
        }
        if (!name) return;
        ast::Inlines inlines = name->clone().into_inlines();
        if (!inlines.empty()) items.push_back(ast::MetaInlines{std::move(inlines)});
      });
      if (!items.empty()) metadata.insert_or_assign(key, ast::MetaValue(ast::MetaList{std::move(items)}));
    }
  }
}

Value pass_through(const std::vector<Arg>& args) {
  ast::Blocks out;
  // Kept apart from `out`, so that an empty block argument still gives empty Blocks and not none.
  bool any = false;
  for (const Arg& arg : args) {
    if (arg.name) continue;
    if (const auto* b = arg.get().get_if<Value::Blocks>()) {
      any = true;
      for (const auto& block : b->blocks) out.push_back(block);
    }
  }
  if (!any) return Value::None{};
  return Value::Blocks{std::move(out)};
}

}  // namespace velto_readers::typst
