// Include, import and the data loaders: the files a document names, read
// only inside the reading's root and within its bounds.
#include <algorithm>
#include <limits>
#include <system_error>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/files.hpp"
#include "velto-readers/src/typst/code/data.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace fs = std::filesystem;

namespace {

// What the evaluation and copy budgets gain per code point of a file read,
// as they do per code point of the input.
constexpr std::uint64_t kPerCodePoint = 64;

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

enum class ListKind { None, Wildcard, Pairs };

// The name a module's binding is imported under, if it is imported.
std::optional<std::string> adopted_name(ListKind kind, const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const std::string& name, const std::string& module) {
  if (kind == ListKind::None) return module + "." + name;
  if (kind == ListKind::Wildcard) return name;
  for (const auto& [imported, local] : pairs) {
    if (imported.empty()) return local + "." + name;
    if (imported == name) return local;
  }
  return std::nullopt;
}

bool inside(const fs::path& root, const fs::path& path) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

std::uint64_t code_points(std::string_view text) {
  std::uint64_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::optional<fs::path> Parser::confine_path(std::string_view path, bool existing) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code error;
  if (!file_root) {
    // `base_dir` is still the reading's own here: only a file read changes it.
    fs::path base = base_dir ? fs::path(*base_dir) : fs::current_path(error);
    std::optional<fs::path> root;
    if (!error) {
      fs::path canonical = fs::canonical(base, error);
      if (!error) root = std::move(canonical);
    }
    file_root = std::move(root);
  }
  if (!*file_root) return std::nullopt;
  // An absolute path replaces the base.
  fs::path joined = fs::absolute(base_dir ? fs::path(*base_dir) / fs::path(path) : fs::path(path), error);
  if (error) return std::nullopt;
  fs::path resolved = existing ? fs::canonical(joined, error) : fs::weakly_canonical(joined, error).lexically_normal();
  if (error || !inside(**file_root, resolved)) return std::nullopt;
  return resolved;
}

std::optional<std::string> Parser::read_file(const fs::path& file) {
  if (failure) return std::nullopt;
  // Never blocks (a FIFO without a writer) and never follows a link put in
  // place since the path was resolved.
  auto read = velto_core::files::read_regular(file, file_bytes_left, velto_core::files::Links::no_follow);
  if (!read && read.error() != velto_core::files::Refusal::TooLarge) return std::nullopt;
  if (files_left == 0) {
    fail_evaluation("files");
    return std::nullopt;
  }
  --files_left;
  if (!read) {
    fail_evaluation("file bytes");
    return std::nullopt;
  }
  std::string text = std::move(*read);
  file_bytes_left -= text.size();
  if (!velto_ast::unicode::is_valid_utf8(text)) return std::nullopt;
  // A file read is input: it widens the evaluation budget and the copy
  // budget as the document's own text does, so its data can be bound and
  // used (a copy budget once spent stays spent).
  const std::uint64_t gained = code_points(text) * kPerCodePoint;
  steps_left = saturating_sum(steps_left, gained);
  if (copy_budget > 0) copy_budget = saturating_sum(copy_budget, gained);
  return text;
}

std::optional<Parser::Loaded> Parser::open_source(std::string_view path) {
  if (path.empty() || failure) return std::nullopt;
  if (depth > kMaxDepth) {
    fail_evaluation("include nesting of 64 files");
    return std::nullopt;
  }
  auto file = confine_path(path, true);
  if (!file) return std::nullopt;
  // A file being evaluated further out is not read again, however it is
  // spelled.
  std::string key = file->string();
  if (included.contains(key)) return std::nullopt;
  auto text = read_file(*file);
  if (!text) return std::nullopt;
  std::u32string added = normalize(*text);
  if (!charge(added.size())) return std::nullopt;
  Loaded out;
  out.path = std::move(key);
  fs::path folder = (base_dir ? fs::path(*base_dir) / fs::path(path) : fs::path(path)).parent_path();
  if (!folder.empty()) out.folder = folder.string();
  out.start = chars.size();
  chars += added;
  out.stop = chars.size();
  included.insert(out.path);
  return out;
}

ast::Blocks Parser::file_blocks(const Loaded& file) {
  std::size_t saved_pos = pos;
  std::size_t saved_end = end;
  bool saved_mode = line_mode;
  std::optional<std::string> saved_base = std::move(base_dir);
  std::optional<ExprCache> saved_cache = std::move(expr_cache);
  expr_cache.reset();
  base_dir = file.folder;
  pos = file.start;
  end = file.stop;
  line_mode = false;
  // The file's text nests one level inside its includer: the level the
  // include expression itself took.
  ast::Blocks out = blocks(0);
  expr_cache = std::move(saved_cache);
  base_dir = std::move(saved_base);
  line_mode = saved_mode;
  pos = saved_pos;
  end = saved_end;
  included.erase(file.path);
  return out;
}

Value Parser::include_statement() {
  skip_spaces();
  Value target = method_chain(primary_expression(), std::nullopt);
  auto file = open_source(target.as_text());
  if (!file) return Value::None{};
  ast::Blocks out = file_blocks(*file);
  if (file->stop > file->start && chars[file->stop - 1] == U'\n') include_end = pos;
  return Value::Blocks{std::move(out)};
}

std::vector<std::pair<std::string, std::string>> Parser::import_names() {
  std::vector<std::pair<std::string, std::string>> out;
  while (!failure) {
    skip_spaces();
    std::string name = read_path();
    if (name.empty()) break;
    skip_spaces();
    std::string local = name;
    if (at(pos) == U'a' && at(pos + 1) == U's' && markup::is_space_or_tab(at(pos + 2))) {
      pos += 2;
      skip_spaces();
      local = read_path();
    }
    out.emplace_back(std::move(name), std::move(local));
    skip_spaces();
    if (at(pos) != U',') break;
    ++pos;
  }
  return out;
}

Value Parser::import_statement() {
  skip_spaces();
  Value source = method_chain(primary_expression(), std::nullopt);
  skip_spaces();
  ListKind kind = ListKind::None;
  std::vector<std::pair<std::string, std::string>> pairs;
  if (at(pos) == U':') {
    ++pos;
    skip_spaces();
    if (at(pos) == U'*') {
      ++pos;
      kind = ListKind::Wildcard;
    } else {
      kind = ListKind::Pairs;
      pairs = import_names();
    }
  } else if (at(pos) == U'a' && at(pos + 1) == U's' && markup::is_space_or_tab(at(pos + 2))) {
    pos += 2;
    skip_spaces();
    kind = ListKind::Pairs;
    pairs.emplace_back(std::string(), read_path());
  }
  if (const auto* file_name = source.get_if<Value::Str>()) {
    auto file = open_source(file_name->text);
    if (!file) return Value::None{};
    // The file is evaluated in a scope of its own: the importing scope's
    // bindings, functions and open blocks and loops are set aside.
    auto outer_bindings = std::move(bindings);
    auto outer_functions = std::move(functions);
    auto outer_lets = std::move(block_lets);
    auto outer_scopes = std::move(scopes);
    auto outer_watches = std::move(watches);
    bindings.clear();
    functions.clear();
    block_lets.clear();
    scopes.clear();
    watches.clear();
    file_blocks(*file);
    auto module_bindings = std::move(bindings);
    auto module_functions = std::move(functions);
    bindings = std::move(outer_bindings);
    functions = std::move(outer_functions);
    block_lets = std::move(outer_lets);
    scopes = std::move(outer_scopes);
    watches = std::move(outer_watches);
    std::string module = fs::path(file_name->text).stem().string();
    for (auto& [name, value] : module_bindings) {
      if (auto local = adopted_name(kind, pairs, name, module)) write_binding(*local, std::move(value));
    }
    for (auto& [name, function] : module_functions) {
      if (auto local = adopted_name(kind, pairs, name, module)) functions.insert_or_assign(*local, std::move(function));
    }
    return Value::None{};
  }
  std::string module = source.as_text();
  if (kind == ListKind::Wildcard) {
    star_modules.push_back(std::move(module));
  } else if (kind == ListKind::Pairs) {
    for (const auto& [name, local] : pairs) import_aliases.insert_or_assign(local, module + "." + name);
  }
  return Value::None{};
}

Value Parser::data_call(const std::string& kind, const std::vector<Arg>& args) {
  const Value* first = first_positional(args);
  if (!first) return Value::None{};
  auto file = confine_path(first->as_text(), true);
  if (!file) return Value::None{};
  auto text = read_file(*file);
  if (!text || !charge(text->size())) return Value::None{};
  return data::load(kind, *text).value_or(Value::None{});
}

std::optional<Value> Parser::call_files(const std::string& name, std::vector<Arg>& args) {
  if (name == "read" || name == "json" || name == "toml" || name == "yaml" || name == "csv" || name == "xml") {
    return data_call(name, args);
  }
  return std::nullopt;
}

}  // namespace velto_readers::typst
