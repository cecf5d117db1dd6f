// Parse and render timings of the template language on generated inputs.
#include <chrono>
#include <cstdio>
#include <string>

#include "velto-core/src/template/node.hpp"

namespace {

using namespace velto_core::tmpl;

// Runs `f` five times and gives the shortest time in milliseconds, since interference from the
// system can only lengthen a round. The huge start value makes the first round replace it.
template <class F>
double best_ms(F&& f) {
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main() {
  std::string source;
  for (int i = 0; i < 2000; ++i) {
    // Each copy has a conditional, a loop with a separator, piped values and a plain variable.
    // With ten authors, 2,000 copies run the loop body 20,000 times.
    source += "$if(title)$\n<h1>$title/uppercase$</h1>\n$endif$\n"
              "$for(authors)$$it/left 20 \"| \" \" |\"$$sep$, $endfor$\n  $body$\n";
  }
  ValueList authors;
  for (int i = 0; i < 10; ++i) authors.push_back(Value("Author " + std::to_string(i)));
  ValueMap context;
  context["title"] = "A title";
  context["authors"] = Value(authors);
  std::string body;
  for (int i = 0; i < 20; ++i) body += "body line " + std::to_string(i) + "\n";
  context["body"] = Value(body);

  ValueList items(200'000, Value("item"));
  ValueMap big;
  big["items"] = Value(std::move(items));
  // This and the next template go over the same `big` list, one with an inline loop body and one
  // through a partial, so the two times can be compared.
  const auto loop = Template::parse("$for(items)$$it$$sep$,$endfor$");
  const auto partial = Template::parse("$items:entry()[, ]$");
  // Enough for the templates rendered with it, as they name no partial.
  const PartialLoader none = [](std::string_view) { return std::nullopt; };
  // Ignores the requested name and gives the same text for any partial.
  const PartialLoader entry = [](std::string_view) -> std::optional<std::string> {
    return "<$it$>";
  };

  // Collects a size from every timed call, so the results are used and the work can't be optimized
  // away.
  std::size_t sink = 0;
  const double parse_ms = best_ms([&] { sink += Template::parse(source)->nodes().size(); });
  const auto parsed = Template::parse(source);
  // The Value is built inside the timed lambda, so building it counts towards the time, here and
  // in the two calls below.
  const double render_ms =
      best_ms([&] { sink += parsed->render(Value(context), none)->size(); });
  const double loop_ms = best_ms([&] { sink += loop->render(Value(big), none)->size(); });
  const double partial_ms = best_ms([&] { sink += partial->render(Value(big), entry)->size(); });

  std::printf("parse %zu KiB template: %.2f ms\n", source.size() / 1024, parse_ms);
  // Renders once more, outside the timing, just to learn the output size.
  std::printf("render it (%zu KiB out): %.2f ms\n", parsed->render(Value(context), none)->size() / 1024,
              render_ms);
  std::printf("loop over 200000 items: %.2f ms\n", loop_ms);
  std::printf("partial applied to 200000 items: %.2f ms\n", partial_ms);
  // The comparison becomes the exit status: 0 when the runs produced something, 1 when every size
  // was zero.
  return sink == 0;
}
