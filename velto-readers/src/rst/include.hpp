// The files an "include" directive may read.  Paths are taken relative to
// one root (the reader's base directory, else the working directory), and
// only regular files inside that root's tree are read: an absolute path,
// a path that leaves the tree through ".." or a symbolic link, a device, a
// FIFO or a directory reads nothing.  One conversion reads a bounded number
// of files and bytes, shared with the files it includes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velto_readers::rst::include {

inline constexpr std::size_t kMaxFiles = 1000;
inline constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

// The canonical form of `root / path` when it lies inside the canonical
// `root` (the root itself included); nothing for an empty or absolute path,
// a path that does not exist, or one that resolves outside the root.
std::optional<std::filesystem::path> confined_path(const std::filesystem::path& canonical_root,
                                                   std::string_view path);

// What one conversion has read of the files its documents name.
class Files {
 public:
  // `root` is the base directory, or the working directory when empty;
  // `what` names the reading in the message of a bound passed.
  explicit Files(std::string_view root, std::string what = "reStructuredText include");

  // The text of the regular file `path` names, or nothing when it is
  // refused, missing, not a regular file or not UTF-8.  A file that would
  // pass the totals reads nothing either and marks them passed.
  std::optional<std::string> read(std::string_view path);
  // The same for a file of any bytes.
  std::optional<std::string> read_bytes(std::string_view path);

  // Whether a read met the files or bytes bound; the message names it.
  bool passed() const { return !passed_.empty(); }
  const std::string& passed_message() const { return passed_; }

 private:
  std::optional<std::filesystem::path> root_;
  std::size_t files_left_ = kMaxFiles;
  std::size_t bytes_left_ = kMaxBytes;
  std::string what_;
  std::string passed_;
};

}  // namespace velto_readers::rst::include
