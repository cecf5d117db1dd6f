// Runs a Python script over a list of inputs as a test oracle: the inputs go
// NUL-separated into a temporary file whose path is sys.argv[1], and the
// script prints one line per input.  Empty when Python or its module is
// missing, so the caller can skip.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace velto_readers::testing {

inline std::vector<std::string> run_python_oracle(const std::string& script,
                                                  const std::vector<std::string>& inputs) {
  char path[] = "/tmp/velto_oracle_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream f(path, std::ios::binary);
    for (const auto& in : inputs) f << in << '\0';
  }
  std::string script_path = std::string(path) + ".py";
  {
    std::ofstream f(script_path, std::ios::binary);
    f << "import sys\ndocs = open(sys.argv[1], 'rb').read().split(b'\\0')[:-1]\n" << script;
  }
  std::string command = "python3 " + script_path + " " + path + " 2>/dev/null";
  std::vector<std::string> lines;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    std::istringstream is(out);
    for (std::string l; std::getline(is, l);) lines.push_back(l);
  }
  unlink(path);
  unlink(script_path.c_str());
  if (lines.size() != inputs.size()) return {};
  return lines;
}

// A JSON string literal with Python's json.dumps escapes (ensure_ascii off).
inline std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace velto_readers::testing
