/*
 * Loads a file into a string by opening it, checking the open descriptor and then reading in
 * chunks under a size bound.
 */
#include "velto-core/src/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velto_core::files {
namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<std::string, Refusal> read_regular(const std::filesystem::path& path, std::uint64_t limit,
                                                 Links links) {
  const std::string& name = path.native();
  // The C path would end at a NUL and name another file.
  if (name.empty() || name.find('\0') != std::string::npos) return std::unexpected(Refusal::Unreadable);
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (links == Links::no_follow) flags |= O_NOFOLLOW;
  const Descriptor d{::open(name.c_str(), flags)};
  if (d.fd < 0) return std::unexpected(Refusal::Unreadable);
  struct stat info {};
  if (::fstat(d.fd, &info) != 0 || S_ISDIR(info.st_mode)) return std::unexpected(Refusal::Unreadable);
  if (!S_ISREG(info.st_mode)) return std::unexpected(Refusal::NotRegular);
  // Refuses early without reading. The reported size can be stale or zero, so the loop below
  // enforces the bound again.
  if (static_cast<std::uint64_t>(info.st_size) > limit) return std::unexpected(Refusal::TooLarge);
  std::string text;
  char buffer[65536];
  while (text.size() <= limit) {
    // Asks for at most one byte beyond the limit: with a limit of 10 and 10 bytes held it asks for
    // 1. If that byte arrives, the size is 11, the loop ends and the file is refused.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit + 1 - text.size()));
    const ssize_t got = ::read(d.fd, buffer, want);
    // A signal interrupted the read before any data came, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(Refusal::Unreadable);
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (text.size() > limit) return std::unexpected(Refusal::TooLarge);
  return text;
}

}  // namespace velto_core::files
