// The MathML reader against the TeX side: the MathML that to_mathml writes
// for the formula corpus reads back to TeX that the project's TeX parser
// accepts, and every result (of the corpus and of the reader's own case
// tables) compiles in one LaTeX document with lualatex.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "velto-core/tests/support/oracle.hpp"
#include "velto-readers/src/mathml/xml_tree.hpp"
#include "velto-readers/tests/mathml/cases.hpp"
#include "velto-writers/src/math/mathml/mathml.hpp"
#include "velto-writers/src/math/parse/parse.hpp"
#include "velto-writers/tests/math/corpus.hpp"

namespace {

namespace xml = velto_readers::xml;
namespace cases = velto_readers::mathml::tests;

// Empty when the parsed tree has no math element; otherwise the TeX for the first one found.
std::optional<std::string> read_back(std::string_view mathml) {
  xml::Element root = xml::parse_tolerant(velto_core::as_bytes(mathml), 3072);
  const xml::Element* math = root.descendant("math");
  if (!math) return std::nullopt;
  return velto_readers::mathml::to_tex(*math);
}

struct Formula {
  std::string origin;  // names the formula in a failure
  std::string tex;
};

// Gathers each corpus formula in inline and display form, since the two may give different MathML.
// Formulas that cannot be written or read are skipped here; for the inline form the test below
// reports them.
std::vector<Formula> corpus_read_back() {
  std::vector<Formula> out;
  for (const std::string& tex : velto_writers::math::tests::corpus()) {
    for (bool display : {false, true}) {
      auto mathml = velto_writers::math::mathml::to_mathml(tex, display);
      if (!mathml) continue;
      if (auto back = read_back(*mathml)) out.push_back({"corpus formula " + tex, *back});
    }
  }
  return out;
}

TEST(MathmlReaderRoundTrip, CorpusReadsBackToParsableTex) {
  std::vector<std::string> formulas = velto_writers::math::tests::corpus();
  // Guards against a corpus that came back nearly empty, which would let the loop pass without
  // testing much.
  ASSERT_GT(formulas.size(), 100u);
  for (const std::string& tex : formulas) {
    auto mathml = velto_writers::math::mathml::to_mathml(tex, false);
    ASSERT_TRUE(mathml) << tex;
    auto back = read_back(*mathml);
    ASSERT_TRUE(back) << tex;
    // Only asks that the parser accepts the TeX; it need not be spelled like the original formula.
    EXPECT_TRUE(velto_writers::math::parse::parse(*back)) << tex << "\n  read back as " << *back;
  }
}

TEST(MathmlReaderRoundTrip, EveryResultCompilesWithLualatex) {
  if (std::system("command -v lualatex >/dev/null 2>&1") != 0) GTEST_SKIP() << "lualatex missing";
  std::vector<Formula> formulas;
  // The tables are arrays of different lengths, so spans give them one common type to loop over.
  for (std::span<const cases::Case> table :
       {std::span<const cases::Case>(cases::kRowCases), std::span<const cases::Case>(cases::kTokenCases),
        std::span<const cases::Case>(cases::kSpaceCases), std::span<const cases::Case>(cases::kLayoutCases),
        std::span<const cases::Case>(cases::kFenceCases), std::span<const cases::Case>(cases::kFencedCases),
        std::span<const cases::Case>(cases::kTableCases), std::span<const cases::Case>(cases::kScriptCases)}) {
    for (const cases::Case& c : table) {
      // Only cases marked as compiling go in, because one document holds them all.
      if (c.compiles) formulas.push_back({"case " + std::string(c.mathml), std::string(c.tex)});
    }
  }
  for (Formula& f : corpus_read_back()) formulas.push_back(std::move(f));

  // One formula per paragraph; the line each starts on names it in an error.
  std::string doc =
      "\\documentclass{article}\n\\usepackage{amsmath}\n\\usepackage{amssymb}\n"
      "\\usepackage{mathtools}\n\\usepackage{cancel}\n\\begin{document}\n";
  std::size_t line = 7;
  std::vector<std::pair<std::size_t, std::size_t>> starts;  // (first line, formula)
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    starts.emplace_back(line, i);
    std::string text = "\\(" + formulas[i].tex + "\\)\n\n";
    for (char c : text) line += c == '\n';
    doc += text;
  }
  doc += "\\end{document}\n";

  velto_test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  velto_test::write_file(dir / "formulas.tex", doc);
  // Nonstop mode carries on past errors so that one run can report many formulas. The semicolon
  // before cat prints the log even when lualatex exits with a failure, and run.output is therefore
  // the log.
  velto_test::Run run = velto_test::run("cd " + velto_test::shell_quoted(dir.path().string()) +
                                        " && lualatex -interaction=nonstopmode -halt-on-error=false "
                                        "formulas.tex >/dev/null 2>&1; cat formulas.log");
  // Every error is followed by the line TeX stopped on ("l.123").
  std::set<std::size_t> failed;
  std::regex at_line(R"(\nl\.(\d+) )");
  std::size_t errors = 0;
  // Each log line starting with "! " is one error; moving pos on by one finds the next.
  for (std::size_t pos = 0; (pos = run.output.find("\n! ", pos)) != std::string::npos; ++pos) {
    ++errors;
    std::smatch m;
    // The match keeps iterators into the searched string, so this needs a named variable that
    // outlives it.
    std::string rest = run.output.substr(pos, 4000);
    if (std::regex_search(rest, m, at_line)) {
      std::size_t l = std::stoul(m[1]);
      for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (it->first <= l) {
          failed.insert(it->second);
          break;
        }
      }
    }
  }
  // The set names a formula once, however many errors it caused.
  for (std::size_t i : failed) ADD_FAILURE() << formulas[i].origin << "\n  as TeX: " << formulas[i].tex;
  // Also catches errors that no formula could be blamed for, such as one in the preamble.
  EXPECT_EQ(errors, 0u) << run.output.substr(0, 3000);
  // TeX logs this when it has produced a file, so a run that ended without output fails too.
  EXPECT_NE(run.output.find("Output written"), std::string::npos) << run.output.substr(0, 3000);
}

}  // namespace
