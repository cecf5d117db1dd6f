/*
 * Turns the outputs of a code cell into `Div`s, in their order in the notebook. `output_blocks`
 * picks the form by output type and hands display data and execute results to `result_output`,
 * which shows one entry of the MIME bundle and puts image bytes in the media bag. Terminal escapes
 * are stripped from streams, tracebacks and plain text, but not from JSON or raw blocks.
 */
#include "velto-readers/src/ipynb/outputs.hpp"

#include "velto-readers/src/ipynb/values.hpp"

namespace velto_readers::ipynb {

namespace ast = velto_ast::ast;

namespace {

ast::Block code(std::string text, std::vector<std::string> classes = {}) {
  return ast::CodeBlock{ast::make_attr({}, std::move(classes)), std::move(text)};
}

bool image_like(std::string_view key) { return key.starts_with("image/") || key == "application/pdf"; }
bool json_like(std::string_view key) { return key == "application/json" || key.ends_with("+json"); }

std::string string_or(const Json* value, std::string fallback) {
  return value && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

// A string is returned as it is; an array is joined line by line and ends in a newline, so ["a",
// "b"] gives "a\nb\n" and an empty array gives "\n". Entries that are not strings are left out.
std::string traceback_text(const Json* value) {
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  if (!value->is_array()) return {};
  std::string out;
  bool first = true;
  for (const Json& line : *value) {
    if (!line.is_string()) continue;
    if (!first) out += '\n';
    first = false;
    out += line.get_ref<const std::string&>();
  }
  return out + "\n";
}

}  // namespace

// Removes sequences that begin with ESC and "[", up to and including the first byte from 0x40 to
// 0x7e: ESC "[31mred" becomes "red". Before any other character only the ESC itself goes, and an
// unfinished sequence takes the rest of the text with it.
std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
      i = j;  // the final character (or the end) is dropped with the rest
    }
  }
  return out;
}

// Any type without a branch of its own ends as plain code, which is how "text/plain" is handled.
ast::Block non_image_block(std::string_view mime, const Json& value) {
  if (json_like(mime)) {
    std::string text;
    json_write(value, text);
    return code(std::move(text), {"json"});
  }
  if (mime == "text/markdown") return ast::RawBlock{ast::Format{"markdown"}, text_of(&value)};
  if (mime == "text/latex") return ast::RawBlock{ast::Format{"latex"}, text_of(&value)};
  if (mime == "text/html") return ast::RawBlock{ast::Format{"html"}, text_of(&value)};
  return code(strip_ansi(text_of(&value)));
}

// Tries images and PDFs first, then JSON, then the fixed text list, and returns at the first hit.
// A bundle with none of these still gives a `Div`, with no content.
ast::Block result_output(const Json& output, bool execute_result, velto_core::media::MediaBag& media) {
  ast::Attr attr = ast::make_attr({}, {"output", execute_result ? "execute_result" : "display_data"});
  if (execute_result) {
    if (auto count = integer_value(member(output, "execution_count")))
      attr.attributes.emplace_back("execution_count", std::to_string(*count));
  }
  ast::Div div{std::move(attr), {}};
  const Json* data = member(output, "data");
  if (!data || !data->is_object()) return div;
  // Keys come in byte order, so with several candidates "application/pdf" is taken before
  // "image/jpeg", and that before "image/png".
  for (const auto& [key, value] : data->items()) {
    if (!image_like(key)) continue;
    velto_core::Bytes bytes = decode_payload(key, value);
    // The name is computed from the bytes, so this must come before they are moved into the bag.
    std::string name = velto_core::media::content_addressed_name(key, bytes);
    media.insert(name, key, std::move(bytes));
    ast::Attr image_attr;
    if (const Json* meta = member(output, "metadata")) {
      // Output metadata is keyed by MIME type: a "width" under "image/png" becomes an attribute of
      // the image only if that type was chosen.
      if (const Json* sizes = member(*meta, key); sizes && sizes->is_object()) {
        for (const auto& [k, v] : sizes->items()) image_attr.attributes.emplace_back(k, attribute_value(v));
      }
    }
    ast::Inlines image;
    image.push_back(ast::Image{std::move(image_attr), {}, ast::Target{std::move(name), {}}});
    div.content.push_back(ast::Para{std::move(image)});
    return div;
  }
  for (const auto& [key, value] : data->items()) {
    if (!json_like(key)) continue;
    div.content.push_back(non_image_block(key, value));
    return div;
  }
  // The order here is the preference: when a bundle has both plain text and HTML, the plain text
  // is shown and the HTML is dropped.
  for (std::string_view key : {"text/plain", "text/html", "text/latex", "text/markdown"}) {
    if (const Json* value = member(*data, key)) {
      div.content.push_back(non_image_block(key, *value));
      return div;
    }
  }
  return div;
}

// Outputs with a missing or unknown type add nothing, and blocks already in `out` are kept, so the
// caller can put the cell's source there first.
void output_blocks(const Json& cell, velto_core::media::MediaBag& media, ast::Blocks& out) {
  const Json* outputs = member(cell, "outputs");
  if (!outputs || !outputs->is_array()) return;
  for (const Json& output : *outputs) {
    const Json* type = member(output, "output_type");
    if (!type || !type->is_string()) continue;
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind == "stream") {
      // The stream's name becomes a class, which lets "stderr" be told from "stdout"; a stream
      // without a name counts as "stdout".
      ast::Attr attr = ast::make_attr({}, {"output", "stream", string_or(member(output, "name"), "stdout")});
      ast::Blocks content;
      content.push_back(code(strip_ansi(text_of(member(output, "text")))));
      out.push_back(ast::Div{std::move(attr), std::move(content)});
    } else if (kind == "error") {
      ast::Attr attr = ast::make_attr({}, {"output", "error"},
                                      {{"ename", string_or(member(output, "ename"), "")},
                                       {"evalue", string_or(member(output, "evalue"), "")}});
      ast::Blocks content;
      // Escapes are stripped after the lines are joined, so a sequence left unfinished on one line
      // can run on into the next.
      content.push_back(code(strip_ansi(traceback_text(member(output, "traceback")))));
      out.push_back(ast::Div{std::move(attr), std::move(content)});
    } else if (kind == "display_data" || kind == "execute_result") {
      out.push_back(result_output(output, kind == "execute_result", media));
    }
  }
}

}  // namespace velto_readers::ipynb
