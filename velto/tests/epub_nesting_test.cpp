// A book whose sections nest thousands deep: its navigation documents are
// indented one step per level, so their text grows with the square of the
// depth.  The write gives up once that outgrows the output budget instead of
// building gigabytes first; an ordinary depth writes normally.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>

#include "velto/src/convert.hpp"

namespace velto {
namespace {

std::string section_ladder(std::size_t depth) {
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{"title":{"t":"MetaInlines","c":[{"t":"Str","c":"T"}]}},"blocks":[)";
  for (std::size_t i = 0; i < depth; ++i)
    json += R"({"t":"Div","c":[["",["section"],[]],[{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"H"}]]},)";
  json += R"({"t":"Para","c":[{"t":"Str","c":"end"}]})";
  for (std::size_t i = 0; i < depth; ++i) json += "]]}";
  json += "]}";
  return json;
}

TEST(EpubNesting, DeepSectionLadderHitsTheOutputBudget) {
  struct Case {
    std::size_t depth;
    bool written;
  };
  for (const Case& c : {Case{200, true}, Case{20'000, false}}) {
    for (const char* to : {"epub3", "epub2"}) {
      auto out = convert("json", to, velto_core::as_bytes(section_ladder(c.depth)), {}, {});
      if (c.written) {
        ASSERT_TRUE(out) << to << " " << c.depth << ": " << out.error();
        EXPECT_FALSE(std::get<velto_core::Bytes>(*out).empty());
      } else {
        ASSERT_FALSE(out) << to << " " << c.depth;
        EXPECT_EQ(out.error(), velto_core::Error::output_too_large()) << to;
      }
    }
  }
}

}  // namespace
}  // namespace velto
