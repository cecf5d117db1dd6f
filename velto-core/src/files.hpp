// Reading a whole file that a caller's option or a document names: only a
// regular file, opened without blocking (a FIFO without a writer, a device)
// and read at most up to a bound, whatever size it reports.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace velto_core::files {

// What one file a caller's option names may hold.
inline constexpr std::uint64_t kMaxOptionFileBytes = std::uint64_t{64} << 20;

enum class Refusal {
  Unreadable,  // missing, not permitted, a directory, a read error
  NotRegular,  // a FIFO, a device, a socket
  TooLarge,    // more than the bound
};

// Whether a symbolic link in the last component is followed.  Paths made
// canonical before they are opened are opened with `no_follow`, so a link
// put in place since is not followed.
enum class Links { follow, no_follow };

// The bytes of the regular file at `path`: at most `limit` of them, else
// `TooLarge` (with at most `limit` + 1 read).  The kind is checked on the
// open file, so what is read is what was checked.
std::expected<std::string, Refusal> read_regular(const std::filesystem::path& path, std::uint64_t limit,
                                                 Links links = Links::follow);

}  // namespace velto_core::files
