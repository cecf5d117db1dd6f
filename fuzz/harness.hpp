// What every fuzz target shares: the input as text, and the run of a text
// reader's document through its checks (the JSON form reads back to the same
// document; a writer the input picks renders it without a crash).  The checks are
// compiled once, in fuzz/support/harness.cpp; a target that checks documents
// of its own includes fuzz/checks.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace velto_fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void fault(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The writer names the registry can serve, found once.
const std::vector<std::string_view>& built_writers();

// One of them, picked by a hash of the input's bytes (empty when none is
// built).
std::string_view writer_for(const std::uint8_t* data, std::size_t size);

// Reads the input with the reader the source specification names (through
// the pipeline, so with that name's default extensions) and renders the
// document with one writer the input's bytes pick.  Readers may refuse an
// input, never crash.
void fuzz_text_reader(std::string_view from, const std::uint8_t* data, std::size_t size);

}  // namespace velto_fuzz
