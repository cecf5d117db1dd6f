// Times the Typst reader on hostile inputs at 1x, 10x and 100x size: a
// ratio well above 10 between steps shows super-linear growth.
//   sh bench/typst/run.sh [BASE]
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "velto-core/src/options.hpp"
#include "velto-readers/src/typst/typst.hpp"

namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string indented_items(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::string(i % 1000, ' ') + "- x\n";
  return out;
}

std::string mixed_markers(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(i * 7 % 3 == 0 ? '_' : '*');
  return out;
}

// "k0: 0, k1: 0, ..." with n distinct names.
std::string named_list(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i ? ", k" : "k") + std::to_string(i) + ": 0";
  return out;
}

struct Input {
  const char* name;
  std::string (*make)(std::size_t n);
};

// Counts are of the repeated unit at 1x.
const Input kInputs[] = {
    {"\"- \" on one line", [](std::size_t n) { return repeat("- ", n); }},
    {"items indented one more each", [](std::size_t n) { return indented_items(n / 100); }},
    {"mixed \"*\" and \"_\"", [](std::size_t n) { return mixed_markers(n); }},
    {"unmatched \"@a[\"", [](std::size_t n) { return repeat("@a[", n); }},
    {"quote and unmatched \"@a[\"", [](std::size_t n) { return repeat("\"@a[", n); }},
    {"unmatched \"<a\"", [](std::size_t n) { return repeat("<a", n); }},
    {"unclosed raw span", [](std::size_t n) { return "`" + repeat("x *y* ", n); }},
    {"unclosed block comment", [](std::size_t n) { return "/*" + repeat("x ", n); }},
    {"escaped \"$\" after a \"$\"", [](std::size_t n) { return repeat("$\\", n); }},
    {"labels closing a heading", [](std::size_t n) { return "= A" + repeat(" <a>", n); }},
    {"one long line", [](std::size_t n) { return repeat("word *s* _e_ ", n); }},
    {"dictionary of distinct keys", [](std::size_t n) { return "#let d = (" + named_list(n) + ")\n#d.k0"; }},
    {"call naming every parameter", [](std::size_t n) {
       return "#let f(" + named_list(n) + ") = 1\n#f(" + named_list(n) + ")";
     }},
    // Math.
    {"nested \"(\" in math", [](std::size_t n) { return "$" + repeat("(", n * 10) + "$"; }},
    {"chained \"^\" in math", [](std::size_t n) { return "$x" + repeat("^x", n) + "$"; }},
    {"chained \"/\" in math", [](std::size_t n) { return "$x" + repeat("/x", n) + "$"; }},
    {"dotted name in math", [](std::size_t n) { return "$alpha" + repeat(".a", n * 10) + "$"; }},
    {"unclosed quote in math", [](std::size_t n) { return "$\"" + repeat("x ", n * 10) + "$"; }},
    {"calls nested in math", [](std::size_t n) { return "$" + repeat("mat(x, ", n) + "$"; }},
    {"letters and operators in math", [](std::size_t n) { return "$" + repeat("a b \u00D7 ", n) + "$"; }},
};

// Code that runs away, after a paragraph of padding that sets the
// evaluation budget: each read fails, in time linear in the padding.
std::string padded(std::string_view code, std::size_t n) { return repeat("word ", n) + "\n\n" + std::string(code); }

const Input kRunaway[] = {
    {"nested loops", [](std::size_t n) {
       return padded("#let s = \"x\" * 1048576\n#for i in s { for j in s { } }", n);
     }},
    {"twice-recursive function", [](std::size_t n) { return padded("#let f(n) = f(n) + f(n)\n#f(1)", n); }},
    {"doubled repetition", [](std::size_t n) { return padded("#((\"x\" * 1048576) * 1048576)", n); }},
    {"eval in a loop", [](std::size_t n) {
       return padded("#let i = 0\n#while i < 1048576 { i += 1; eval(\"1 + 1\") }", n);
     }},
};

// A loop of 1,000,000 iterations that never touches a large binding beside
// it: the time stays the same as the binding grows (100 KB to 10 MB at the
// default count).  The padding gives the budget for the loop.
std::string loop_beside(std::size_t n) {
  return padded("#let big = (\"x\" * 10) * " + std::to_string(n) +
                    "\n#let i = 0\n#while i < 1000000 { i += 1 }\n#i",
                400000);
}

// Methods, patterns and show rules on the inputs that would run away: each
// read finishes (or fails with its "steps" error) in time linear in n, or
// n log n for "sorted".
std::string mixed_values(std::size_t n) {
  return "#let xs = range(0, " + std::to_string(n / 2) + ") + (1e400 - 1e400, \"20\", 2.5, \"x\", 100) * " +
         std::to_string(n / 10) + "\n";
}

const Input kMethods[] = {
    {"(a+)+$ on \"a\" * n + \"b\"", [](std::size_t n) {
       return "#let s = \"a\" * " + std::to_string(n) + " + \"b\"\n#s.contains(regex(\"(a+)+$\"))";
     }},
    {"windows(2) of range(n)", [](std::size_t n) {
       return "#range(0, " + std::to_string(n) + ").windows(2).len()";
     }},
    {"matches(regex(\"\")) on n bytes", [](std::size_t n) {
       return padded("#let s = \"a\" * " + std::to_string(n) + "\n#s.matches(regex(\"\")).len()", n);
     }},
    {"64 doubling show rules", [](std::size_t n) { return padded(repeat("#show \"a\": \"aa\"\n", 64) + "a", n); }},
    {"sorted of n mixed values", [](std::size_t n) { return padded(mixed_values(n) + "#xs.sorted().len()", n); }},
    {"dedup of n texts", [](std::size_t n) {
       return padded("#(range(0, " + std::to_string(n) + ").map(i => str(i / 2))).dedup().len()", n);
     }},
};

// Tables and grids, and the calc functions past the integer size cap.
std::string table_of(std::size_t cells, std::string_view cell) {
  std::string out = "#table(columns: 7";
  for (std::size_t i = 0; i < cells; ++i) {
    out += ", ";
    out += cell;
  }
  return out + ")";
}

const Input kBuiltins[] = {
    {"table: cells with spans", [](std::size_t n) { return table_of(n / 10, "table.cell(rowspan: 3, colspan: 2)[x]"); }},
    {"table: plain cells", [](std::size_t n) { return table_of(n / 10, "[x]"); }},
    {"calc.rem past the cap", [](std::size_t n) { return "#calc.rem(" + repeat("7", n) + ", 7)"; }},
    {"calc.gcd past the cap", [](std::size_t n) { return "#calc.gcd(" + repeat("7", n) + ", " + repeat("3", n) + ")"; }},
    {"calc.lcm past the cap", [](std::size_t n) { return "#calc.lcm(" + repeat("7", n) + ", " + repeat("3", n) + ")"; }},
    {"float binom, 4 calls per 1x", [](std::size_t n) {
       return "#for c in \"x\" * " + std::to_string(4 * n / 10000) + " { calc.binom(1e300, 1e299) }\n" + repeat("word ", 10 * n);
     }},
};

}  // namespace

namespace files {

// Data files and a chain of includes in a temporary directory, read with it
// as the base directory: the time should grow linearly with the files.
std::string numbered(std::size_t n, const char* before, const char* after) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += before + std::to_string(i) + after;
  return out;
}

struct DataFile {
  const char* name;
  const char* loader;
  const char* file;
  std::string (*make)(std::size_t n);
};

const DataFile kData[] = {
    {"json array of objects", "json", "d.json",
     [](std::size_t n) { return "[" + numbered(n, "{\"k\": [1, 2.5, \"s\"], \"i\": ", "},") + "null]"; }},
    {"toml table of keys", "toml", "d.toml", [](std::size_t n) { return numbered(n, "k", " = [1, {a = \"s\"}]\n"); }},
    {"yaml sequence", "yaml", "d.yaml", [](std::size_t n) { return numbered(n, "- k: ", "\n  v: [1, x]\n"); }},
    {"csv rows", "csv", "d.csv", [](std::size_t n) { return numbered(n, "a,\"b, c\",", "\n"); }},
    {"xml elements", "xml", "d.xml", [](std::size_t n) { return "<r>" + numbered(n, "<e a=\"1\">", "</e>") + "</r>"; }},
    {"read text", "read", "d.txt", [](std::size_t n) { return numbered(n, "line ", "\n"); }},
};

void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// 64 files, the i-th holding i + 1 parts of n/64 words and including the
// next (code and files share one nesting bound: 32 of them are read).
void include_chain(const std::filesystem::path& dir, std::size_t n) {
  for (std::size_t i = 0; i < 64; ++i) {
    std::string text = repeat("word ", (i + 1) * (n / 64 + 1)) + "\n";
    if (i < 63) text += "#include \"c" + std::to_string(i + 1) + ".typ\"\n";
    write(dir / ("c" + std::to_string(i) + ".typ"), text);
  }
}

}  // namespace files

enum class Outcome { reads, fails, either };

// Prints, for each input, the time of one read at 1x, 10x and 100x the base
// size; with `either`, a read that failed is marked "!".  False once a read
// ends otherwise than `expect` says.
bool time_rows(const velto_readers::typst::TypstReader& reader, std::span<const Input> rows,
               std::size_t base, Outcome expect) {
  for (const Input& in : rows) {
    std::printf("%-30s", in.name);
    for (std::size_t scale : {base, base * 10, base * 100}) {
      std::string text = in.make(scale);
      auto t0 = std::chrono::steady_clock::now();
      auto doc = reader.read(text, {});
      auto t1 = std::chrono::steady_clock::now();
      double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
      if (expect == Outcome::either) {
        std::printf(" %9.1f%s", ms, doc ? " " : "!");
        continue;
      }
      if (static_cast<bool>(doc) != (expect == Outcome::reads)) return false;
      std::printf(" %10.1f", ms);
    }
    std::printf("\n");
  }
  return true;
}

int main(int argc, char** argv) {
  std::size_t base = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  velto_readers::typst::TypstReader reader;
  std::printf("%-30s %10s %10s %10s\n", "input", "1x (ms)", "10x (ms)", "100x (ms)");
  if (!time_rows(reader, kInputs, base, Outcome::reads)) return 1;
  std::printf("\n%-30s %10s %10s %10s\n", "runaway code (to the error)", "1x (ms)", "10x (ms)", "100x (ms)");
  if (!time_rows(reader, kRunaway, base, Outcome::fails)) return 1;
  std::printf("%-30s %10s %10s %10s\n", "methods and show rules", "1x (ms)", "10x (ms)", "100x (ms)");
  time_rows(reader, kMethods, base, Outcome::either);
  std::printf("(\"!\": the read failed with its evaluation limit)\n");
  std::printf("\n%-30s %9zuB %9zuB %9zuB\n", "loop beside a bound string", base * 10, base * 100, base * 1000);
  std::printf("%-30s", "1,000,000 iterations (ms)");
  for (std::size_t scale : {base, base * 10, base * 100}) {
    std::string text = loop_beside(scale);
    auto t0 = std::chrono::steady_clock::now();
    auto doc = reader.read(text, {});
    auto t1 = std::chrono::steady_clock::now();
    if (!doc) return 1;
    std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::printf("\n");
  std::printf("\n%-30s %10s %10s %10s\n", "tables and calc", "1x (ms)", "10x (ms)", "100x (ms)");
  if (!time_rows(reader, kBuiltins, base, Outcome::reads)) return 1;
  std::printf("\n%-30s %10s %10s %10s\n", "data files (base directory)", "1x (ms)", "10x (ms)", "100x (ms)");
  std::string dir = (std::filesystem::temp_directory_path() / "velto-bench-typst-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  velto_core::ReaderOptions in_dir;
  in_dir.base_dir = dir;
  for (const files::DataFile& data : files::kData) {
    std::printf("%-30s", data.name);
    for (std::size_t scale : {base, base * 10, base * 100}) {
      files::write(std::filesystem::path(dir) / data.file, data.make(scale));
      std::string text = std::string("#type(") + data.loader + "(\"" + data.file + "\"))";
      auto t0 = std::chrono::steady_clock::now();
      auto doc = reader.read(text, in_dir);
      auto t1 = std::chrono::steady_clock::now();
      if (!doc) return 1;
      std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("\n");
  }
  std::printf("%-30s", "64 nested includes, growing");
  for (std::size_t scale : {base, base * 10, base * 100}) {
    files::include_chain(dir, scale);
    auto t0 = std::chrono::steady_clock::now();
    auto doc = reader.read("#include \"c0.typ\"", in_dir);
    auto t1 = std::chrono::steady_clock::now();
    if (!doc) return 1;
    std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::printf("\n");
  std::filesystem::remove_all(dir);
  return 0;
}
