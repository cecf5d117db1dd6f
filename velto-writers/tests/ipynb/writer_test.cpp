// The notebook writer on documents built directly: cells from the document's
// shape, outputs and data bundles, attachments, metadata, failures, depth.
#include "velto-writers/src/ipynb/ipynb.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velto-core/src/media.hpp"
#include "velto-writers/src/ipynb/json.hpp"

namespace velto_writers::ipynb {
namespace {

namespace ast = velto_ast::ast;

ast::Block para(std::string word) {
  ast::Inlines content;
  content.push_back(ast::Str{std::move(word)});
  return ast::Para{std::move(content)};
}
ast::Block image_para(std::string url, std::vector<std::pair<std::string, std::string>> attributes = {}) {
  ast::Inlines content;
  content.push_back(ast::Image{ast::make_attr({}, {}, std::move(attributes)), {}, ast::Target{std::move(url), ""}});
  return ast::Para{std::move(content)};
}
ast::Block div(std::vector<std::string> classes, ast::Blocks content,
               std::vector<std::pair<std::string, std::string>> attributes = {}, std::string id = {}) {
  return ast::Div{ast::make_attr(std::move(id), std::move(classes), std::move(attributes)), std::move(content)};
}
ast::Block code(std::string text) { return ast::CodeBlock{ast::Attr{}, std::move(text)}; }
// Each argument may have its own type, such as RawBlock beside Para, as long as it converts to a
// Block. The comma fold appends from left to right, so the blocks stand in the order of the
// arguments.
template <class... B>
ast::Blocks blocks(B... b) {
  ast::Blocks out;
  (out.push_back(std::move(b)), ...);
  return out;
}

// The writer reads media through WriterOptions, so the bag is moved into a shared constant object
// that the options keep alive until the call returns. With no extensions given, the set passed on
// is empty, which MarkdownExtensions relies on.
velto_core::Result<std::string> write(ast::Document doc, velto_core::media::MediaBag bag = {},
                                      velto_core::Extensions extensions = {}) {
  velto_core::WriterOptions options;
  options.media = std::make_shared<const velto_core::media::MediaBag>(std::move(bag));
  options.extensions = extensions;
  return IpynbWriter().write(doc, options);
}

// Folds success and failure into one string, either the notebook text or "error: " with the
// message, so a test can check both outcomes with a plain comparison. The blocks are copied, since
// write takes its document by value.
std::string cells_of(const ast::Blocks& b, velto_core::media::MediaBag bag = {}) {
  ast::Document doc;
  doc.blocks = b;
  auto out = write(std::move(doc), std::move(bag));
  return out ? *out : "error: " + out.error().message();
}

TEST(IpynbWriter, EmptyDocument) {
  // The four top-level keys are written even when there is nothing to put in them, and the text
  // has no final line feed.
  EXPECT_EQ(cells_of({}), "{\n \"cells\": [],\n \"nbformat\": 4,\n \"nbformat_minor\": 5,\n \"metadata\": {}\n}");
}

TEST(IpynbWriter, CellsFromTheDocument) {
  // The cell division ends the run of loose blocks before it, so "a" is a Markdown cell alone
  // while "b" and "c" after it share one. Only the first code block becomes the source; the second
  // is dropped. The execution_count attribute moves out of the metadata into its own numeric
  // field, and the attribute value "true" becomes a JSON boolean.
  std::string out = cells_of(blocks(para("a"), div({"cell", "code"}, blocks(code("x = 1\ny"), code("ignored")),
                                                   {{"execution_count", "3"}, {"name", "true"}}, "c1"),
                                    para("b"), para("c")));
  // A generated identifier depends on the cell's position and its source text. The second Markdown
  // cell is at position 2, because the code cell takes position 1 although it keeps its own
  // identifier "c1". Its text is the two paragraphs joined by a blank line.
  const std::string md1 = generated_id(0, "a");
  const std::string md2 = generated_id(2, "b\n\nc");
  // Source is split after each line feed and the feed stays with the line it ends, so "x = 1\ny"
  // gives the two strings "x = 1\n" and "y".
  EXPECT_EQ(out,
            "{\n \"cells\": [\n"
            "  {\n   \"cell_type\": \"markdown\",\n   \"metadata\": {},\n   \"source\": [\n    \"a\"\n   ],\n"
            "   \"id\": \"" + md1 + "\"\n  },\n"
            "  {\n   \"cell_type\": \"code\",\n   \"execution_count\": 3,\n   \"metadata\": {\n    \"name\": true\n   },\n"
            "   \"outputs\": [],\n   \"source\": [\n    \"x = 1\\n\",\n    \"y\"\n   ],\n   \"id\": \"c1\"\n  },\n"
            "  {\n   \"cell_type\": \"markdown\",\n   \"metadata\": {},\n   \"source\": [\n    \"b\\n\",\n    \"\\n\",\n"
            "    \"c\"\n   ],\n   \"id\": \"" + md2 + "\"\n  }\n ],\n"
            " \"nbformat\": 4,\n \"nbformat_minor\": 5,\n \"metadata\": {}\n}");
}

TEST(IpynbWriter, RawAndMarkdownCells) {
  // A raw cell takes its text and type from a raw block inside it. Format "html" is translated to
  // a MIME type, "tex" passes through as it is, and a cell without a raw block is still written,
  // with empty metadata and source.
  std::string raw = cells_of(blocks(div({"cell", "raw"}, blocks(ast::RawBlock{ast::Format{"html"}, "<b>"})),
                                    div({"cell", "raw"}, blocks(ast::RawBlock{ast::Format{"tex"}, "t"})),
                                    div({"cell", "raw"}, blocks(para("no raw")))));
  EXPECT_NE(raw.find("\"metadata\": {\n    \"raw_mimetype\": \"text/html\"\n   },\n   \"source\": [\n    \"<b>\"\n   ]"),
            std::string::npos) << raw;
  EXPECT_NE(raw.find("\"raw_mimetype\": \"tex\""), std::string::npos);
  EXPECT_NE(raw.find("\"cell_type\": \"raw\",\n   \"metadata\": {},\n   \"source\": []"), std::string::npos) << raw;
  // An attribute value that is a JSON array is written as a real array and not as a quoted string.
  std::string md = cells_of(blocks(div({"cell", "markdown"}, blocks(para("m")), {{"tags", "[\"a\"]"}})));
  EXPECT_NE(md.find("\"metadata\": {\n    \"tags\": [\n     \"a\"\n    ]\n   },"), std::string::npos) << md;
}

TEST(IpynbWriter, MimeNames) {
  // Names outside the table come back unchanged, which is how a full MIME type such as "text/csv"
  // survives. The match respects case, so "HTML" is not translated.
  struct Case {
    std::string_view format, mime;
  } cases[] = {{"html", "text/html"},   {"html4", "text/html"},   {"html5", "text/html"},
               {"revealjs", "text/html"}, {"latex", "text/latex"}, {"markdown", "text/markdown"},
               {"rst", "text/restructuredtext"}, {"asciidoc", "text/asciidoc"}, {"tex", "tex"},
               {"text/csv", "text/csv"}, {"", ""}, {"HTML", "HTML"}};
  for (const Case& c : cases) EXPECT_EQ(format_to_mime(c.format), c.mime);
}

TEST(IpynbWriter, Outputs) {
  velto_core::media::MediaBag bag;
  // Sixty bytes encode to 80 base64 characters, just enough to pass the 76-character line limit
  // and force a line break inside the encoded text.
  bag.insert("p.png", "image/png", velto_core::Bytes(60, 'x'));
  // SVG is written as text, split into lines like cell source, where the PNG is written as one
  // base64 string. The inner line feed makes that split visible.
  bag.insert("s.svg", "image/svg+xml", velto_core::Bytes{'<', 's', '/', '>', '\n', 'z'});
  // The empty MIME type serves the last failure case below.
  bag.insert("n.bin", "", velto_core::Bytes{1});
  // Puts a code block in front of the outputs because the first code block of a code cell is its
  // source. Without it, an output could not be told apart from a missing source in the checks.
  auto cell = [](ast::Blocks outputs) {
    ast::Blocks content = blocks(code("src"));
    for (auto& o : outputs) content.push_back(std::move(o));
    return blocks(div({"cell", "code"}, std::move(content)));
  };
  // The bundle under display_data mixes its sources on purpose: two images, two code blocks that
  // both map to text/plain, and a raw HTML block. The last division names no output kind, and the
  // stream divisions differ only in the stderr class and their content.
  std::string out = cells_of(
      cell(blocks(div({"output", "stream"}, blocks(code("o\n"))), div({"output", "stream", "stderr"}, {}),
                  div({"output", "execute_result"}, blocks(code("42")), {{"execution_count", "2"}}),
                  div({"output", "error"}, blocks(code("t1\nt2")), {{"ename", "E"}, {"evalue", "3"}}),
                  div({"output", "display_data"},
                      blocks(image_para("s.svg"), image_para("p.png", {{"width", "300"}}), code("a"), code("b"),
                             ast::RawBlock{ast::Format{"html"}, "<i>"})),
                  div({"output"}, {}))),
      bag);
  EXPECT_NE(out.find("{\n     \"output_type\": \"stream\",\n     \"name\": \"stdout\",\n     \"text\": [\n      \"o\\n\"\n     ]\n    }"),
            std::string::npos) << out;
  EXPECT_NE(out.find("\"name\": \"stderr\",\n     \"text\": []"), std::string::npos);
  EXPECT_NE(out.find("\"output_type\": \"execute_result\",\n     \"execution_count\": 2,\n     \"metadata\": {},\n"
                     "     \"data\": {\n      \"text/plain\": [\n       \"42\"\n      ]\n     }"),
            std::string::npos) << out;
  EXPECT_NE(out.find("\"output_type\": \"error\",\n     \"ename\": \"E\",\n     \"evalue\": \"3\",\n     \"traceback\": [\n"
                     "      \"t1\\n\",\n      \"t2\"\n     ]"),
            std::string::npos) << out;
  // An image with attributes gives the metadata, under its own MIME type
  // (not the bundle's first image type); the bundle keeps its pairs
  // in order, a repeated MIME type once (the first block wins).
  const std::string base64 = velto_core::media::base64::encode_mime(velto_core::Bytes(60, 'x'));
  // The encoded text holds real line feeds, which JSON must escape. escape_string also adds the
  // surrounding quotes, so the expected text below splices the result in without any.
  std::string escaped;
  escape_string(base64, escaped);
  EXPECT_NE(out.find("\"output_type\": \"display_data\",\n     \"metadata\": {\n      \"image/png\": {\n       \"width\": 300\n      }\n     },\n"
                     "     \"data\": {\n      \"image/svg+xml\": [\n       \"<s/>\\n\",\n       \"z\"\n      ],\n"
                     "      \"image/png\": " + escaped + ",\n      \"text/plain\": [\n       \"a\"\n      ],\n"
                     "      \"text/html\": [\n       \"<i>\"\n      ]\n     }"),
            std::string::npos) << out;
  // Confirms that the sample really wraps: 76 characters come first, then the line feed at index
  // 76.
  EXPECT_EQ(base64.find('\n'), 76u);
  // An output division with no kind falls back to display_data with an empty bundle.
  EXPECT_NE(out.find("\"output_type\": \"display_data\",\n     \"metadata\": {},\n     \"data\": {}"), std::string::npos);

  // Inside a display_data output, an image absent from the bag fails the whole write, since a data
  // bundle needs the bytes. Quotes in the file name are escaped in the message.
  EXPECT_EQ(cells_of(cell(blocks(div({"output", "display_data"}, blocks(image_para("gone \"x\".png"))))), bag),
            "error: cannot represent this content in the target format: an image output references the file "
            "\"gone \\\"x\\\".png\", whose bytes are not available");
  // Here the bytes exist but the type is empty. The MIME type is the key of the bundle entry, so
  // there is nothing to file the data under.
  EXPECT_EQ(cells_of(cell(blocks(div({"output", "display_data"}, blocks(image_para("n.bin"))))), bag),
            "error: cannot represent this content in the target format: the image output \"n.bin\" carries no "
            "MIME type, so its data bundle cannot be rebuilt");
}

TEST(IpynbWriter, Attachments) {
  velto_core::media::MediaBag bag;
  // Inserted with "b.png" first and referenced in that order too, so the output order below shows
  // that attachments are sorted by name.
  bag.insert("b.png", "image/png", velto_core::Bytes{'h', 'i'});
  bag.insert("a.svg", "image/svg+xml", velto_core::Bytes{'<', 's', '/', '>'});
  ast::Inlines images;
  images.push_back(ast::Image{ast::Attr{}, {}, ast::Target{"b.png", ""}});
  images.push_back(ast::Image{ast::Attr{}, {}, ast::Target{"a.svg", ""}});
  images.push_back(ast::Image{ast::Attr{}, {}, ast::Target{"b.png", ""}});
  images.push_back(ast::Image{ast::Attr{}, {}, ast::Target{"elsewhere.png", ""}});
  // Images found in the bag get the "attachment:" prefix, and "b.png" is attached once although it
  // is used twice. "elsewhere.png" is not in the bag, so its address stays as written.
  std::string out = cells_of(blocks(ast::Para{images}), bag);
  EXPECT_NE(out.find("\"source\": [\n    \"![](attachment:b.png)![](attachment:a.svg)![](attachment:b.png)![](elsewhere.png)\"\n   ],\n"
                     "   \"attachments\": {\n    \"a.svg\": {\n     \"image/svg+xml\": [\n      \"<s/>\"\n     ]\n    },\n"
                     "    \"b.png\": {\n     \"image/png\": \"aGk=\\n\"\n    }\n   },\n   \"id\""),
            std::string::npos) << out;
  // Missing media in a Markdown cell is an ordinary image.
  EXPECT_EQ(cells_of(blocks(image_para("gone.png"))).find("attachments"), std::string::npos);
}

TEST(IpynbWriter, MarkdownExtensions) {
  ast::Inlines struck;
  ast::Inlines s;
  s.push_back(ast::Str{"s"});
  struck.push_back(ast::Strikeout{std::move(s)});
  ast::Document doc;
  doc.blocks.push_back(ast::Para{struck});
  // With an empty extension set the writer uses a fallback set, in which strikeout is on.
  auto fallback = write(doc);
  ASSERT_TRUE(fallback);
  EXPECT_NE(fallback->find("\"~~s~~\""), std::string::npos) << *fallback;
  // A set that is not empty replaces the fallback instead of adding to it. Smart alone therefore
  // turns strikeout off, and the text is no longer written between tildes.
  auto smart = write(doc, {}, velto_core::Extensions{velto_core::Extension::Smart});
  ASSERT_TRUE(smart);
  EXPECT_EQ(smart->find("~~s~~"), std::string::npos) << *smart;
}

TEST(IpynbWriter, NotebookMetadata) {
  ast::MetaMap kernelspec;
  kernelspec.entries.emplace("name", ast::MetaString{"python3"});
  ast::MetaMap jupyter;
  jupyter.entries.emplace("kernelspec", std::move(kernelspec));
  // The version keys must not reach the output metadata: the notebook declares 4 and 5 whatever
  // these say. The plain key "n" stays, and its value "3" remains a string, unlike an attribute
  // value on a cell.
  jupyter.entries.emplace("nbformat", ast::MetaString{"3"});
  jupyter.entries.emplace("nbformat_minor", ast::MetaString{"1"});
  jupyter.entries.emplace("n", ast::MetaString{"3"});
  // Blocks in metadata are flattened to plain text with a blank line between them. The rule
  // contributes empty text but keeps its separators, hence four line feeds between "p" and "q".
  ast::Blocks text = blocks(para("p"), ast::HorizontalRule{}, para("q"), code("c"));
  jupyter.entries.emplace("blocks", ast::MetaBlocks{text});
  ast::Document doc;
  doc.meta.emplace("jupyter", std::move(jupyter));
  doc.meta.emplace("title", ast::MetaString{"not written"});
  auto out = write(doc);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "{\n \"cells\": [],\n \"nbformat\": 4,\n \"nbformat_minor\": 5,\n \"metadata\": {\n"
                  "  \"blocks\": \"p\\n\\n\\n\\nq\\n\\nc\",\n  \"kernelspec\": {\n   \"name\": \"python3\"\n  },\n"
                  "  \"n\": \"3\"\n }\n}");
  // Metadata under "jupyter" that is not a map is ignored without an error.
  ast::Document other;
  other.meta.emplace("jupyter", ast::MetaString{"x"});
  EXPECT_EQ(*write(other), "{\n \"cells\": [],\n \"nbformat\": 4,\n \"nbformat_minor\": 5,\n \"metadata\": {}\n}");
}

// A million levels of "jupyter" metadata end in the budget error; a million
// nested blocks in a cell are written.
TEST(IpynbWriter, Deep) {
  constexpr int kDepth = 1'000'000;
  ast::MetaValue value = ast::MetaString{"bottom"};
  // Builds from the innermost value outwards and moves it at each step. Copying instead would
  // repeat the whole nested value on every turn.
  for (int i = 0; i < kDepth; ++i) {
    ast::MetaMap map;
    map.entries.emplace("k", std::move(value));
    value = std::move(map);
  }
  ast::MetaMap jupyter;
  jupyter.entries.emplace("deep", std::move(value));
  ast::Document doc;
  doc.meta.emplace("jupyter", std::move(jupyter));
  // Indentation grows by one space per level, so writing this in full would take about 5 x 10^11
  // spaces for the opening lines alone.
  auto out = write(std::move(doc));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), velto_core::Error::output_too_large());

  ast::Blocks inner = blocks(para("x"));
  for (int i = 0; i < kDepth; ++i) {
    ast::Blocks level;
    level.push_back(ast::Div{ast::Attr{}, std::move(inner)});
    inner = std::move(level);
  }
  ast::Document nested;
  nested.blocks.push_back(div({"cell", "markdown"}, std::move(inner)));
  auto written = write(std::move(nested));
  // Either result passes, the text or the budget error. What the test demands is that the call
  // returns at all, so recursion that exhausts the stack on deep input would show up here.
  if (!written) EXPECT_EQ(written.error(), velto_core::Error::output_too_large());
}

}  // namespace
}  // namespace velto_writers::ipynb
