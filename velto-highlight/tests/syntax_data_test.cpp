// Checks of the shipped syntax definitions as they stand in the source tree:
// each parses, loses no rule, compiles every expression, resolves every
// context, list and attribute it names, and agrees with its registry row.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "velto-highlight/src/highlighter/highlighter.hpp"
#include "velto-highlight/src/parse.hpp"
#include "velto-highlight/src/registry.hpp"
#include "velto-highlight/src/token.hpp"
#include "velto-highlight/tests/defs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velto_highlight::grammar;

// `VELTO_SOURCE_DIR` has to be defined by the build. The path leads to the source tree, so these
// tests see edits to a definition before it is packed again.
const fs::path& syntax_dir() {
  static const fs::path dir = fs::path(VELTO_SOURCE_DIR) / "velto-highlight/data/syntax";
  return dir;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened yields an empty
// string rather than an error, so callers notice it only through what they do with the text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The registry rows these files serve: name, extensions, priority, hidden.
struct Row {
  // A view is enough because the table in `rows()` is static and its names are string literals.
  std::string_view name;
  std::vector<std::string> extensions;
  std::int64_t priority;
  bool hidden;
};

// Written out by hand, not derived from `shipped_definitions()`, so a change made to a definition
// and its packed row together still has to be repeated here. Adding, renaming or removing a
// definition means editing this table.
const std::vector<Row>& rows() {
  static const std::vector<Row> table{
      {"Alerts", {}, 0, true},
      {"ChangeLog", {"ChangeLog"}, 0, false},
      {"CoffeeScript", {"Cakefile", "*.coffee", "*.coco", "*.cson"}, 0, false},
      {"Comments", {}, 0, true},
      {"Common Lisp", {"*.lisp", "*.cl", "*.lsp", "*.el"}, 0, false},
      {"Dart", {"*.dart"}, 1, false},
      {"Default", {"*.txt"}, 0, true},
      {"Dockerfile", {"Dockerfile", "Containerfile"}, 0, false},
      {"Doxygen", {"*.dox", "*.doxygen"}, 9, false},
      {"Elm", {"*.elm"}, 0, false},
      {"Email", {"*.eml", "*.email", "*.emlx", "*.mbox", "*.mbx"}, 0, false},
      {"Fortran (Fixed Format)", {"*.f", "*.F", "*.for", "*.FOR", "*.fpp", "*.FPP"}, 9, false},
      {"Fortran (Free Format)",
       {"*.f90", "*.F90", "*.f95", "*.F95", "*.f03", "*.F03", "*.f08", "*.F08"}, 10, false},
      {"Gleam", {"*.gleam"}, 1, false},
      {"GPRBuild", {"*.gpr"}, 0, false},
      {"GraphQL", {"*.graphql"}, 0, false},
      {"Haxe", {"*.hx", "*.Hx", "*.hX", "*.HX"}, 0, false},
      {"JavaScript React (JSX)", {"*.jsx"}, 9, false},
      {"Julia", {"*.jl"}, 5, false},
      {"LLVM", {"*.ll"}, 0, false},
      {"GNU M4", {"*.m4"}, 0, false},
      {"Markdown", {"*.md", "*.mmd", "*.markdown", "*.md.html"}, 15, false},
      {"MIPS Assembler", {"*.s"}, -1, false},
      {"Modelines", {}, 6, true},
      {"Modula-2", {"*.mod", "*.def"}, 5, false},
      {"Mustache/Handlebars (HTML)",
       {"*.mustache", "*.handlebars", "*.hbs", "*.ractive", "*.hogan", "*.hulk", "*.html.mst",
        "*.html.mu", "*.html.rac"},
       1, false},
      {"Nim", {"*.nim", "*.nims", "*.nimble"}, 0, false},
      {"Nix", {"*.nix"}, 1, false},
      {"Odin", {"*.odin"}, 1, false},
      {"Org Mode", {"*.org"}, 15, false},
      {"PowerShell", {"*.ps1", "*.psm1", "*.psd1"}, 0, false},
      {"PureScript", {"*.purs"}, 0, false},
      {"QML", {"*.qml", "*.qmltypes"}, 0, false},
      {"Racket", {"*.rkt", "*.scrbl"}, 9, false},
      {"Raku",
       {"*.raku", "*.rakumod", "*.rakudoc", "*.rakutest", "*.pl6", "*.PL6", "*.p6", "*.pm6",
        "*.pod6"},
       6, false},
      {"Rust", {"*.rs"}, 15, false},
      {"SASS", {"*.sass"}, 5, false},
      {"Scheme", {"*.scm", "*.ss", "*.scheme", "*.guile", "*.chicken", "*.meta"}, 9, false},
      {"SML", {"*.sml", "*.ml"}, 0, false},
      {"SPDX-Comments", {}, 0, true},
      {"Stan", {"*.stan", "*.stanfunctions"}, 0, false},
      {"Swift", {"*.swift"}, 0, false},
      {"Tcl/Tk", {"*.tcl", "*.tk"}, 0, false},
      {"Terraform", {"*.tf", "*.tfvars"}, 1, false},
      {"TypeScript", {"*.ts", "*.mts", "*.cts"}, 9, false},
      {"Typst", {"*.typ"}, 1, false},
      {"Zig", {"*.zig"}, 1, false},
      {"Zsh", {"*.sh", "*.zsh", ".zshrc", ".zprofile", ".zlogin", ".zlogout", ".profile"}, 0, false},
  };
  return table;
}

// The stem of a definition's sample program: lower case, every other
// character a '-'.
std::string sample_stem(std::string_view name) {
  std::string out;
  // "Tcl/Tk" becomes "tcl-tk" and "Fortran (Free Format)" becomes "fortran--free-format-": each
  // other character gives its own dash, with no merging or trimming. The loop variable is unsigned
  // because `isalnum` is undefined for negative values.
  for (unsigned char c : name) {
    out += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
  }
  return out;
}

// The file name of a definition: its short name, as the registry packs it.
std::string file_name(std::string_view name) {
  for (const auto& row : velto_highlight::registry::shipped_definitions())
    if (row.name == name) return row.short_name + ".xml";
  // Reached when the shipped table lacks the name. The invented file name then shows up as a
  // mismatch in the file set test, unless a file of that name exists.
  return std::string(name) + ".xml";
}

// Files with another ending are ignored. Directory order is unspecified, so sorting keeps the
// order of failures stable between runs.
std::vector<fs::path> definition_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(syntax_dir())) {
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Counts the elements written inside `<contexts>` other than the contexts
// themselves: every one of them must become a rule.
std::size_t rule_elements(std::string_view text) {
  // Scans the raw text instead of using the parser, so the count is independent of what the parser
  // kept. Both tags are looked up literally; if either is absent the result is 0.
  auto begin = text.find("<contexts>");
  auto end = text.find("</contexts>");
  if (begin == std::string_view::npos || end == std::string_view::npos) return 0;
  std::size_t count = 0;
  // `npos` is the largest possible value, so `pos < end` also ends the loop when no further `<` is
  // found.
  for (auto pos = text.find('<', begin + 1); pos < end; pos = text.find('<', pos + 1)) {
    std::string_view rest = text.substr(pos + 1);
    // A letter must follow `<`, which passes over closing tags and the start of comments. For
    // `<context name="x"><DetectChar/></context>` the count is 1.
    if (rest.empty() || !std::isalpha(static_cast<unsigned char>(rest[0]))) continue;
    // Skips the `context` tag alone; a longer element name that begins with the same letters still
    // counts. Index 7 is in range because `</contexts>` lies further on in the text.
    if (rest.starts_with("context") && !std::isalnum(static_cast<unsigned char>(rest[7]))) continue;
    ++count;
  }
  return count;
}

// Nested rules count as well, as they do in `rule_elements`: one rule with two children gives 3.
std::size_t count_rules(const std::vector<Rule>& rules) {
  std::size_t n = rules.size();
  for (const auto& r : rules) n += count_rules(r.children);
  return n;
}

// Compiles a pattern the way the matcher does: flags first, then anchored.
std::string compile_error(const matcher::RegExpr& re) {
  std::string source;
  if (re.insensitive) source += "(?i)";
  if (re.minimal) source += "(?U)";
  // The group makes the anchor cover every alternative. Without it `a|b` would become `\Aa|b`,
  // where `b` is free to match anywhere.
  source += "\\A(?:" + re.pattern + ")";
  int code = 0;
  PCRE2_SIZE offset = 0;
  // `PCRE2_UTF` makes the library read the pattern as UTF-8, so malformed bytes are reported as an
  // error too. The result is null on failure and otherwise has to be freed.
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                       PCRE2_UTF, &code, &offset, nullptr);
  if (compiled) {
    pcre2_code_free(compiled);
    // An empty string stands for success, which lets the caller compare with "" and have the PCRE2
    // message printed when it differs.
    return {};
  }
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

std::set<std::string> shipped_names() {
  std::set<std::string> names;
  for (const auto& row : rows()) names.insert(std::string(row.name));
  return names;
}

// Checks that the names used in one grammar lead somewhere. `contexts` must hold the name of each
// context before the first call, because local targets are looked up there. The grammar is held by
// reference and has to outlive the checker.
struct Checker {
  const Grammar& g;
  std::string where;
  std::set<std::string> contexts;
  // Left out of the braces where the checker is built, so this default fills it.
  std::set<std::string> names = shipped_names();

  // A local target must be a context of the same definition. For an external one just the language
  // is checked against the table, not the context it may name there.
  void target(const ContextTarget& t, const std::string& what) {
    if (auto* local = std::get_if<ContextTarget::Local>(&t.value)) {
      EXPECT_TRUE(contexts.contains(local->name)) << where << ": " << what << " " << local->name;
    } else {
      auto& ext = std::get<ContextTarget::External>(t.value);
      EXPECT_TRUE(names.contains(ext.language)) << where << ": " << what << " ##" << ext.language;
    }
  }
  // A switch without a target names nothing, so there is nothing to look up.
  void change(const ContextSwitch& s, const std::string& what) {
    if (s.target) target(*s.target, what);
  }
  // Walks the rules and, through the call at the end, their children. The context name is passed
  // down unchanged, so a failure in a nested rule reports the context around it.
  void rules(const std::vector<Rule>& list, const std::string& ctx) {
    for (const auto& r : list) {
      std::string here = "context " + ctx;
      change(r.context, here + " rule switch");
      if (r.attribute) {
        EXPECT_TRUE(g.item_data.contains(*r.attribute))
            << where << ": " << here << " attribute " << *r.attribute;
      }
      if (auto* re = std::get_if<matcher::RegExpr>(&r.matcher)) {
        // Dynamic rules skip the trial compile but still need a pattern that is not empty.
        if (!r.dynamic) {
          EXPECT_EQ(compile_error(*re), "") << where << ": " << here << " /" << re->pattern << "/";
        }
        EXPECT_FALSE(re->pattern.empty()) << where << ": " << here;
      }
      if (auto* kw = std::get_if<matcher::Keyword>(&r.matcher)) {
        EXPECT_TRUE(g.lists.contains(kw->list)) << where << ": " << here << " list " << kw->list;
      }
      if (auto* inc = std::get_if<matcher::IncludeRules>(&r.matcher)) {
        target(inc->target, here + " include");
      }
      rules(r.children, ctx);
    }
  }
};

// Comparing whole sets catches both a row without a file and an XML file without a row.
TEST(SyntaxData, EveryRowHasItsFileAndNoOtherFileExists) {
  std::set<std::string> expected;
  for (const auto& row : rows()) expected.insert(file_name(row.name));
  std::set<std::string> present;
  for (const auto& f : definition_files()) present.insert(f.filename().string());
  EXPECT_EQ(present, expected);
}

TEST(SyntaxData, LanguageElementAgreesWithRow) {
  for (const auto& row : rows()) {
    auto path = syntax_dir() / file_name(row.name);
    auto g = velto_highlight::parse::parse_grammar(read_file(path));
    // The checks below read through `g`, so the test ends at the first definition that does not
    // parse.
    ASSERT_TRUE(g.has_value()) << path << ": " << g.error().message;
    EXPECT_EQ(g->name, row.name) << path;
    EXPECT_EQ(g->extensions, row.extensions) << path;
    EXPECT_EQ(g->priority, row.priority) << path;
    EXPECT_EQ(g->hidden, row.hidden) << path;
  }
}

TEST(SyntaxData, DefinitionsAreWholeAndConsistent) {
  for (const auto& path : definition_files()) {
    std::string text = read_file(path);
    auto g = velto_highlight::parse::parse_grammar(text);
    ASSERT_TRUE(g.has_value()) << path << ": " << g.error().message;
    std::string where = path.filename().string();
    ASSERT_FALSE(g->contexts.empty()) << where;

    std::size_t built = 0;
    // The context set starts out empty and is filled by the next loop.
    Checker check{*g, where, {}};
    // This pass must finish before the targets are checked, since a context may switch to one that
    // is declared further down. `insert` reports false for a name already present, which exposes
    // duplicates.
    for (const auto& c : g->contexts) {
      EXPECT_TRUE(check.contexts.insert(c.name).second) << where << ": context " << c.name << " twice";
      built += count_rules(c.rules);
    }
    // A parser that skips an element it does not know would leave `built` smaller than the count
    // taken from the text.
    EXPECT_EQ(built, rule_elements(text)) << where << ": a rule element was dropped";

    for (const auto& c : g->contexts) {
      EXPECT_TRUE(g->item_data.contains(c.attribute)) << where << ": context " << c.name;
      check.change(c.line_end_context, "lineEnd of " + c.name);
      check.change(c.line_begin_context, "lineBegin of " + c.name);
      check.change(c.fallthrough_context, "fallthrough of " + c.name);
      // Unlike the three switches above, this one is optional as a whole, so it is tested before
      // it is read.
      if (c.line_empty_context) check.change(*c.line_empty_context, "lineEmpty of " + c.name);
      check.rules(c.rules, c.name);
    }
    for (const auto& inc : g->keyword_includes) {
      // `g->lists` belongs to this definition, so an include that names another language cannot be
      // looked up here.
      if (inc.language == g->name) {
        EXPECT_TRUE(g->lists.contains(inc.target)) << where << ": include " << inc.target;
      }
    }
  }
}

// The sample programs under tests/samples, highlighted through a registry
// over the definition files as they stand in the source tree.
namespace samples {

using velto_highlight::highlighter::Highlighter;
using velto_highlight::highlighter::Line;
using velto_highlight::registry::Registry;
using velto_highlight::registry::ShippedDefinition;

const fs::path& dir() {
  static const fs::path d = fs::path(VELTO_SOURCE_DIR) / "velto-highlight/tests/samples";
  return d;
}

Registry source_registry() {
  std::vector<ShippedDefinition> defs;
  for (const auto& row : rows()) {
    std::string text = read_file(syntax_dir() / file_name(row.name));
    // The short name stays empty, so the samples are looked up by the full name that
    // `row_for_sample` returns. The text is packed first because the registry expects packed data
    // in its rows.
    defs.push_back({std::string(row.name), "", row.extensions, test_defs::pack(text), row.priority,
                    row.hidden});
  }
  return Registry(std::move(defs));
}

// One expectation: somewhere in the sample a token has this text and kind.
struct Expected {
  std::string kind;
  std::string text;
};

// expected.tsv: sample file, kind name, token text (tab-separated).
std::map<std::string, std::vector<Expected>> expectations() {
  // Keyed by the sample's file name including its ending, the form in which the sample test looks
  // it up.
  std::map<std::string, std::vector<Expected>> out;
  std::istringstream in(read_file(dir() / "expected.tsv"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    auto tab1 = line.find('\t');
    // If there is no first tab, `tab1 + 1` wraps to 0 and this search finds nothing either; the
    // check below then reports the line. For "a.zig", "Keyword" and "const" the tabs are at 5 and
    // 13, so the kind is the 7 characters from 6. Whatever follows the second tab is the token
    // text, further tabs included.
    auto tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) {
      ADD_FAILURE() << "malformed expectation: " << line;
      continue;
    }
    out[line.substr(0, tab1)].push_back(
        {line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
  }
  return out;
}

// Inverts `sample_stem`: a sample belongs to the row whose stem equals its file name without the
// last ending. No match gives an empty string, which the sample test rejects.
std::string row_for_sample(const fs::path& sample) {
  for (const auto& row : rows()) {
    if (sample_stem(row.name) == sample.stem().string()) return std::string(row.name);
  }
  return {};
}

// A final line break does not start another line: "a\nb\n" gives two lines. The highlighter has to
// count the same way for the size comparison to hold.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SyntaxSamples, MainConstructsGetTheirKinds) {
  Highlighter h(source_registry());
  auto expected = expectations();
  // Collects the samples that were visited, so that expectations left without a sample can be
  // found at the end.
  std::set<std::string> seen;
  for (const auto& entry : fs::directory_iterator(dir())) {
    const auto& path = entry.path();
    if (path.filename() == "expected.tsv") continue;
    std::string file = path.filename().string();
    std::string language = row_for_sample(path);
    ASSERT_FALSE(language.empty()) << file << " names no definition";
    std::string code = read_file(path);
    auto lines = h.highlight(language, code);
    ASSERT_TRUE(lines.has_value()) << file;

    // The tokens give each line back and never hold a line break.
    auto source = split_lines(code);
    // The loop below indexes both lists with the same `i`, so unequal sizes must stop the test.
    ASSERT_EQ(lines->size(), source.size()) << file;
    std::vector<std::pair<std::string, std::string>> tokens;
    for (std::size_t i = 0; i < source.size(); ++i) {
      std::string joined;
      for (const auto& t : (*lines)[i]) {
        joined += t.text;
        tokens.emplace_back(std::string(velto_highlight::token::kind_name(t.kind)), t.text);
      }
      EXPECT_EQ(joined, source[i]) << file << " line " << i + 1;
    }

    auto it = expected.find(file);
    ASSERT_NE(it, expected.end()) << file << " has no expectations";
    seen.insert(file);
    for (const auto& e : it->second) {
      // Any token of the file will do: neither its line nor how often it occurs is checked.
      bool found = std::ranges::any_of(
          tokens, [&](const auto& t) { return t.first == e.kind && t.second == e.text; });
      std::string dump;
      for (const auto& [kind, text] : tokens) dump += "  " + kind + " [" + text + "]\n";
      EXPECT_TRUE(found) << file << ": no " << e.kind << " token [" << e.text << "]\n" << dump;
    }
  }
  for (const auto& [file, list] : expected) {
    EXPECT_TRUE(seen.contains(file)) << "expectations for a missing sample " << file;
  }
}

// A sample followed by itself highlights the same both times: every context
// a construct opens is closed again, so nothing leaks into the code after it.
// Markdown is left out: its first line alone may open front matter.
TEST(SyntaxSamples, ContextsCloseAfterEachConstruct) {
  Highlighter h(source_registry());
  for (const auto& entry : fs::directory_iterator(dir())) {
    const auto& path = entry.path();
    if (path.filename() == "expected.tsv" || path.extension() == ".md") continue;
    std::string code = read_file(path);
    auto once = h.highlight(row_for_sample(path), code);
    // Each sample has to end in a line break. Without one, the last line of the first copy joins
    // the first line of the second, and a 10-line sample gives 19 lines instead of the 20 asserted
    // below.
    auto twice = h.highlight(row_for_sample(path), code + code);
    ASSERT_TRUE(once && twice) << path;
    ASSERT_EQ(twice->size(), 2 * once->size()) << path;
    for (std::size_t i = 0; i < once->size(); ++i) {
      const Line& first = (*once)[i];
      // Line `i` of the second copy lies `once->size()` lines further on. A context left open at
      // the end of the first copy would change the tokens here.
      const Line& second = (*twice)[once->size() + i];
      // Equal token counts are required before the inner loop may index both lines with `k`.
      ASSERT_EQ(first.size(), second.size()) << path.filename() << " line " << i + 1;
      for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_TRUE(first[k].text == second[k].text && first[k].kind == second[k].kind)
            << path.filename() << " line " << i + 1 << " token " << k;
      }
    }
  }
}

}  // namespace samples

}  // namespace
