#include "charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <optional>
#include <string_view>

namespace console {

namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kSourceCodeset = "CP866";
constexpr char kReplacement = '?';
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;

// The PC glyphs of bytes 0x01 to 0x1F, then that of 0x7F.
constexpr std::array<std::string_view, 32> kControlGlyphs = {
    "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼", "►",
    "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", "⌂"};

bool is_control(unsigned char byte) { return byte < kFirstPrintable || byte == kDelete; }

bool holds_control(const std::string& bytes) {
  for (char c : bytes) {
    if (is_control(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// A converter that is closed when it goes out of scope.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of `text` converted, or nothing when any of it cannot be.
  std::optional<std::string> convert(std::string_view text) {
    constexpr std::size_t kRoom = 16;
    std::string in(text);
    std::string out(kRoom * (in.size() + 1), '\0');
    char* in_ptr = in.data();
    std::size_t in_left = in.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    // Stateful codesets end in their initial shift state.
    if (iconv(cd_, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    out.resize(out.size() - out_left);
    if (out.empty() || holds_control(out)) return std::nullopt;
    return out;
  }

 private:
  iconv_t cd_;
};

std::string glyph_of(unsigned char byte, Converter& from_cp866, Converter& from_utf8) {
  if (byte == 0) return " ";
  std::optional<std::string> shown;
  if (is_control(byte)) {
    const std::size_t index = byte == kDelete ? kControlGlyphs.size() - 1 : byte - 1u;
    if (from_utf8.ok()) shown = from_utf8.convert(kControlGlyphs[index]);
  } else if (from_cp866.ok()) {
    shown = from_cp866.convert(std::string(1, static_cast<char>(byte)));
  } else if (byte < 0x80) {
    // A codeset the converter does not know is still ASCII underneath.
    shown = std::string(1, static_cast<char>(byte));
  }
  return shown ? *shown : std::string(1, kReplacement);
}

}  // namespace

std::string terminal_codeset() {
  // A locale object of our own: the program's global locale stays "C".
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return kUtf8;
  std::string codeset = nl_langinfo_l(CODESET, user);
  freelocale(user);
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "US-ASCII" ||
      codeset == "ASCII" || codeset == "C" || codeset == "POSIX") {
    return kUtf8;
  }
  return codeset;
}

GlyphTable make_glyph_table(const std::string& codeset) {
  Converter from_cp866(codeset.c_str(), kSourceCodeset);
  Converter from_utf8(codeset.c_str(), kUtf8);
  GlyphTable table;
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = glyph_of(static_cast<unsigned char>(byte), from_cp866, from_utf8);
  }
  return table;
}

}  // namespace console
