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

}  // namespace
}  // namespace console
