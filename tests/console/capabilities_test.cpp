// SPDX-License-Identifier: MIT
#include "console/capabilities.h"

#include <gtest/gtest.h>

#include <string>

#include "console/parameters.h"
#include "console/terminfo.h"

namespace console {
namespace {

// A known form is taken without expanding it: each must send, for every
// sample of its row in its range, what frames send.
TEST(CapabilityTable, EachKnownFormSendsWhatFramesSend) {
  for (const StringRow& row : kStringRows) {
    ASSERT_FALSE(row.forms.empty()) << row.name;
    ASSERT_FALSE(row.samples.empty()) << row.name;
    for (const KnownForm& form : row.forms) {
      for (const Params& p : row.samples) {
        if (form.colours != 0 && p[0] >= form.colours) continue;
        EXPECT_EQ(expand(form.text, {p[0], p[1]}), ecma48(form.control, p[0], p[1]))
            << row.name << " " << form.text << " " << p[0] << "," << p[1];
      }
    }
  }
}

TEST(CapabilityTable, NamesAndPositionsAreEachUsedOnce) {
  for (std::size_t i = 0; i < kStringRows.size(); ++i) {
    for (std::size_t j = i + 1; j < kStringRows.size(); ++j) {
      EXPECT_NE(kStringRows[i].name, kStringRows[j].name);
      EXPECT_NE(kStringRows[i].index, kStringRows[j].index) << kStringRows[i].name;
    }
  }
}

// The entry's string against what frames send: a known form at once (its
// padding sends nothing), anything else by expanding it for each sample.
TEST(CapabilitySends, KnownFormsAtOnceOtherSpellingsByExpanding) {
  const StringRow& cup = row_of(StringCap::kCup);
  const StringRow& setaf = row_of(StringCap::kSetaf);
  struct Case {
    const char* name;
    const StringRow& row;
    std::string text;
    Control control;
    bool sends;
  };
  const Case cases[] = {
      {"known form", cup, "\x1b[%i%p1%d;%p2%dH", Control::kPosition, true},
      {"known form, padded", cup, "\x1b[%i%p1%d;%p2%dH$<5>", Control::kPosition, true},
      {"known form, more text", cup, "\x1b[%i%p1%d;%p2%dH$<5>x", Control::kPosition, false},
      {"known form, then a parameter", cup, "\x1b[%i%p1%d;%p2%dH%?%p1%t!%;", Control::kPosition,
       false},
      {"spelt otherwise", cup, "\x1b[%p1%{1}%+%d;%p2%{1}%+%dH", Control::kPosition, true},
      {"the other coordinate first", cup, "\x1b[%i%p2%d;%p1%dH", Control::kPosition, false},
      {"not listed", cup, "", Control::kPosition, false},
      {"the other colour form", setaf, "\x1b[38;5;%p1%dm", Control::kTextColour, false},
      {"the palette form", setaf, "\x1b[38;5;%p1%dm", Control::kIndexedText, true},
      // Known for the eight colours only: the bright ones are expanded.
      {"eight colours", setaf, "\x1b[3%p1%dm", Control::kTextColour, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sends(c.text, c.row, c.control, c.row.samples), c.sends) << c.name;
  }
  const std::span<const Params> eight = std::span(samples::kTextColours).first(8);
  EXPECT_TRUE(sends("\x1b[3%p1%dm", setaf, Control::kTextColour, eight));
}

// The reset goes as "\e[m" only where the entry's sgr0 is that SGR, the
// shifts back to the usual character set around it aside.
TEST(CapabilityTraits, TheShortResetWhereTheEntrysSgr0IsOne) {
  struct Case {
    const char* name;
    std::string sgr0;
    bool short_reset;
  };
  const Case cases[] = {
      {"alone", "\x1b[m", true},
      {"then SI", "\x1b[m\x0f", true},
      {"after ESC ( B", "\x1b(B\x1b[m", true},
      {"padded", "\x1b[m\x0f$<2>", true},
      {"with its parameter", "\x1b[0m", false},
      {"another font too", "\x1b[0;10m", false},
      {"more after it", "\x1b[m\x1b[?25h", false},
      {"not listed", "", false},
  };
  for (const Case& c : cases) {
    Capabilities caps;
    caps[StringCap::kCup] = "\x1b[%i%p1%d;%p2%dH";
    caps[StringCap::kSgr0] = c.sgr0;
    EXPECT_EQ(traits_from_terminfo(caps, ColourMode::kAnsi16).short_reset, c.short_reset) << c.name;
    caps[StringCap::kCup].clear();  // plain text: no reset at all
    EXPECT_FALSE(traits_from_terminfo(caps, ColourMode::kAnsi16).short_reset) << c.name;
  }
}

}  // namespace
}  // namespace console
