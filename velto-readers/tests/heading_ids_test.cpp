/*
 * Checks how IdRegistry turns headings into identifiers and numbers those that clash. Each test
 * makes its own registry, and the order of calls within a test matters, because every assignment
 * or reservation can change what a later one returns.
 */
#include "velto-readers/src/heading_ids.hpp"

#include <gtest/gtest.h>

#include <vector>

using velto_readers::heading_ids::IdRegistry;
using velto_readers::heading_ids::SlugStyle;

namespace {

// Text that leaves no usable slug, such as "!!!" or "123", falls back to "section" and is numbered
// like any other.
TEST(IdRegistry, PlainStyleNumbersClashes) {
  IdRegistry r;
  EXPECT_EQ(r.assign(SlugStyle::Plain, "Intro"), "intro");
  EXPECT_EQ(r.assign(SlugStyle::Plain, "Intro"), "intro-1");
  EXPECT_EQ(r.assign(SlugStyle::Plain, "!!!"), "section");
  EXPECT_EQ(r.assign(SlugStyle::Plain, "123"), "section-1");
  // A heading whose slug is "intro-1" itself is taken too.
  EXPECT_EQ(r.assign(SlugStyle::Plain, "Intro 1"), "intro-1-1");
  // "intro" and "intro-1" are taken, so the number goes on to 2; the "intro-1-1" given in between
  // does not use it up.
  EXPECT_EQ(r.assign(SlugStyle::Plain, "Intro"), "intro-2");
}

TEST(IdRegistry, ReservedAndPerSeparatorCounters) {
  IdRegistry r;
  r.reserve_native("x");
  r.reserve_native("x-1");
  // Reserving a name twice does no harm and uses up no number.
  r.reserve_native("x");
  EXPECT_EQ(r.assign_with_separator("x", '-'), "x-2");
  EXPECT_EQ(r.assign_with_separator("x", '-'), "x-3");
  EXPECT_EQ(r.assign_with_separator("intro", '-'), "intro");
  EXPECT_EQ(r.assign_with_separator("intro", '_'), "intro_1");
  EXPECT_EQ(r.assign_with_separator("intro", '_'), "intro_2");
  // The two "_" identifiers did not advance the count for "-", so this is still 1.
  EXPECT_EQ(r.assign_with_separator("intro", '-'), "intro-1");
  EXPECT_EQ(r.assign_with_separator("", '-'), "section");
  EXPECT_EQ(r.assign_with_separator("", '-'), "section-1");
}

// An empty slug is allowed here and counted like the rest, hence "", "-1" and "-2".
TEST(IdRegistry, GithubStyleCountsSlugsOnly) {
  IdRegistry r;
  const std::vector<std::pair<const char*, const char*>> seq = {
      {"Hello World", "hello-world"}, {"Hello World", "hello-world-1"},
      {"Hello World!", "hello-world-2"}, {"!!!", ""}, {"???", "-1"}, {"...", "-2"}};
  for (const auto& [in, out] : seq) EXPECT_EQ(r.assign(SlugStyle::Gfm, in), out) << in;
  // The two numberings do not see each other.
  EXPECT_EQ(r.assign(SlugStyle::Plain, "Hello World"), "hello-world");
  r.reserve_native("fresh");
  EXPECT_EQ(r.assign(SlugStyle::Gfm, "Fresh"), "fresh");
}

}  // namespace
