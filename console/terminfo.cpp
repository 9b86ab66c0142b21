// SPDX-License-Identifier: MIT
#include "terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>

namespace console {

namespace {

constexpr int kLegacyMagic = 0432;      // 16-bit numbers
constexpr int kExtendedMagic = 01036;   // 32-bit numbers; the rest alike
constexpr std::size_t kHeaderSize = 12; // six 16-bit little-endian fields
constexpr std::size_t kShort = 2;
constexpr std::size_t kLegacyNumber = 2;
constexpr std::size_t kExtendedNumber = 4;
constexpr std::size_t kMaxEntrySize = 1 << 16;
constexpr const char* kSystemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// Positions in the standard order of capabilities.
constexpr int kBce = 28;
constexpr int kColors = 13;
constexpr int kCup = 10;
constexpr int kBlink = 26;
constexpr int kBold = 27;
constexpr int kEch = 37;
constexpr int kRep = 121;
constexpr int kSetaf = 359;
constexpr int kSetab = 360;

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
  const std::int32_t n = l.number_size == kExtendedNumber ? read_int(entry, at)
                                                          : read_short(entry, at);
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

// The whole file, or nothing; plain system calls, no streams.
std::optional<std::string> read_entry(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::size_t>(info.st_size) <= kMaxEntrySize) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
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
  caps.bce = boolean_at(entry, l, kBce);
  caps.colors = number_at(entry, l, kColors);
  caps.cup = string_at(entry, l, kCup);
  caps.rep = string_at(entry, l, kRep);
  caps.ech = string_at(entry, l, kEch);
  caps.setaf = string_at(entry, l, kSetaf);
  caps.setab = string_at(entry, l, kSetab);
  caps.bold = string_at(entry, l, kBold);
  caps.blink = string_at(entry, l, kBlink);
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
  for (const std::string& dir : dirs) {
    for (const std::string* sub : {&by_letter, &by_hex}) {
      if (std::optional<std::string> entry = read_entry(dir + '/' + *sub)) {
        return parse_entry(*entry);
      }
    }
  }
  return std::nullopt;
}

}  // namespace console
