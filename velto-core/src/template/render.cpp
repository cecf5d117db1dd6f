// Filling a parsed template from a context value.
#include <memory>

#include "velto-core/src/template/node.hpp"
#include "velto-core/src/template/pipe.hpp"

namespace velto_core::tmpl {
namespace {

constexpr int MAX_PARTIAL_DEPTH = 64;

// Work allowed per node of the template and its partials and per value of
// the context, plus a fixed allowance. Partials that include themselves more
// than once, or loops nested over long lists, would otherwise run for ever.
constexpr std::uint64_t WORK_PER_UNIT = 1024;
constexpr std::uint64_t WORK_BASE = 1u << 20;
// Output is work too, one unit per this many bytes written; a context text
// counts as one value per this many bytes, so large values still render.
// Counting nodes alone let a partial that includes itself, with text, build
// and copy up gigabytes within the node allowance.
constexpr std::uint64_t BYTES_PER_UNIT = 64;

std::unexpected<TemplateError> error(std::string message) {
  return std::unexpected<TemplateError>(TemplateError(std::move(message)));
}

std::uint64_t count_nodes(const Nodes& nodes) {
  std::uint64_t n = 0;
  std::vector<const Nodes*> pending{&nodes};
  while (!pending.empty()) {
    const Nodes* list = pending.back();
    pending.pop_back();
    n += list->size();
    for (const Node& node : *list) {
      if (const auto* i = std::get_if<IfNode>(&node)) {
        for (const auto& branch : i->branches) pending.push_back(&branch.second);
        pending.push_back(&i->otherwise);
      } else if (const auto* f = std::get_if<ForNode>(&node)) {
        pending.push_back(&f->body);
        pending.push_back(&f->sep);
      }
    }
  }
  return n;
}

std::uint64_t count_values(const Value& root) {
  std::uint64_t n = 0;
  std::vector<const Value*> pending{&root};
  while (!pending.empty()) {
    const Value* value = pending.back();
    pending.pop_back();
    ++n;
    if (const auto* text = std::get_if<std::string>(value)) {
      n += text->size() / BYTES_PER_UNIT;
    } else if (const auto* list = std::get_if<ValueList>(value)) {
      for (const Value& item : *list) pending.push_back(&item);
    } else if (const auto* map = std::get_if<ValueMap>(value)) {
      for (const auto& [key, item] : *map) pending.push_back(&item);
    }
  }
  return n;
}

struct Sink {
  std::string out;
  bool ends_with_newline = false;
  // Where the output's current line starts, kept so that finding the
  // indentation does not rescan a long line for every value written on it.
  std::size_t line_start = 0;

  void append(std::string_view text) {
    const std::size_t newline = text.rfind('\n');
    if (newline != std::string_view::npos) line_start = out.size() + newline + 1;
    out.append(text);
  }

  void push_value_line(std::string_view line, std::string_view indent) {
    const std::size_t nul = line.find('\0');
    if (nul != std::string_view::npos && line.find_first_not_of(' ') == nul) {
      append(line.substr(nul + 1));
      return;
    }
    append(indent);
    append(line);
  }

  void push_value(std::string_view value) {
    if (ends_with_newline) value.remove_prefix(std::min(value.find_first_not_of('\n'), value.size()));
    const bool new_flag = !value.empty() && value.back() == '\n';
    std::size_t newline = value.find('\n');
    // Only later lines are indented, so a one-line value needs no look back.
    std::string indent;
    if (newline != std::string_view::npos) {
      const std::string_view current = std::string_view(out).substr(line_start);
      if (current.find_first_not_of(' ') == std::string_view::npos) indent = current;
    }
    push_value_line(value.substr(0, newline), "");
    while (newline != std::string_view::npos) {
      const std::size_t start = newline + 1;
      newline = value.find('\n', start);
      const std::string_view piece = value.substr(start, newline - start);
      append("\n");
      if (!piece.empty()) push_value_line(piece, indent);
    }
    ends_with_newline = new_flag;
  }

  void push_text(std::string_view text) {
    if (ends_with_newline) text.remove_prefix(std::min(text.find_first_not_of('\n'), text.size()));
    append(text);
    ends_with_newline = false;
  }
};

// The current item of a loop or applied partial. Items point into the
// context or into a value the enclosing frame owns, both stable while the
// scope lives.
struct Scope {
  const std::string* name;
  const Value* value;
};

// A looked-up value: borrowed from the context or a scope, or built by pipes.
class Found {
 public:
  explicit Found(const Value* borrowed) : value_(borrowed) {}
  explicit Found(Value&& owned) : value_(std::in_place_type<Value>, std::move(owned)) {}
  const Value& get() const {
    if (const auto* borrowed = std::get_if<const Value*>(&value_)) return **borrowed;
    return std::get<Value>(value_);
  }

 private:
  std::variant<const Value*, Value> value_;
};

struct Renderer {
  const Value& context;
  const PartialLoader& loader;
  std::vector<Scope> scopes;
  // Partial name to its parsed template, or null when the loader had none.
  std::map<std::string, std::shared_ptr<const Template>, std::less<>> cache;
  std::uint64_t work_left;

  TemplateResult<void> spend() {
    if (work_left == 0) return error("template rendering exceeds its work limit");
    --work_left;
    return {};
  }

  // Charges what `sink` grew by since it held `before` bytes.
  TemplateResult<void> spend_output(const Sink& sink, std::size_t before) {
    const std::uint64_t units = (sink.out.size() - before) / BYTES_PER_UNIT;
    if (units > work_left) return error("template rendering exceeds its work limit");
    work_left -= units;
    return {};
  }

  const Value* find_path(const std::vector<std::string>& path) const {
    if (path.empty()) return nullptr;
    const Value* value = nullptr;
    const std::string& first = path.front();
    if (first == "it" && !scopes.empty()) {
      value = scopes.back().value;
    } else {
      for (auto it = scopes.rbegin(); it != scopes.rend() && value == nullptr; ++it) {
        if (it->name != nullptr && *it->name == first) value = it->value;
      }
      if (value == nullptr) {
        const auto* map = std::get_if<ValueMap>(&context);
        if (map == nullptr) return nullptr;
        const auto entry = map->find(first);
        if (entry == map->end()) return nullptr;
        value = &entry->second;
      }
    }
    for (std::size_t i = 1; i < path.size(); ++i) {
      const auto* map = std::get_if<ValueMap>(value);
      if (map == nullptr) return nullptr;
      const auto entry = map->find(path[i]);
      if (entry == map->end()) return nullptr;
      value = &entry->second;
    }
    return value;
  }

  // The expression's value with its pipes applied, or nothing.
  std::optional<Found> eval(const Expr& expr) const {
    // Pipes run on an empty text when nothing is found, so "missing/length"
    // is "0" wherever it is written, tested or iterated.
    const Value* value = find_path(expr.path);
    if (expr.pipes.empty()) {
      if (value == nullptr) return std::nullopt;
      return Found(value);
    }
    const Value empty;
    Value result = pipe::apply(value != nullptr ? *value : empty, expr.pipes.front());
    for (std::size_t i = 1; i < expr.pipes.size(); ++i) {
      result = pipe::apply(result, expr.pipes[i]);
    }
    return std::optional<Found>(std::in_place, std::move(result));
  }

  TemplateResult<void> nodes(const Nodes& list, int depth, Sink& sink) {
    for (const Node& node : list) {
      if (auto spent = spend(); !spent) return spent;
      TemplateResult<void> done;
      const std::size_t before = sink.out.size();
      if (const auto* t = std::get_if<TextNode>(&node)) {
        sink.push_text(t->text);
        done = spend_output(sink, before);
      } else if (const auto* v = std::get_if<VarNode>(&node)) {
        var(*v, sink);
        done = spend_output(sink, before);
      } else if (const auto* i = std::get_if<IfNode>(&node)) {
        done = conditional(*i, depth, sink);
      } else if (const auto* f = std::get_if<ForNode>(&node)) {
        done = loop(*f, depth, sink);
      } else {
        done = partial(std::get<PartialNode>(node), depth, sink);
      }
      if (!done) return done;
    }
    return {};
  }

  void var(const VarNode& node, Sink& sink) const {
    if (auto found = eval(node.expr)) sink.push_value(pipe::stringify(found->get()));
  }

  TemplateResult<void> conditional(const IfNode& node, int depth, Sink& sink) {
    for (const auto& [condition, body] : node.branches) {
      const auto found = eval(condition);
      if (found && found->get().is_truthy()) return nodes(body, depth, sink);
    }
    return nodes(node.otherwise, depth, sink);
  }

  // Calls `each` with every item of a loop over `value`.
  template <class Each>
  TemplateResult<void> for_items(const Value& value, const std::string* name, Each&& each) {
    const auto* list = std::get_if<ValueList>(&value);
    const std::size_t count = list ? list->size() : 1;
    for (std::size_t i = 0; i < count; ++i) {
      if (auto spent = spend(); !spent) return spent;
      const Value* item = list ? &(*list)[i] : &value;
      if (auto done = each(i, Scope{name, item}); !done) return done;
    }
    return {};
  }

  TemplateResult<void> loop(const ForNode& node, int depth, Sink& sink) {
    const auto found = eval(node.expr);
    if (!found) return {};
    const std::string* alias = node.alias ? &*node.alias : nullptr;
    return for_items(found->get(), alias, [&](std::size_t i, Scope scope) -> TemplateResult<void> {
      if (i > 0) {
        if (auto done = nodes(node.sep, depth, sink); !done) return done;
      }
      scopes.push_back(scope);
      auto done = nodes(node.body, depth, sink);
      scopes.pop_back();
      return done;
    });
  }

  TemplateResult<std::shared_ptr<const Template>> fetch(const std::string& name) {
    if (const auto cached = cache.find(name); cached != cache.end()) return cached->second;
    std::shared_ptr<const Template> partial;
    if (auto source = loader ? loader(name) : std::nullopt) {
      std::string_view text = *source;
      if (text.ends_with('\n')) text.remove_suffix(1);
      auto parsed = Template::parse(text);
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      work_left += WORK_PER_UNIT * count_nodes(parsed->nodes());
      partial = std::make_shared<const Template>(std::move(*parsed));
    }
    cache.emplace(name, partial);
    return partial;
  }

  TemplateResult<void> partial(const PartialNode& node, int depth, Sink& sink) {
    if (depth >= MAX_PARTIAL_DEPTH) return {};
    auto fetched = fetch(node.name);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    if (*fetched == nullptr) return error("partial `" + node.name + "` could not be found");
    // Held here so the cache may grow while this partial renders.
    const std::shared_ptr<const Template> partial = *fetched;
    if (!node.expr) {
      Sink inner;
      if (auto done = nodes(partial->nodes(), depth + 1, inner); !done) return done;
      const std::size_t before = sink.out.size();
      sink.push_value(inner.out);
      return spend_output(sink, before);
    }
    const auto found = eval(*node.expr);
    if (!found) return {};
    std::string joined;
    auto done = for_items(found->get(), nullptr, [&](std::size_t i, Scope scope) {
      if (i > 0 && node.sep) joined += *node.sep;
      Sink inner;
      scopes.push_back(scope);
      auto rendered = nodes(partial->nodes(), depth + 1, inner);
      scopes.pop_back();
      joined += inner.out;
      return rendered;
    });
    if (!done) return done;
    const std::size_t before = sink.out.size();
    sink.push_value(joined);
    return spend_output(sink, before);
  }
};

}  // namespace

TemplateResult<std::string> Template::render(const Value& context,
                                             const PartialLoader& loader) const {
  Renderer renderer{context, loader, {}, {},
                    WORK_BASE + WORK_PER_UNIT * (count_nodes(nodes_) + count_values(context))};
  Sink sink;
  if (auto done = renderer.nodes(nodes_, 0, sink); !done) return std::unexpected(done.error());
  return std::move(sink.out);
}

}  // namespace velto_core::tmpl
