// The input of the HTML benchmark drivers.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>

namespace velto_bench {

// The file's bytes, held once: the input a caller of the library would hand
// over, and nothing more, while the peak memory is measured.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace velto_bench
