// SPDX-License-Identifier: MIT
#include "console/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <system_error>

namespace console {

namespace {

constexpr int kLegacyMagic = 0432;       // 16-bit numbers
constexpr int kExtendedMagic = 01036;    // 32-bit numbers; the rest alike
constexpr std::size_t kHeaderSize = 12;  // six 16-bit little-endian fields
constexpr std::size_t kShort = 2;
constexpr std::size_t kLegacyNumber = 2;
constexpr std::size_t kExtendedNumber = 4;
constexpr std::size_t kMaxEntrySize = 1 << 16;
constexpr const char* kSystemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

int read_short(std::string_view bytes, std::size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

std::int32_t read_int(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kExtendedNumber; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

// The sections of an entry, as byte offsets, once their sizes are checked.
struct Layout {
  std::size_t booleans, boolean_count;
  std::size_t numbers, number_count, number_size;
  std::size_t offsets, string_count;
  std::size_t table, table_size;
};

std::optional<Layout> layout_of(std::string_view entry) {
  if (entry.size() < kHeaderSize) return std::nullopt;
  const int magic = read_short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  int sizes[5];
  for (std::size_t i = 0; i < 5; ++i) {
    sizes[i] = read_short(entry, kShort * (i + 1));
    if (sizes[i] < 0) return std::nullopt;
  }
  Layout l{};
  const auto names_size = static_cast<std::size_t>(sizes[0]);
  l.boolean_count = static_cast<std::size_t>(sizes[1]);
  l.number_count = static_cast<std::size_t>(sizes[2]);
  l.string_count = static_cast<std::size_t>(sizes[3]);
  l.table_size = static_cast<std::size_t>(sizes[4]);
  l.number_size = magic == kExtendedMagic ? kExtendedNumber : kLegacyNumber;
  l.booleans = kHeaderSize + names_size;
  // The numbers start on an even byte.
  l.numbers = l.booleans + l.boolean_count;
  l.numbers += l.numbers % 2;
  l.offsets = l.numbers + l.number_count * l.number_size;
  l.table = l.offsets + l.string_count * kShort;
  if (l.table + l.table_size > entry.size()) return std::nullopt;
  return l;
}

bool boolean_at(std::string_view entry, const Layout& l, int index) {
  const auto i = static_cast<std::size_t>(index);
  return i < l.boolean_count && entry[l.booleans + i] == 1;
}

int number_at(std::string_view entry, const Layout& l, int index) {
  const auto i = static_cast<std::size_t>(index);
  if (i >= l.number_count) return -1;
  const std::size_t at = l.numbers + i * l.number_size;
  const std::int32_t n =
      l.number_size == kExtendedNumber ? read_int(entry, at) : read_short(entry, at);
  return n < 0 ? -1 : static_cast<int>(n);
}

std::string string_at(std::string_view entry, const Layout& l, int index) {
  const auto i = static_cast<std::size_t>(index);
  if (i >= l.string_count) return {};
  const int offset = read_short(entry, l.offsets + i * kShort);
  if (offset < 0 || static_cast<std::size_t>(offset) >= l.table_size) return {};
  const std::string_view table = entry.substr(l.table, l.table_size);
  const std::string_view rest = table.substr(static_cast<std::size_t>(offset));
  const std::size_t end = rest.find('\0');
  if (end == std::string_view::npos) return {};
  return std::string(rest.substr(0, end));
}

// Whether the entry's own section of extended capabilities, after the
// standard ones, says setaf and setab take 24-bit colours: RGB (of any
// type) or Tc. The section is optional; a malformed one says nothing.
bool direct_colour(std::string_view entry, const Layout& l) {
  constexpr std::size_t kExtendedFields = 5;
  std::size_t at = l.table + l.table_size;
  at += at % 2;
  if (at + kExtendedFields * kShort > entry.size()) return false;
  int fields[kExtendedFields];
  for (std::size_t i = 0; i < kExtendedFields; ++i) {
    fields[i] = read_short(entry, at + kShort * i);
    if (fields[i] < 0) return false;
  }
  const auto booleans = static_cast<std::size_t>(fields[0]);
  const auto numbers = static_cast<std::size_t>(fields[1]);
  const auto strings = static_cast<std::size_t>(fields[2]);
  const auto table_size = static_cast<std::size_t>(fields[4]);
  const std::size_t names = booleans + numbers + strings;
  std::size_t number_at = at + kExtendedFields * kShort + booleans;
  number_at += number_at % 2;
  const std::size_t string_offsets = number_at + numbers * l.number_size;
  const std::size_t name_offsets = string_offsets + strings * kShort;
  const std::size_t table = name_offsets + names * kShort;
  if (table + table_size > entry.size()) return false;
  const std::string_view text = entry.substr(table, table_size);
  // The names follow the string values.
  std::size_t names_start = 0;
  for (std::size_t i = 0; i < strings; ++i) {
    const int offset = read_short(entry, string_offsets + i * kShort);
    if (offset < 0 || static_cast<std::size_t>(offset) >= text.size()) continue;
    const std::size_t end = text.find('\0', static_cast<std::size_t>(offset));
    if (end == std::string_view::npos) return false;
    names_start = std::max(names_start, end + 1);
  }
  for (std::size_t i = 0; i < names; ++i) {
    const int offset = read_short(entry, name_offsets + i * kShort);
    if (offset < 0 || names_start + static_cast<std::size_t>(offset) >= text.size()) continue;
    const std::string_view rest = text.substr(names_start + static_cast<std::size_t>(offset));
    const std::string_view name = rest.substr(0, rest.find('\0'));
    bool listed = true;
    if (i < booleans) {
      listed = entry[at + kExtendedFields * kShort + i] == 1;
    } else if (i < booleans + numbers) {
      const std::size_t n = number_at + (i - booleans) * l.number_size;
      listed = (l.number_size == kExtendedNumber ? read_int(entry, n) : read_short(entry, n)) > 0;
    } else {
      listed = read_short(entry, string_offsets + (i - booleans - numbers) * kShort) >= 0;
    }
    if (listed && (name == "RGB" || (name == "Tc" && i < booleans))) return true;
  }
  return false;
}

// The whole file, or nothing when it is no entry to read: not a regular
// file (a directory, a FIFO, a device), empty, over the size limit, or
// refused. Opened without blocking, so that a FIFO with no writer is turned
// away at once instead of waiting for one; plain system calls, no streams.
std::optional<std::string> read_entry(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::size_t>(info.st_size) <= kMaxEntrySize) {
    bytes.emplace(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t have = 0;
    while (have < bytes->size()) {
      const ssize_t got = ::read(fd, bytes->data() + have, bytes->size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    bytes->resize(have);
  }
  ::close(fd);
  return bytes;
}

void split_into(std::vector<std::string>& dirs, const std::string& list) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) dirs.push_back(list.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::optional<Capabilities> parse_entry(std::string_view entry) {
  const std::optional<Layout> layout = layout_of(entry);
  if (!layout) return std::nullopt;
  const Layout& l = *layout;
  Capabilities caps;
  for (const auto& row : kBoolRows) caps[row.cap] = boolean_at(entry, l, row.index);
  for (const auto& row : kNumberRows) caps[row.cap] = number_at(entry, l, row.index);
  for (const StringRow& row : kStringRows) caps[row.cap] = string_at(entry, l, row.index);
  caps.rgb = direct_colour(entry, l);
  return caps;
}

std::vector<std::string> terminfo_dirs(const char* terminfo, const char* home,
                                       const char* terminfo_dirs) {
  std::vector<std::string> dirs;
  if (terminfo && *terminfo) dirs.emplace_back(terminfo);
  if (home && *home) dirs.push_back(std::string(home) + "/.terminfo");
  if (terminfo_dirs) split_into(dirs, terminfo_dirs);
  dirs.insert(dirs.end(), std::begin(kSystemDirs), std::end(kSystemDirs));
  return dirs;
}

std::optional<Capabilities> find_terminal(const std::string& term,
                                          const std::vector<std::string>& dirs) {
  // A name with a slash would reach outside the directories.
  if (term.empty() || term.find('/') != std::string::npos) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  // dir/x/name, and dir/78/name as on file systems that fold case.
  const std::string by_letter = std::string(1, term[0]) + '/' + term;
  const std::string by_hex = std::string{kHex[first >> 4], kHex[first & 15]} + '/' + term;
  // An entry that cannot be read or does not parse is passed over, as if
  // it were not there: the search goes on in the next place.
  for (const std::string& dir : dirs) {
    for (const std::string* sub : {&by_letter, &by_hex}) {
      if (std::optional<std::string> entry = read_entry(dir + '/' + *sub)) {
        if (std::optional<Capabilities> caps = parse_entry(*entry)) return caps;
      }
    }
  }
  return std::nullopt;
}

}  // namespace console
