// Test support for checks against outside programs (Python, zip, unzip): a
// scratch directory, whole-file reads and writes, and running a command.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#include "velto-core/src/bytes.hpp"

namespace velto_test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the value goes.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, velto_core::ByteView data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}
inline void write_file(const std::string& path, std::string_view text) {
  write_file(path, velto_core::as_bytes(text));
}

inline velto_core::Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return velto_core::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The path in single quotes for the shell.
inline std::string shell_quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

struct Run {
  int status = -1;  // the exit code, or -1 when the command did not exit normally
  std::string output;
};

// Runs `command` through the shell, collecting its standard output.
inline Run run(const std::string& command) {
  Run r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

// True when the command names a program on PATH.
inline bool have(std::string_view program) {
  return run("command -v " + shell_quoted(program) + " >/dev/null 2>&1").status == 0;
}

// True when python3 can import the module.
inline bool have_python_module(std::string_view module) {
  return have("python3") &&
         run("python3 -c " + shell_quoted("import " + std::string(module)) + " >/dev/null 2>&1").status == 0;
}

}  // namespace velto_test
