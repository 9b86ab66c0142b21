// SPDX-License-Identifier: MIT
#include "console/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
// newlocale and nl_langinfo_l where <locale.h> lacks them (macOS).
#if __has_include(<xlocale.h>)
#include <xlocale.h>
#endif

#include <cstdlib>
#include <optional>
#include <string_view>

#include "system/cp866.h"

namespace console {

namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr char kReplacement = '?';
using sys::cp866::kDelete;
using sys::cp866::kFirstPrintable;
constexpr unsigned char kFirstGraphic = 0xB0;  // shades, blocks and frames

// What stands in for bytes 0xB0 to 0xDF where the codeset lacks them:
// lines as lines, corners and crossings as '+', shades and blocks as '#'.
constexpr std::string_view kGraphicStandIns = "###|++++++|+++++++++-++++++++=+++++++++++++#####";
constexpr unsigned char kBlackSquare = 0xFE;

bool is_control(unsigned char byte) { return byte < kFirstPrintable || byte == kDelete; }

bool holds_control(std::string_view bytes) {
  for (char c : bytes) {
    if (is_control(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

using sys::cp866::utf8_glyph;

std::optional<char> stand_in(unsigned char byte) {
  const std::size_t at = static_cast<std::size_t>(byte) - kFirstGraphic;
  if (byte >= kFirstGraphic && at < kGraphicStandIns.size()) return kGraphicStandIns[at];
  if (byte == kBlackSquare) return '#';
  return std::nullopt;
}

// UTF-8, what nearly every terminal speaks, is made at compile time.
constexpr GlyphTable utf8_table() {
  GlyphTable table;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto byte = static_cast<unsigned char>(i);
    const std::string_view glyph = utf8_glyph(byte);
    const char ascii[] = {static_cast<char>(byte)};
    table.set(i, glyph.empty() ? std::string_view(ascii, 1) : glyph);
  }
  return table;
}
constexpr GlyphTable kUtf8Table = utf8_table();

bool is_utf8(std::string_view codeset) {
  return codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" || codeset == "utf8";
}

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c =
        text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// The codesets of East Asian terminals. Those draw every character beyond
// ASCII two columns wide, the ambiguous-width frames and Cyrillic letters
// included (the locale's own widths say 2 for most of them), so that a
// converted row would overflow its 80 columns.
bool is_east_asian(std::string_view codeset) {
  constexpr std::string_view kPrefixes[] = {"GB",    "EUC-",  "BIG5",  "SHIFT_JIS",
                                            "SJIS",  "CP932", "CP936", "CP949",
                                            "CP950", "JOHAB", "UHC",   "ISO-2022-"};
  for (std::string_view prefix : kPrefixes) {
    if (starts_with_folded(codeset, prefix)) return true;
  }
  return false;
}

// A converter from UTF-8 that is closed when it goes out of scope.
class Converter {
 public:
  explicit Converter(const char* to) : cd_(iconv_open(to, kUtf8.data())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of `text` converted, or nothing when any of it cannot be. A
  // character the codeset lacks fails the conversion in some C libraries
  // (glibc); in others (musl) it becomes one of the library's choosing,
  // counted as irreversible: a count above zero is a failure too.
  std::optional<std::string> convert(std::string_view text) {
    char in[GlyphTable::kMaxBytes];
    char out[GlyphTable::kMaxBytes];
    if (!ok() || text.size() > sizeof in) return std::nullopt;
    text.copy(in, text.size());
    char* in_ptr = in;
    std::size_t in_left = text.size();
    char* out_ptr = out;
    std::size_t out_left = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) != 0) return std::nullopt;
    // Stateful codesets end in their initial shift state.
    if (iconv(cd_, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    const std::string_view shown(out, sizeof out - out_left);
    if (shown.empty() || holds_control(shown)) return std::nullopt;
    return std::string(shown);
  }

 private:
  iconv_t cd_;
};

// The locale's name for character types as the environment gives it.
const char* ctype_locale_name() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// Whether the name alone settles the codeset as UTF-8, without loading the
// locale: plain ASCII locales and names that say so.
bool named_utf8(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  return is_utf8(codeset);
}

}  // namespace

std::string terminal_codeset() {
  if (named_utf8(ctype_locale_name())) return std::string(kUtf8);
  // A locale object of our own: the program's global locale stays "C".
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return std::string(kUtf8);
  std::string codeset = nl_langinfo_l(CODESET, user);
  freelocale(user);
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "US-ASCII" ||
      codeset == "ASCII" || codeset == "C" || codeset == "POSIX") {
    return std::string(kUtf8);
  }
  return codeset;
}

GlyphTable make_glyph_table(const std::string& codeset) {
  if (is_utf8(codeset)) return kUtf8Table;
  GlyphTable table;
  Converter to_codeset(codeset.c_str());
  const bool one_column_ascii_only = is_east_asian(codeset);
  for (std::size_t i = 0; i < 256; ++i) {
    const auto byte = static_cast<unsigned char>(i);
    const std::string_view glyph = utf8_glyph(byte);
    if (glyph.empty() || byte == 0) {
      // Printable ASCII is the same in every codeset a terminal speaks.
      table.set(i, kUtf8Table[i]);
    } else if (std::optional<std::string> shown =
                   one_column_ascii_only ? std::nullopt : to_codeset.convert(glyph)) {
      table.set(i, *shown);
    } else {
      const char replacement[] = {stand_in(byte).value_or(kReplacement)};
      table.set(i, std::string_view(replacement, 1));
    }
  }
  return table;
}

}  // namespace console
