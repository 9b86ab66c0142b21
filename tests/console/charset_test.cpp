// SPDX-License-Identifier: MIT
#include "console/charset.h"

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>
#include <wchar.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace console {
namespace {

struct GlyphCase {
  unsigned char byte;
  const char* shown;
};

TEST(GlyphTableUtf8, ShowsCodePage866) {
  const GlyphTable table = make_glyph_table("UTF-8");
  const GlyphCase cases[] = {
      {'A', "A"},  {'%', "%"},  {' ', " "},  {0xCD, "═"}, {0xBA, "║"},      {0xC9, "╔"},
      {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"}, {0xB3, "│"}, {0xB0, "░"},      {0xDB, "█"},
      {0x80, "А"}, {0x8F, "П"}, {0x9F, "Я"}, {0xA0, "а"}, {0xAF, "п"},      {0xE0, "р"},
      {0xEF, "я"}, {0xF0, "Ё"}, {0xF1, "ё"}, {0xFC, "№"}, {0xFF, "\u00a0"},
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(table[c.byte], c.shown) << int(c.byte);
}

TEST(GlyphTableUtf8, ShowsControlBytesAsPcGlyphs) {
  const GlyphTable table = make_glyph_table("UTF-8");
  const GlyphCase cases[] = {{0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"},
                             {0x1A, "→"}, {0x1B, "←"}, {0x1F, "▼"}, {0x7F, "⌂"}};
  for (const GlyphCase& c : cases) EXPECT_EQ(table[c.byte], c.shown) << int(c.byte);
}

// Whatever the codeset, no entry lets a control byte through to the
// terminal, and every entry shows something.
TEST(GlyphTable, NeverEmitsARawControlByte) {
  for (const char* codeset :
       {"UTF-8", "KOI8-R", "ISO-8859-5", "CP1251", "ANSI_X3.4-1968", "NO-SUCH-CODESET"}) {
    const GlyphTable table = make_glyph_table(codeset);
    for (int byte = 0; byte < 256; ++byte) {
      ASSERT_FALSE(table[byte].empty()) << codeset << " " << byte;
      for (char c : table[byte]) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u != 0x7F) << codeset << " byte " << byte;
      }
    }
  }
}

TEST(GlyphTable, ConvertsIntoOtherCodesetsOrShowsAQuestionMark) {
  struct Case {
    const char* codeset;
    unsigned char byte;
    const char* shown;
  };
  const Case cases[] = {
      {"KOI8-R", 0x80, "\xE1"},  // А
      {"KOI8-R", 0xCD, "\xA0"},  // ═
      {"KOI8-R", 0x01, "?"},     // no ☺ in KOI8-R
      {"CP1251", 0xEF, "\xFF"},  // я
      {"CP1251", 0x01, "?"},     // no ☺ and no stand-in
      {"ANSI_X3.4-1968", 'z', "z"},   {"ANSI_X3.4-1968", 0x80, "?"},
      {"NO-SUCH-CODESET", 'z', "z"},  {"NO-SUCH-CODESET", 0xE0, "?"},
      {"NO-SUCH-CODESET", 0x00, " "}, {"NO-SUCH-CODESET", 0xBA, "|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_glyph_table(c.codeset)[c.byte], c.shown) << c.codeset << " " << int(c.byte);
  }
}

// Where the codeset has no frame characters, the frames stay frames.
TEST(GlyphTable, DrawsFramesWithAsciiStandInsWhereTheCodesetHasNone) {
  const GlyphCase frames[] = {{0xCD, "="}, {0xC4, "-"}, {0xBA, "|"}, {0xB3, "|"}, {0xC9, "+"},
                              {0xBB, "+"}, {0xC8, "+"}, {0xBC, "+"}, {0xDA, "+"}, {0xC5, "+"},
                              {0xD1, "+"}, {0xCF, "+"}, {0xC7, "+"}, {0xB6, "+"}, {0xB0, "#"},
                              {0xDB, "#"}, {0xFE, "#"}};
  for (const char* codeset : {"CP1251", "ISO-8859-5", "ANSI_X3.4-1968"}) {
    const GlyphTable table = make_glyph_table(codeset);
    for (const GlyphCase& c : frames)
      EXPECT_EQ(table[c.byte], c.shown) << codeset << " " << int(c.byte);
  }
  // What the codeset has is converted, not stood in for.
  EXPECT_EQ(make_glyph_table("CP1251")[0x80], "\xC0");      // А
  EXPECT_EQ(make_glyph_table("ISO-8859-5")[0x80], "\xB0");  // А
  EXPECT_EQ(make_glyph_table("KOI8-R")[0xCD], "\xA0");      // ═ itself
}

// Where the terminal draws everything beyond ASCII two columns wide, rows
// stay 80 columns: one ASCII byte a cell.
TEST(GlyphTable, InEastAsianCodesetsShowsEveryCellAsOneAsciiCharacter) {
  for (const char* codeset :
       {"GB18030", "gbk", "EUC-JP", "EUC-KR", "BIG5", "BIG5-HKSCS", "SHIFT_JIS"}) {
    const GlyphTable table = make_glyph_table(codeset);
    for (int byte = 0; byte < 256; ++byte) {
      ASSERT_EQ(table[byte].size(), 1u) << codeset << " " << byte;
      const auto c = static_cast<unsigned char>(table[byte][0]);
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << codeset << " " << byte;
    }
    const GlyphCase cases[] = {{'A', "A"},  {'~', "~"},  {0x00, " "}, {0xCD, "="}, {0xBA, "|"},
                               {0xC9, "+"}, {0xB0, "#"}, {0x80, "?"}, {0xE0, "?"}, {0x01, "?"}};
    for (const GlyphCase& c : cases)
      EXPECT_EQ(table[c.byte], c.shown) << codeset << " " << int(c.byte);
  }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TerminalCodeset, PlainAsciiLocalesMeanUtf8) {
  for (const char* locale : {"C", "POSIX", "C.UTF-8", "no_SUCH.locale", "", "xx_YY.utf8@euro"}) {
    ScopedEnv all("LC_ALL", locale);
    ScopedEnv type("LC_CTYPE", "C");
    EXPECT_EQ(terminal_codeset(), "UTF-8") << locale;
  }
}

// Whether the C library has the locale `name` with the character set
// `codeset`: musl takes any name, every one in UTF-8.
bool has_locale(const char* name, std::string_view codeset) {
  locale_t probe = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (probe == static_cast<locale_t>(nullptr)) return false;
  const bool has = nl_langinfo_l(CODESET, probe) == codeset;
  freelocale(probe);
  return has;
}

// A locale whose name does not settle the codeset is looked up; the test
// needs one installed.
TEST(TerminalCodeset, ReadsTheCodesetOfAnInstalledLocale) {
  if (!has_locale("ru_RU.CP1251", "CP1251")) GTEST_SKIP() << "no ru_RU.CP1251 locale here";
  ScopedEnv all("LC_ALL", "ru_RU.CP1251");
  EXPECT_EQ(terminal_codeset(), "CP1251");
}

// In a GB18030 locale, made for the test: the locale itself measures the
// converted frame and Cyrillic characters two columns wide, and every
// glyph the table shows one column.
TEST(TerminalCodeset, InAWideLocaleEveryGlyphIsOneColumnWide) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("charset-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string made = (dir / "zh_CN.GB18030").string();
  const std::string command = "localedef -f GB18030 -i zh_CN " + made + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (status != 0 || !std::filesystem::exists(made)) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef could not make a zh_CN.GB18030 locale here (needs the "
                    "GB18030 charmap and zh_CN source, as in the locales package)";
  }
  ScopedEnv path("LOCPATH", dir.c_str());
  if (!has_locale("zh_CN.GB18030", "GB18030")) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "the C library does not take the zh_CN.GB18030 locale made here";
  }
  ScopedEnv all("LC_ALL", "zh_CN.GB18030");
  const std::string codeset = terminal_codeset();
  EXPECT_EQ(codeset, "GB18030");
  const GlyphTable table = make_glyph_table(codeset);
  locale_t wide = newlocale(LC_CTYPE_MASK, "zh_CN.GB18030", static_cast<locale_t>(nullptr));
  ASSERT_NE(wide, static_cast<locale_t>(nullptr));
  const locale_t before = uselocale(wide);
  EXPECT_EQ(wcwidth(L'\u2550'), 2);  // ═
  EXPECT_EQ(wcwidth(L'\u0410'), 2);  // А
  for (int byte = 0; byte < 256; ++byte) {
    const std::string glyph(table[byte]);
    wchar_t wc = 0;
    mbstate_t state{};
    const std::size_t used = mbrtowc(&wc, glyph.data(), glyph.size(), &state);
    EXPECT_EQ(used, glyph.size()) << byte;
    EXPECT_EQ(wcwidth(wc), 1) << byte;
  }
  uselocale(before);
  freelocale(wide);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace console
