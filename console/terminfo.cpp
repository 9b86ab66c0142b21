#include "terminfo.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

namespace console {

namespace {

constexpr int kLegacyMagic = 0432;      // 16-bit numbers
constexpr int kExtendedMagic = 01036;   // 32-bit numbers; booleans alike
constexpr std::size_t kHeaderSize = 12; // six 16-bit little-endian fields
constexpr std::size_t kNamesSizeField = 2;
constexpr std::size_t kBooleanCountField = 4;
constexpr int kBceIndex = 28;           // position of bce among the booleans
constexpr std::size_t kMaxEntrySize = 1 << 16;
constexpr const char* kSystemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

int read_short(std::string_view bytes, std::size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

std::optional<std::string> read_entry(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  bytes.resize(kMaxEntrySize);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// dir/x/name, and dir/78/name as on file systems that fold case.
std::vector<std::string> entry_paths(const std::string& dir, const std::string& term) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  return {dir + '/' + term[0] + '/' + term, dir + '/' + hex + '/' + term};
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

bool entry_has_bce(std::string_view entry) {
  if (entry.size() < kHeaderSize) return false;
  const int magic = read_short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return false;
  const int names_size = read_short(entry, kNamesSizeField);
  const int boolean_count = read_short(entry, kBooleanCountField);
  if (names_size < 0 || boolean_count <= kBceIndex) return false;
  const std::size_t at = kHeaderSize + static_cast<std::size_t>(names_size) + kBceIndex;
  return at < entry.size() && entry[at] == 1;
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

bool terminal_has_bce(const std::string& term, const std::vector<std::string>& dirs) {
  // A name with a slash would reach outside the directories.
  if (term.empty() || term.find('/') != std::string::npos) return false;
  for (const std::string& dir : dirs) {
    for (const std::string& path : entry_paths(dir, term)) {
      if (std::optional<std::string> entry = read_entry(path)) return entry_has_bce(*entry);
    }
  }
  return false;
}

}  // namespace console
