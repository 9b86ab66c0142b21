// SPDX-License-Identifier: MIT
#include "console/render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <regex>
#include <string>

#include "tests/console/ansi_screen.h"
#include "console/terminfo.h"
#include "tests/support/occurrences.h"

namespace console {
namespace {

const std::string kEsc = "\x1b[";

const GlyphTable& utf8_glyphs() {
  static const GlyphTable table = make_glyph_table("UTF-8");
  return table;
}

Renderer make_renderer(ColourMode colours, bool bce) {
  return Renderer(TerminalTraits{colours, bce}, utf8_glyphs());
}

void write(Screen& screen, const std::string& text) { screen.console_write(text); }

using support::count_of;

// ---- Exact bytes for small cases -----------------------------------------

TEST(RendererFirstFrame, WithBceErasesToTheMostCommonBlankBackground) {
  Screen screen;
  screen.set_textbackground(3);
  screen.clear();
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "0;46m" + kEsc + "2J" + kEsc + "H");
}

// What an earlier program left (a scroll region, auto wrap off) is set
// back before each frame that paints everything, where the entry can:
// the region always, the wrap where the frames rely on its deferred form.
TEST(RendererFirstFrame, SetsBackTheScrollRegionAndTheWrapItReliesOn) {
  struct Case {
    const char* name;
    bool margins, wrap_mode, deferred_wrap;
    const char* prefix;
  };
  for (const Case& c : {Case{"both", true, true, true, "\x1b[r\x1b[?7h"},
                        Case{"no smam", true, false, true, "\x1b[r"},
                        Case{"wrap not relied on", true, true, false, "\x1b[r"},
                        Case{"neither", false, false, true, ""}}) {
    TerminalTraits traits{ColourMode::kAnsi16, true};
    traits.margins = c.margins;
    traits.wrap_mode = c.wrap_mode;
    traits.deferred_wrap = c.deferred_wrap;
    Renderer renderer(traits, utf8_glyphs());
    Renderer plain(TerminalTraits{ColourMode::kAnsi16, true}, utf8_glyphs());
    Screen screen;
    write(screen, "card");
    const std::string expected = c.prefix + plain.frame(screen, {});
    EXPECT_EQ(renderer.frame(screen, {}), expected) << c.name;
    write(screen, "!");
    EXPECT_EQ(renderer.frame(screen, {}).find("\x1b[r"), std::string::npos) << c.name;
    renderer.invalidate(Renderer::Shown::kDrawnOver);
    EXPECT_EQ(renderer.frame(screen, {}).rfind(c.prefix, 0), 0u) << c.name;
  }
}

TEST(RendererFirstFrame, WithoutBceWritesEveryCell) {
  Screen screen;
  Renderer renderer = make_renderer(ColourMode::kAnsi16, false);
  const std::string out = renderer.frame(screen, {});
  EXPECT_EQ(out.substr(0, 14), kEsc + "2J" + kEsc + "H" + kEsc + "0;40m");
  EXPECT_EQ(count_of(out, " "), kRows * kColumns);
  EXPECT_EQ(out.substr(out.size() - 3), kEsc + "H");
}

TEST(RendererFrames, SendAttributesOnlyWhenTheyChange) {
  Screen screen;
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  renderer.frame(screen, {});
  screen.set_textcolor(14);
  screen.set_textbackground(1);
  write(screen, "AB");
  screen.set_textcolor(14);
  write(screen, "C");
  screen.set_textcolor(3);
  screen.set_textbackground(2);
  write(screen, " ");  // a blank cell needs its background alone
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "44;93mABC" + kEsc + "42m ");
}

TEST(RendererFrames, AnUnchangedScreenCostsNothing) {
  Screen screen;
  write(screen, "hello");
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  renderer.frame(screen, {});
  EXPECT_EQ(renderer.frame(screen, {}), "");
}

TEST(RendererFrames, ABlankCellIsComparedByItsBackgroundOnly) {
  Screen screen;
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  renderer.frame(screen, {});
  screen.set_textcolor(12);
  screen.set_textcolor(12 | 128);
  write(screen, "  ");
  screen.console_write("\r");
  // The cursor has moved back; the spaces themselves need nothing.
  EXPECT_EQ(renderer.frame(screen, {}), "");
}

TEST(RendererFrames, MovesTheCursorOnlyWhereNeeded) {
  struct Case {
    int row, col;
    std::string move;
  };
  // From home over blank cells in the current colours: spaces where they
  // are no longer than a move forward, then forward; anywhere else by
  // position.
  const Case cases[] = {{0, 1, " "},           {0, 4, "    "},      {0, 5, kEsc + "5C"},
                        {0, 40, kEsc + "40C"}, {3, 0, kEsc + "4H"}, {24, 79, kEsc + "25;80H"}};
  for (const Case& c : cases) {
    Screen moved;
    Renderer fresh = make_renderer(ColourMode::kAnsi16, true);
    fresh.frame(moved, {});
    moved.console_write(std::string(static_cast<std::size_t>(c.row), '\n'));
    for (int i = 0; i < c.col; ++i) moved.stdout_put(' ');
    EXPECT_EQ(fresh.frame(moved, {}), c.move) << c.row << "," << c.col;
  }
}

TEST(RendererFrames, WritesASpaceOnlyWhereItShowsTheCellAlike) {
  for (const int between : {1, 0}) {
    Screen screen;
    screen.set_textbackground(1);
    write(screen, "a");
    screen.set_textbackground(between);
    write(screen, " ");
    screen.set_textbackground(1);
    write(screen, "b");
    Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
    renderer.frame(screen, {});
    screen.console_write("\r");
    screen.stdout_put('x');
    screen.stdout_put(' ');
    screen.stdout_put('y');
    // The pen is blue: a space shows the blank between only if it is blue.
    EXPECT_EQ(renderer.frame(screen, {}), between == 1 ? "\rx y" : "\rx" + kEsc + "Cy");
  }
}

TEST(RendererFrames, PlacesTheCursorAnewAfterTheLastColumn) {
  Screen screen;
  write(screen, std::string(kColumns, 'x') + "y");
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "0;40m" + kEsc + "2J" + kEsc + "H" + kEsc + "37m" +
                                            std::string(kColumns, 'x') + kEsc + "2Hy");
  // On a wider terminal column 81 exists, so no wrap is pending; the next
  // row still needs a move.
  Renderer wide = make_renderer(ColourMode::kAnsi16, true);
  EXPECT_NE(wide.frame(screen, {30, 100}).find(std::string(kColumns, 'x') + kEsc + "2Hy"),
            std::string::npos);
}

// Where the wrap waits for the next character (am with xenl), a row
// written to its last column carries on at the start of the next; an
// erase there, which a pending wrap would misplace, is placed first.
TEST(RendererFrames, CarriesOnFromADeferredWrap) {
  TerminalTraits traits{ColourMode::kAnsi16, true};
  traits.erase_chars = true;
  traits.deferred_wrap = true;
  Screen screen;
  write(screen, std::string(kColumns, 'x') + "y");
  Renderer renderer(traits, utf8_glyphs());
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "0;40m" + kEsc + "2J" + kEsc + "H" + kEsc + "37m" +
                                            std::string(kColumns, 'x') + "y");
  Screen next;
  Renderer again(traits, utf8_glyphs());
  again.frame(next, {});
  write(next, std::string(kColumns, 'x'));
  next.set_textbackground(4);
  write(next, std::string(40, ' '));
  EXPECT_EQ(again.frame(next, {}), kEsc + "37m" + std::string(kColumns, 'x') + kEsc + "41m" + kEsc +
                                       "2H" + kEsc + "40X" + kEsc + "40C");
}

// A blank run whose background is sent anyway takes the colour of the
// text after it in the same SGR, where that text has its background.
TEST(RendererFrames, SetsABlankRunsBackgroundAndTheNextTextInOneSgr) {
  struct Case {
    int text_background;
    std::string sent;
  };
  const Case cases[] = {{7, kEsc + "47;30m    ab"}, {1, kEsc + "47m    " + kEsc + "44;30mab"}};
  for (const Case& c : cases) {
    Screen screen;
    Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
    renderer.frame(screen, {});
    screen.set_textbackground(7);
    write(screen, "    ");
    screen.set_textcolor(0);
    screen.set_textbackground(c.text_background);
    write(screen, "ab");
    EXPECT_EQ(renderer.frame(screen, {}), c.sent) << c.text_background;
  }
}

// An erase leaves the cursor where it was, a write moves it past the
// cells: each is weighed with the move on that it leaves.
TEST(RendererFrames, ErasesABlankRunWhereThatIsShorterWithTheMoveOn) {
  TerminalTraits traits{ColourMode::kAnsi16, true, true, true, true};
  struct Case {
    const char* name;
    int next_row, next_col;
    std::string run;  // the blank run at the top left as sent
  };
  const Case cases[] = {
      {"a position next anyway", 1, 1, kEsc + "24X"},
      {"the next cell right after", 0, 24, " " + kEsc + "23b"},
  };
  for (const Case& c : cases) {
    Screen screen;
    Renderer renderer(traits, utf8_glyphs());
    renderer.frame(screen, {});
    screen.set_textbackground(3);
    write(screen, std::string(24, ' '));
    screen.set_textbackground(0);
    screen.console_write("\r");
    screen.console_write(std::string(static_cast<std::size_t>(c.next_row), '\n'));
    for (int i = 0; i < c.next_col; ++i) screen.stdout_put(' ');
    write(screen, "a");
    const std::string out = renderer.frame(screen, {});
    EXPECT_EQ(out.substr(0, 5 + c.run.size()), kEsc + "46m" + c.run) << c.name << ": " << out;
  }
}

// NEL and a short way along the row, where the entry has NEL, in place of
// a position.
TEST(RendererFrames, StartsTheNextRowByNelWhereShorter) {
  for (const bool nel : {true, false}) {
    TerminalTraits traits{ColourMode::kAnsi16, true};
    traits.next_line = nel;
    Screen screen;
    Renderer renderer(traits, utf8_glyphs());
    renderer.frame(screen, {});
    write(screen, "ab\r\n c\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nd\r\n e");
    const std::string sent = renderer.frame(screen, {});
    // The blank before "c" is in the pen's colours: written again, it is
    // shorter than a move forward.
    const std::string expected =
        nel ? kEsc +
                  "37mab\x1b"
                  "E c" +
                  kEsc +
                  "10Hd\x1b"
                  "E e"
            : kEsc + "37mab" + kEsc + "2;2Hc" + kEsc + "10Hd" + kEsc + "11;2He";
    EXPECT_EQ(sent, expected) << nel;
  }
}

TEST(RendererFrames, ASmallTerminalShowsThePartThatFits) {
  Screen screen;
  write(screen, "0123456789ABCDEF\r\n\r\n\r\nhidden row");
  screen.console_write("\r");
  screen.console_write(std::string(20, '\n'));
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  // Rows 4 and below and columns 11 and right are not sent; the cursor
  // stands as near to the screen's as the terminal allows.
  EXPECT_EQ(renderer.frame(screen, {3, 10}),
            kEsc + "0;40m" + kEsc + "2J" + kEsc + "H" + kEsc + "37m0123456789" + kEsc + "3H");
}

TEST(RendererFrames, ANewTerminalSizeRepaintsFromScratch) {
  Screen screen;
  write(screen, "abc");
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  renderer.frame(screen, {});
  const std::string again = renderer.frame(screen, {30, 100});
  EXPECT_EQ(again.substr(0, 11), kEsc + "0;40m" + kEsc + "2J");
  EXPECT_NE(again.find("abc"), std::string::npos);
}

TEST(RendererFrames, AfterInvalidateTheNextFrameRepaintsInFull) {
  Screen screen;
  write(screen, "abc");
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  const std::string first = renderer.frame(screen, {});
  EXPECT_TRUE(renderer.frame(screen, {}).empty());
  renderer.invalidate(Renderer::Shown::kLost);
  EXPECT_EQ(renderer.frame(screen, {}), first);
}

TEST(RendererFrames, AfterBeingDrawnOverTheNextFrameRepaintsInFull) {
  Screen screen;
  write(screen, "abc");
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  const std::string first = renderer.frame(screen, {});
  renderer.invalidate(Renderer::Shown::kDrawnOver);
  EXPECT_EQ(renderer.frame(screen, {}), first);
}

TEST(RendererFrames, PreparesTheRestoreBytesAfterEachFrame) {
  Screen screen;
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  EXPECT_EQ(renderer.restore_bytes(), kEsc + "0m" + kEsc + "1;1H");  // before any frame
  write(screen, "\r\n\r\n\r\n   abc");
  renderer.frame(screen, {});
  EXPECT_EQ(renderer.restore_bytes(), kEsc + "0m" + kEsc + "4;7H");
  renderer.final_frame(screen, {10, 5});  // the cursor as near as fits
  EXPECT_EQ(renderer.restore_bytes(), kEsc + "0m" + kEsc + "4;5H");
  TerminalTraits text;
  text.cursor_addressing = false;
  EXPECT_EQ(Renderer(text, utf8_glyphs()).restore_bytes(), "");
}

// Auto margins that wrap at once: writing the bottom-right cell would
// scroll the whole screen up a row.
TEST(RendererFrames, LeavesTheBottomRightCellWhereWritingItScrolls) {
  // As in the screen model, where a write there scrolls too, the cell is
  // a blank; here in a colour of its own.
  Screen screen;
  screen.set_textbackground(1);
  screen.clear();
  for (int i = 0; i < kRows - 1; ++i) write(screen, "\r\n");
  screen.set_textbackground(2);
  write(screen, std::string(kColumns - 1, 'q'));
  TerminalTraits scrolls{ColourMode::kAnsi8, false};
  scrolls.last_cell_scrolls = true;
  Renderer renderer(scrolls, utf8_glyphs());
  const std::string out = renderer.frame(screen, {});
  EXPECT_EQ(count_of(out, "q"), kColumns - 1);
  // The terminal's cursor already stands where the screen's does.
  EXPECT_TRUE(out.ends_with(std::string(kColumns - 1, 'q')));
  EXPECT_EQ(renderer.frame(screen, {}), "");  // not tried again
  // Where the terminal's last cell is not the screen's, or the terminal
  // waits to wrap, the cell is written.
  const std::regex written("q\x1b\\[[0-9;]*m \x1b\\[[0-9;]*H$");
  EXPECT_TRUE(
      std::regex_search(make_renderer(ColourMode::kAnsi8, false).frame(screen, {}), written));
  EXPECT_TRUE(std::regex_search(Renderer(scrolls, utf8_glyphs()).frame(screen, {30, 100}),
                                std::regex("q\x1b\\[[0-9;]*m ")));
  // Blanks alike: the last row's run stops a cell short.
  Screen blank;
  blank.set_textbackground(1);
  blank.clear();
  EXPECT_EQ(count_of(Renderer(scrolls, utf8_glyphs()).frame(blank, {}), " "), kRows * kColumns - 1);
  EXPECT_EQ(count_of(make_renderer(ColourMode::kAnsi8, false).frame(blank, {}), " "),
            kRows * kColumns);
}

TEST(RendererFrames, ClearsInsteadOfRepaintingWhenThatIsShorter) {
  Screen screen;
  screen.set_textbackground(4);
  screen.console_write(std::string(20 * kColumns, '#'));
  for (const bool bce : {true, false}) {
    Screen changed = screen;
    Renderer renderer = make_renderer(ColourMode::kAnsi16, bce);
    renderer.frame(changed, {});
    changed.set_textbackground(0);
    changed.clear();
    const std::string out = renderer.frame(changed, {});
    if (bce) {
      EXPECT_EQ(out, kEsc + "40m" + kEsc + "2J" + kEsc + "H");
    } else {
      // Erased cells would show the terminal's own colours.
      EXPECT_EQ(out.find(kEsc + "2J"), std::string::npos);
      EXPECT_EQ(count_of(out, " "), 20 * kColumns);
    }
  }
}

// The clear is taken once the cells to repaint outnumber, by more than the
// clear's own cost, those it would leave to paint again: text kept on the
// screen is repainted after a clear, so it raises the bar by its cells.
TEST(RendererFrames, ClearsOnlyPastTheCellsItWouldLeaveToPaint) {
  struct Case {
    int kept_text;  // cells of text alike in both frames
    int cleared;    // cells of text blank in the second
    bool clears;
  };
  const Case cases[] = {{0, 2, false}, {0, 3, true}, {10, 12, false}, {10, 13, true},
                        {0, kColumns * kRows, true}};
  for (const Case& c : cases) {
    Screen first;
    write(first, std::string(static_cast<std::size_t>(c.kept_text), 'x'));
    first.set_textbackground(4);
    write(first, std::string(static_cast<std::size_t>(c.cleared), '#'));
    Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
    renderer.frame(first, {});
    Screen second;
    write(second, std::string(static_cast<std::size_t>(c.kept_text), 'x'));
    const std::string out = renderer.frame(second, {});
    EXPECT_EQ(out.find(kEsc + "2J") != std::string::npos, c.clears)
        << c.kept_text << " kept, " << c.cleared << " cleared";
  }
}

TEST(RendererColours, MapDosNumbersOntoAnsi) {
  struct Case {
    int fg, bg;
    std::string sgr;
  };
  const Case cases[] = {
      {0, 7, "47;30"},  {1, 0, "40;34"},  {4, 1, "44;31"}, {6, 3, "46;33"},
      {7, 5, "45;37"},  {8, 6, "43;90"},  {9, 2, "42;94"}, {12, 4, "41;91"},
      {14, 0, "40;93"}, {15, 0, "40;97"}, {3, 6, "43;36"}, {13, 0, "40;95"},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.set_textcolor(c.fg);
    screen.set_textbackground(c.bg);
    write(screen, "A");
    Renderer renderer = make_renderer(ColourMode::kAnsi16, false);
    EXPECT_NE(renderer.frame(screen, {}).find(kEsc + "0;" + c.sgr + "mA"), std::string::npos)
        << c.fg << " on " << c.bg;
  }
}

// The form of an entry that gives its colours as palette numbers only.
TEST(RendererColours, IndexedColoursAreTheAnsiNumbersOfThePalette) {
  Screen screen;
  TerminalTraits indexed{ColourMode::kAnsi16, true};
  indexed.indexed = true;
  Renderer renderer(indexed, utf8_glyphs());
  renderer.frame(screen, {});
  screen.set_textcolor(6);
  screen.set_textbackground(1);
  write(screen, "b");
  screen.set_textcolor(13);
  write(screen, "m");
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "48;5;4;38;5;3mb" + kEsc + "38;5;13mm");
  indexed.colours = ColourMode::kAnsi8;  // bright text as bold, base as a number
  Renderer eight(indexed, utf8_glyphs());
  eight.frame(Screen{}, {});
  EXPECT_EQ(eight.frame(screen, {}), kEsc + "48;5;4;38;5;3mb" + kEsc + "1;38;5;5mm");
}

TEST(RendererColours, TrueColourUsesTheVgaPalette) {
  Screen screen;
  Renderer renderer = make_renderer(ColourMode::kTrueColour, true);
  renderer.frame(screen, {});
  screen.set_textcolor(6);
  screen.set_textbackground(1);
  write(screen, "b");
  screen.set_textcolor(13);
  write(screen, "m");
  EXPECT_EQ(renderer.frame(screen, {}),
            kEsc + "48;2;0;0;170;38;2;170;85;0mb" + kEsc + "38;2;255;85;255mm");
}

TEST(RendererColours, BlinkIsSwitchedOnAndOff) {
  Screen screen;
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  renderer.frame(screen, {});
  screen.set_textcolor(7 | 128);
  write(screen, "a");
  screen.set_textcolor(7);
  write(screen, "b");
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "37;5ma" + kEsc + "25mb");
}

TEST(RendererColours, NoColourSendsNoColourAttributes) {
  Screen screen;
  screen.set_textcolor(14 | 128);
  screen.set_textbackground(1);
  screen.clear();
  write(screen, "warn");
  screen.set_textcolor(2);
  write(screen, "ok");
  for (const bool bce : {true, false}) {
    Renderer renderer = make_renderer(ColourMode::kNone, bce);
    const std::string out = renderer.frame(screen, {});
    EXPECT_EQ(out, kEsc + "0m" + kEsc + "2J" + kEsc + "H" + kEsc + "5mwarn" + kEsc + "25mok");
  }
}

TEST(RendererGlyphs, ControlBytesInCellsShowAsGlyphs) {
  Screen screen;
  for (std::uint8_t byte : {0x1B, 0x07, 0x00, 0x7F, 0xCD}) screen.stdout_put(byte);
  Renderer renderer = make_renderer(ColourMode::kAnsi16, true);
  const std::string out = renderer.frame(screen, {});
  // The zero byte is a blank cell like those the first frame erased.
  EXPECT_NE(out.find("←• ⌂═"), std::string::npos);
  EXPECT_EQ(count_of(out, "\x1b"), count_of(out, "\x1b["));
  EXPECT_EQ(out.find('\a'), std::string::npos);
}

// ---- Terminals as their capabilities describe them ------------------------

Renderer make_renderer(TerminalTraits traits) { return Renderer(traits, utf8_glyphs()); }

TEST(RendererRepeat, SendsARunOfOneByteCharactersAsOneRepeat) {
  TerminalTraits traits;
  traits.bce = true;
  traits.repeat = true;
  Screen screen;
  Renderer renderer = make_renderer(traits);
  renderer.frame(screen, {});
  write(screen, std::string(30, 'x') + "yy");
  screen.set_textbackground(4);
  write(screen, std::string(12, ' '));
  // Frame characters are repeated as themselves: some terminals repeat
  // only one-byte characters.
  screen.console_write("\xCD\xCD\xCD");
  EXPECT_EQ(renderer.frame(screen, {}),
            kEsc + "37mx" + kEsc + "29byy" + kEsc + "41m " + kEsc + "11b═══");
}

TEST(RendererRepeat, ARunUpToTheLastColumnPlacesTheCursorAnew) {
  TerminalTraits traits;
  traits.bce = true;
  traits.repeat = true;
  Screen screen;
  Renderer renderer = make_renderer(traits);
  renderer.frame(screen, {});
  write(screen, std::string(kColumns, '-') + "z");
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "37m-" + kEsc + "79b" + kEsc + "2Hz");
}

TEST(RendererErase, ErasesALongBlankRunWhereErasedCellsTakeTheBackground) {
  TerminalTraits traits;
  traits.bce = true;
  traits.erase_chars = true;
  Screen screen;
  Renderer renderer = make_renderer(traits);
  renderer.frame(screen, {});
  screen.set_textbackground(2);
  write(screen, std::string(40, ' '));
  screen.console_write("\r");
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "42m" + kEsc + "40X");
  // Without bce the erased cells would take the terminal's own colours.
  traits.bce = false;
  Renderer blind = make_renderer(traits);
  EXPECT_EQ(blind.frame(screen, {}).find('X'), std::string::npos);
}

// Where erased cells take the background, a background that lies in two
// runs of a row under something else (a band under a panel) is erased
// once over the whole stretch, the rows of one background together; the
// panel is painted on top after.
TEST(RendererLayers, ErasesABandUnderAPanelOnceThenPaintsThePanel) {
  TerminalTraits traits;
  traits.bce = true;
  traits.erase_chars = true;
  traits.repeat = true;
  traits.vertical = true;
  Screen screen;
  for (const int row : {0, 1, 2, 3}) {
    const bool band = row == 1 || row == 3;
    screen.set_textbackground(0);
    write(screen, " ");
    if (band) {
      screen.set_textbackground(1);
      write(screen, "   ");
      screen.set_textcolor(0);
      screen.set_textbackground(7);
      write(screen, "ab");
      screen.set_textbackground(1);
      write(screen, "   ");
    }
    screen.set_textbackground(0);
    screen.console_write("\r\n");
  }
  Renderer renderer = make_renderer(traits);
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "0;40m" + kEsc + "2J" + kEsc + "44m" + kEsc +
                                            "2;2H" + kEsc + "8X" + kEsc + "2B" + kEsc + "8X" +
                                            kEsc + "2;5H" + kEsc + "47;30mab" + kEsc + "4;5Hab" +
                                            kEsc + "5H");
  // Text straight on the band: its colour joins the band's SGR, which
  // only erases follow.
  Screen on_band;
  for (const int row : {0, 1, 2, 3}) {
    on_band.set_textbackground(0);
    write(on_band, " ");
    if (row == 1 || row == 3) {
      on_band.set_textbackground(1);
      on_band.set_textcolor(0);
      write(on_band, std::string(10, ' ') + "ab" + std::string(10, ' '));
    }
    on_band.set_textbackground(0);
    on_band.console_write("\r\n");
  }
  EXPECT_EQ(make_renderer(traits).frame(on_band, {}),
            kEsc + "0;40m" + kEsc + "2J" + kEsc + "44;30m" + kEsc + "2;2H" + kEsc + "22X" + kEsc +
                "2B" + kEsc + "22X" + kEsc + "2;12Hab" + kEsc + "4;12Hab" + kEsc + "5H");
  // Without a way down the rows are each placed.
  traits.vertical = false;
  EXPECT_NE(make_renderer(traits)
                .frame(screen, {})
                .find(kEsc + "2;2H" + kEsc + "8X" + kEsc + "4;2H" + kEsc + "8X"),
            std::string::npos);
}

TEST(RendererEightColours, DrawsBrightTextAsBoldPlusTheBase) {
  TerminalTraits traits;
  traits.colours = ColourMode::kAnsi8;
  traits.bce = true;
  Screen screen;
  Renderer renderer = make_renderer(traits);
  renderer.frame(screen, {});
  screen.set_textbackground(1);
  screen.set_textcolor(14);
  write(screen, "Y");
  screen.set_textcolor(6);
  write(screen, "b");
  screen.set_textcolor(12);
  write(screen, "R");
  screen.set_textcolor(15);
  write(screen, "W");
  const std::string out = renderer.frame(screen, {});
  EXPECT_EQ(out, kEsc + "44;1;33mY" + kEsc + "22mb" + kEsc + "1;31mR" + kEsc + "37mW");
  // Without bold the bright colours show as their base.
  traits.bold = false;
  Renderer plain = make_renderer(traits);
  const std::string base = plain.frame(screen, {});
  EXPECT_NE(base.find("33mYb" + kEsc + "31mR" + kEsc + "37mW"), std::string::npos) << base;
  EXPECT_EQ(base.find(";1;"), std::string::npos);
}

TEST(RendererNoBlink, SendsNoBlinkWhereTheTerminalHasNone) {
  TerminalTraits traits;
  traits.colours = ColourMode::kNone;
  traits.blink = false;
  Screen screen;
  screen.set_textcolor(14 | 128);
  write(screen, "warn");
  Renderer renderer = make_renderer(traits);
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "0m" + kEsc + "2J" + kEsc + "Hwarn");
}

// Where the entry's own reset leaves SGR 0's parameter to its default,
// every reset goes so: alone in a frame, at the end of the last one, and
// in a signal handler's bytes; one with colours after it keeps its 0.
TEST(RendererReset, SpeltAsTheEntrySpellsIt) {
  TerminalTraits traits;
  traits.colours = ColourMode::kNone;
  traits.blink = false;
  traits.short_reset = true;
  Screen screen;
  write(screen, "warn");
  Renderer renderer = make_renderer(traits);
  EXPECT_EQ(renderer.restore_bytes(), kEsc + "m" + kEsc + "1;1H");
  EXPECT_EQ(renderer.frame(screen, {}), kEsc + "m" + kEsc + "2J" + kEsc + "Hwarn");
  EXPECT_EQ(renderer.reset_attributes(), kEsc + "m");
  EXPECT_EQ(renderer.final_frame(screen, {}), kEsc + "m");
  traits.colours = ColourMode::kAnsi16;
  Renderer coloured = make_renderer(traits);
  const std::string out = coloured.frame(screen, {});
  EXPECT_NE(out.find(kEsc + "0;"), std::string::npos) << out;
  EXPECT_EQ(out.find(kEsc + "m"), std::string::npos) << out;
}

TEST(RendererText, WithoutCursorAddressingWritesPlainLines) {
  TerminalTraits traits;
  traits.colours = ColourMode::kNone;
  traits.cursor_addressing = false;
  Screen screen;
  Renderer renderer = make_renderer(traits);
  EXPECT_EQ(renderer.frame(screen, {}), "");  // a blank screen has no text
  EXPECT_EQ(renderer.reset_attributes(), "");
  screen.set_textcolor(14 | 128);
  screen.set_textbackground(1);
  write(screen, "\r\n  Title   \r\n\r\n");
  screen.console_write(std::string_view("\xC9\xCD\x00\x1B", 4));
  const std::string out = renderer.frame(screen, {});
  EXPECT_EQ(out, "\r\n  Title\r\n\r\n╔═ ←\r\n");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(renderer.frame(screen, {}), "");  // nothing new to show
  screen.clear();
  write(screen, "next");
  EXPECT_EQ(renderer.frame(screen, {}), "next\r\n");
}

// A smaller terminal gets the part that fits: each row cut at its width,
// the rows below its height left out, so nothing wraps or scrolls.
TEST(RendererText, CutToTheTerminalsSize) {
  TerminalTraits traits;
  traits.colours = ColourMode::kNone;
  traits.cursor_addressing = false;
  Screen screen;
  write(screen, "first row, long\r\nsecond\r\n\r\nfourth");
  struct Case {
    const char* name;
    TerminalSize size;
    const char* text;
  };
  for (const Case& c : {
           Case{"the whole screen", {}, "first row, long\r\nsecond\r\n\r\nfourth\r\n"},
           Case{"narrower", {25, 6}, "first\r\nsecond\r\n\r\nfourth\r\n"},
           Case{"lower", {2, 80}, "first row, long\r\nsecond\r\n"},
           Case{"both, blank tail dropped", {3, 3}, "fir\r\nsec\r\n"},
       }) {
    Renderer renderer = make_renderer(traits);
    EXPECT_EQ(renderer.frame(screen, c.size), c.text) << c.name;
  }
}

// Where the terminal's output processing adds the CR to each line feed,
// the lines end in a line feed alone, so that CR LF arrives; the text is
// otherwise the same, and unchanged text is still not sent again when the
// modes are learnt between frames.
TEST(RendererText, LinesEndInALineFeedWhereTheTerminalAddsTheReturn) {
  TerminalTraits traits;
  traits.colours = ColourMode::kNone;
  traits.cursor_addressing = false;
  Screen screen;
  write(screen, "first\r\n\r\n third\r");
  Renderer renderer = make_renderer(traits);
  renderer.set_line_feed_adds_return(true);
  EXPECT_EQ(renderer.frame(screen, {}), "first\n\n third\n");
  renderer.set_line_feed_adds_return(false);
  EXPECT_EQ(renderer.frame(screen, {}), "");
  write(screen, "!");
  EXPECT_EQ(renderer.frame(screen, {}), "first\r\n\r\n!third\r\n");
}

// Printed text is never drawn over there, only scrolled on: a resize or
// another program's output is no reason to print it again.
TEST(RendererText, AfterBeingDrawnOverSendsTheTextOnlyIfItChanged) {
  TerminalTraits traits;
  traits.cursor_addressing = false;
  Renderer renderer(traits, utf8_glyphs());
  Screen screen;
  write(screen, "card");
  EXPECT_EQ(renderer.frame(screen, {}), "card\r\n");
  renderer.invalidate(Renderer::Shown::kDrawnOver);
  EXPECT_EQ(renderer.frame(screen, {30, 100}), "");
  write(screen, "!");
  EXPECT_EQ(renderer.frame(screen, {}), "card!\r\n");
  renderer.invalidate(Renderer::Shown::kLost);  // a frame that did not get through whole
  EXPECT_EQ(renderer.frame(screen, {}), "card!\r\n");
}

// The strings of an entry of the xterm kind, as its terminfo source
// spells them.
Capabilities xterm_like() {
  Capabilities caps;
  caps[BoolCap::kBce] = true;
  caps[BoolCap::kAm] = true;
  caps[BoolCap::kXenl] = true;
  caps[NumberCap::kColors] = 256;
  caps[StringCap::kCup] = "\x1b[%i%p1%d;%p2%dH";
  caps[StringCap::kCuf] = "\x1b[%p1%dC";
  caps[StringCap::kCuf1] = "\x1b[C";
  caps[StringCap::kRep] = "%p1%c\x1b[%p2%{1}%-%db";
  caps[StringCap::kEch] = "\x1b[%p1%dX";
  caps[StringCap::kSetaf] = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  caps[StringCap::kSetab] = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  caps[StringCap::kBold] = "\x1b[1m";
  caps[StringCap::kBlink] = "\x1b[5m";
  caps[StringCap::kNel] =
      "\x1b"
      "E";
  caps[StringCap::kCsr] = "\x1b[%i%p1%d;%p2%dr";
  caps[StringCap::kSmam] = "\x1b[?7h";
  return caps;
}

// The scroll region and the wrap mode are set back where the entry can
// set them, and only in its usual forms.
TEST(TraitsFromTerminfo, MarginsAndWrapModeFollowTheEntry) {
  const Capabilities xterm = xterm_like();
  Capabilities no_smam = xterm;  // as tmux-256color
  no_smam[StringCap::kSmam].clear();
  Capabilities other_csr = xterm;  // a region set some other way
  other_csr[StringCap::kCsr] = "\x1b[%p1%d;%p2%dr";
  Capabilities other_smam = xterm;
  other_smam[StringCap::kSmam] = "\x1b[?7l";
  struct Case {
    const char* name;
    std::optional<Capabilities> caps;
    bool margins, wrap_mode;
  };
  for (const Case& c :
       {Case{"xterm", xterm, true, true}, Case{"no smam", no_smam, true, false},
        Case{"other csr", other_csr, false, true}, Case{"other smam", other_smam, true, false},
        Case{"unknown", std::nullopt, false, false}}) {
    const TerminalTraits got = traits_from_terminfo(c.caps, ColourMode::kAnsi16);
    EXPECT_EQ(got.margins, c.margins) << c.name;
    EXPECT_EQ(got.wrap_mode, c.wrap_mode) << c.name;
  }
}

TEST(TraitsFromTerminfo, FollowTheEntry) {
  const Capabilities xterm = xterm_like();
  Capabilities linux = xterm;
  linux[NumberCap::kColors] = 8;
  linux[StringCap::kRep].clear();
  linux[StringCap::kSetaf] = "\x1b[3%p1%dm";
  linux[StringCap::kSetab] = "\x1b[4%p1%dm";
  Capabilities direct = linux;  // eight colour numbers, 24-bit colour said apart
  direct.rgb = true;
  Capabilities vt100 = xterm;
  vt100[BoolCap::kBce] = false;
  vt100[NumberCap::kColors] = -1;
  vt100[StringCap::kCup] = "\x1b[%i%p1%d;%p2%dH$<5>";
  vt100[StringCap::kRep] = vt100[StringCap::kEch] = vt100[StringCap::kSetaf] =
      vt100[StringCap::kSetab] = "";
  vt100[StringCap::kBold] = "\x1b[1m$<2>";
  vt100[StringCap::kBlink] = "\x1b[5m$<2>";
  Capabilities dumb{};
  dumb[BoolCap::kAm] = true;
  Capabilities no_setab = xterm;
  no_setab[StringCap::kSetab].clear();
  Capabilities vt52{};  // cursor addressing of its own, no ECMA-48 at all
  vt52[StringCap::kCup] = "\x1bY%p1%' '%+%c%p2%' '%+%c";
  vt52[StringCap::kCuf1] =
      "\x1b"
      "C";
  Capabilities ansi = linux;  // auto margins that wrap at once
  ansi[BoolCap::kXenl] = false;
  ansi[BoolCap::kBce] = false;
  Capabilities other_bright = xterm;  // 256 colours, bright ones not as SGR 90-97
  other_bright[StringCap::kSetaf] = "\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m";
  Capabilities urxvt = xterm;  // colours only as palette numbers
  urxvt[StringCap::kSetaf] = "\x1b[38;5;%p1%dm";
  urxvt[StringCap::kSetab] = "\x1b[48;5;%p1%dm";
  Capabilities no_forward = xterm;
  no_forward[StringCap::kCuf].clear();
  Capabilities other_forms = xterm;  // what frames never send as it is
  other_forms[StringCap::kRep] = "%p1%c\x1b[%p2%db";
  other_forms[StringCap::kEch] = "\x1b[%p1%dP";
  other_forms[StringCap::kBold] = "\x1b[1;2m";
  other_forms[StringCap::kBlink] = "\x1b[6m";

  using M = ColourMode;
  struct Case {
    const char* name;
    std::optional<Capabilities> caps;
    M wanted;
    TerminalTraits traits;
  };
  const Case cases[] = {
      {"unknown", std::nullopt, M::kAnsi16, {M::kAnsi16, false, true, false, false, true, true}},
      {"unknown, truecolor",
       std::nullopt,
       M::kTrueColour,
       {M::kTrueColour, false, true, false, false, true, true}},
      {"xterm", xterm, M::kAnsi16, {M::kAnsi16, true, true, true, true, true, true}},
      {"xterm, truecolor",
       xterm,
       M::kTrueColour,
       {M::kTrueColour, true, true, true, true, true, true}},
      {"xterm, NO_COLOR", xterm, M::kNone, {M::kNone, true, true, true, true, true, true}},
      {"linux", linux, M::kAnsi16, {M::kAnsi8, true, true, false, true, true, true}},
      {"linux, truecolor", linux, M::kTrueColour, {M::kAnsi8, true, true, false, true, true, true}},
      {"RGB, truecolor",
       direct,
       M::kTrueColour,
       {M::kTrueColour, true, true, false, true, true, true}},
      {"RGB", direct, M::kAnsi16, {M::kAnsi8, true, true, false, true, true, true}},
      {"vt100", vt100, M::kAnsi16, {M::kNone, false, true, false, false, true, true}},
      {"vt100, truecolor",
       vt100,
       M::kTrueColour,
       {M::kNone, false, true, false, false, true, true}},
      {"no setab", no_setab, M::kAnsi16, {M::kNone, true, true, true, true, true, true}},
      {"other bright", other_bright, M::kAnsi16, {M::kAnsi8, true, true, true, true, true, true}},
      {"palette numbers",
       urxvt,
       M::kAnsi16,
       {M::kAnsi16, true, true, true, true, true, true, true, false, true}},
      {"no cuf", no_forward, M::kAnsi16, {M::kAnsi16, true, true, true, true, true, true, false}},
      {"other forms",
       other_forms,
       M::kAnsi16,
       {M::kAnsi16, true, true, false, false, false, false}},
      {"ansi", ansi, M::kAnsi16, {M::kAnsi8, false, true, false, true, true, true, true, true}},
      {"dumb", dumb, M::kAnsi16, {M::kNone, false, false, false, false, false, false, false}},
      {"vt52", vt52, M::kAnsi16, {M::kNone, false, false, false, false, false, false, false}},
  };
  // The wrap deferred (am with xenl) and NEL, where the entry addresses
  // the cursor.
  Capabilities linux_nel = linux;  // NEL as CR LF, which frames do not send
  linux_nel[StringCap::kNel] = "\r\n";
  struct Rows {
    const char* name;
    std::optional<Capabilities> caps;
    bool deferred_wrap, next_line;
  };
  const Rows rows[] = {{"unknown", std::nullopt, false, false},
                       {"xterm", xterm, true, true},
                       {"vt100", vt100, true, true},
                       {"linux", linux_nel, true, false},
                       {"ansi", ansi, false, true},
                       {"dumb", dumb, false, false},
                       {"vt52", vt52, false, false}};
  for (const Rows& r : rows) {
    const TerminalTraits got = traits_from_terminfo(r.caps, ColourMode::kAnsi16);
    EXPECT_EQ(got.deferred_wrap, r.deferred_wrap) << r.name;
    EXPECT_EQ(got.next_line, r.next_line) << r.name;
  }
  for (const Case& c : cases) {
    const TerminalTraits got = traits_from_terminfo(c.caps, c.wanted);
    EXPECT_EQ(got.colours, c.traits.colours) << c.name;
    EXPECT_EQ(got.bce, c.traits.bce) << c.name;
    EXPECT_EQ(got.cursor_addressing, c.traits.cursor_addressing) << c.name;
    EXPECT_EQ(got.repeat, c.traits.repeat) << c.name;
    EXPECT_EQ(got.erase_chars, c.traits.erase_chars) << c.name;
    EXPECT_EQ(got.bold, c.traits.bold) << c.name;
    EXPECT_EQ(got.blink, c.traits.blink) << c.name;
    EXPECT_EQ(got.forward, c.traits.forward) << c.name;
    EXPECT_EQ(got.last_cell_scrolls, c.traits.last_cell_scrolls) << c.name;
    EXPECT_EQ(got.indexed, c.traits.indexed) << c.name;
  }
}

// ---- The installed entries: what frames send is what tput prints ----------

// What `tput` prints for `args` with TERM=`term`; nothing when it fails
// (the entry lacks the capability) or is missing.
std::optional<std::string> tput(const std::string& term, const std::string& args) {
  const std::string command = "TERM=" + term + " tput " + args + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    out.append(buffer, got);
  }
  if (::pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

bool tput_works() { return tput("xterm-256color", "cols").has_value(); }

class OnInstalledEntry : public ::testing::TestWithParam<const char*> {};

// A capability the renderer uses is one whose string, as tput prints it,
// is byte for byte what frames send; one whose string is anything else
// (or that the entry lacks) the renderer does without.
TEST_P(OnInstalledEntry, FramesSendWhatTputPrintsForEachCapabilityUsed) {
  const std::string term = GetParam();
  const std::optional<Capabilities> caps = find_terminal(
      term,
      terminfo_dirs(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")));
  if (!caps) GTEST_SKIP() << "no terminfo entry for " << term << " on this machine";
  if (!tput_works()) GTEST_SKIP() << "no tput on this machine";
  const TerminalTraits traits = traits_from_terminfo(caps, ColourMode::kAnsi16);
  const bool colours = traits.colours != ColourMode::kNone;
  struct Use {
    std::string tput_args;  // empty: setaf or setab
    Control control;
    int first, second;
    bool used;
  };
  std::vector<Use> uses;
  for (const StringRow& row : kStringRows) {
    if (row.use == nullptr) continue;  // the colours, below
    for (const Params& p : row.samples) {
      std::string args(row.name);
      for (int i = 0; i < row.params; ++i)
        args += " " + std::to_string(p[static_cast<std::size_t>(i)]);
      uses.push_back({args, row.control, p[0], p[1], traits.cursor_addressing && traits.*row.use});
    }
  }
  // Both forms of colour are tried: the one the renderer uses must be the
  // entry's, the other is not used.
  for (const bool indexed : {false, true}) {
    const Control text = indexed ? Control::kIndexedText : Control::kTextColour;
    const Control background = indexed ? Control::kIndexedBackground : Control::kBackground;
    const bool form = colours && traits.indexed == indexed;
    for (int c = 0; c < 8; ++c) {
      uses.push_back({"", text, c, 0, form});
      uses.push_back({"", background, c, 0, form});
    }
    for (int c = 8; c < 16; ++c) {
      uses.push_back({"", text, c, 0, form && traits.colours == ColourMode::kAnsi16});
    }
  }
  for (const Use& use : uses) {
    const std::string args = !use.tput_args.empty()
                                 ? use.tput_args
                                 : std::string(use.control == Control::kTextColour ||
                                                       use.control == Control::kIndexedText
                                                   ? "setaf "
                                                   : "setab ") +
                                       std::to_string(use.first);
    const std::optional<std::string> printed = tput(term, args);
    const std::string sent = ecma48(use.control, use.first, use.second);
    EXPECT_EQ(printed == sent, use.used) << term << ": tput " << args;
  }
  if (!traits.cursor_addressing) return;
  // Where frames and the entry differ in form, the same effect:
  // - a position frames send in the short form leaves out the coordinates
  //   that ECMA-48 defaults to 1 ("\e[H", "\e[5H"); cup names both;
  EXPECT_EQ(ecma48(Control::kShortPosition, 0, 0), "\x1b[H");
  EXPECT_EQ(ecma48(Control::kShortPosition, 4, 0), "\x1b[5H");
  EXPECT_EQ(ecma48(Control::kShortPosition, 4, 7), *tput(term, "cup 4 7"));
  // - sgr0 of most entries also shifts back to the usual character set
  //   (SI, or ESC ( B, or SGR 10), which frames never leave; "\e[m" is SGR
  //   0 with its parameter left to default;
  if (const std::optional<std::string> sgr0 = tput(term, "sgr0")) {
    std::string reset = std::regex_replace(*sgr0, std::regex("\x0f|\x1b\\(B"), "");
    reset = std::regex_replace(reset, std::regex(";10m$"), "m");
    EXPECT_EQ(traits.short_reset, reset == ecma48(Control::kShortReset)) << term;
    if (reset == "\x1b[m") reset = "\x1b[0m";
    EXPECT_EQ(reset, ecma48(Control::kReset)) << term << ": sgr0 " << *sgr0;
  }
  // - frames erase the screen with ED 2 and then place the cursor
  //   themselves; clear homes it first and erases from there (tput also
  //   adds E3, the scroll-back, where the entry has it).
  const std::optional<std::string> clear = tput(term, "clear");
  ASSERT_TRUE(clear) << term;
  EXPECT_TRUE(std::regex_match(*clear, std::regex("\x1b\\[H\x1b\\[2?J(\x1b\\[3J)?")))
      << term << ": clear";
  EXPECT_EQ(ecma48(Control::kEraseScreen), "\x1b[2J");
}

INSTANTIATE_TEST_SUITE_P(Terminals, OnInstalledEntry,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                           "vt100", "ansi", "xterm-direct", "rxvt-unicode-256color",
                                           "dumb", "vt52", "adm3a",
                                           // Its colours also set intensity and blink,
                                           // which frames keep apart: none used.
                                           "linux-16color"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(OnInstalledEntries, NonAnsiAddressingIsDrawnAsPlainText) {
  for (const char* term : {"vt52", "adm3a"}) {
    const std::optional<Capabilities> caps =
        find_terminal(term, terminfo_dirs(nullptr, nullptr, nullptr));
    if (!caps) GTEST_SKIP() << "no terminfo entry for " << term << " (ncurses-term) here";
    EXPECT_FALSE((*caps)[StringCap::kCup].empty()) << term;
    const TerminalTraits traits = traits_from_terminfo(caps, ColourMode::kTrueColour);
    EXPECT_FALSE(traits.cursor_addressing) << term;
    EXPECT_EQ(traits.colours, ColourMode::kNone) << term;
  }
}

// ---- A terminal fed with the frames shows the model ----------------------

struct Config {
  TerminalTraits traits;
  TerminalSize size;
};

std::string describe(const Config& s) {
  const ColourMode c = s.traits.colours;
  const char* mode = c == ColourMode::kAnsi16       ? "ansi16"
                     : c == ColourMode::kAnsi8      ? "ansi8"
                     : c == ColourMode::kTrueColour ? "truecolour"
                                                    : "none";
  return std::string(mode) + (s.traits.bce ? " bce" : " no-bce") + (s.traits.repeat ? " rep" : "") +
         (s.traits.erase_chars ? " ech" : "") + (s.traits.bold ? "" : " no-bold") +
         (s.traits.deferred_wrap ? " xenl" : "") + (s.traits.next_line ? " nel" : "") +
         (s.traits.blink ? " " : " no-blink ") + std::to_string(s.size.rows) + "x" +
         std::to_string(s.size.cols);
}

// Random drawing: mostly text, some colour changes, line ends, clears.
void scribble(Screen& screen, std::mt19937& random, int operations) {
  static const std::uint8_t kBytes[] = {'a',  'Z',  '0',  ' ',  ' ',  ' ',  '%',  0xCD, 0xBA, 0x80,
                                        0xE0, 0xFF, 0x00, 0x01, 0x1B, 0x7F, 0xB3, '\r', '\n'};
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> byte(0, sizeof kBytes - 1);
  std::uniform_int_distribution<int> colour(0, 255);
  for (int i = 0; i < operations; ++i) {
    const int what = pick(random);
    if (what < 70) {
      const char one = static_cast<char>(kBytes[byte(random)]);
      screen.console_write(std::string_view(&one, 1));
    } else if (what < 80) {
      screen.stdout_put(kBytes[byte(random)]);
    } else if (what < 88) {
      screen.set_textcolor(colour(random));
    } else if (what < 96) {
      screen.set_textbackground(colour(random));
    } else if (what < 97) {
      screen.clear();
    } else {
      // A run of one colour, as programs draw.
      screen.console_write(std::string(30, ' '));
    }
  }
}

void expect_terminal_shows(const testterm::AnsiScreen& term, const Screen& screen,
                           const Config& config, int frame) {
  const int rows = std::min(config.size.rows, kRows);
  const int cols = std::min(config.size.cols, kColumns);
  const ColourMode mode = config.traits.colours;
  const bool colours = mode != ColourMode::kNone;
  int wrong = 0;
  for (int row = 0; row < rows && wrong < 3; ++row) {
    for (int col = 0; col < cols && wrong < 3; ++col) {
      const Cell& want = screen.at(row, col);
      const testterm::TermCell& got = term.at(row, col);
      const bool blank = want.ch == ' ' || want.ch == 0;
      bool same = got.glyph == utf8_glyphs()[want.ch];
      int want_fg = want.fg;
      int got_fg = got.fg;
      if (mode == ColourMode::kAnsi8) {
        // Bright text is bold plus its base, or the base alone.
        if (!config.traits.bold) want_fg %= 8;
        if (got.bold && got_fg >= 0 && got_fg < 8) got_fg += 8;
      }
      if (colours) {
        same = same && got.bg == want.bg && (blank || got_fg == want_fg);
      } else {
        same = same && got.bg == testterm::kDefault && got.fg == testterm::kDefault;
      }
      same = same && (blank || got.blink == (config.traits.blink && want.blink));
      if (!same) {
        ++wrong;
        ADD_FAILURE() << describe(config) << " frame " << frame << " cell " << row << "," << col
                      << ": want '" << utf8_glyphs()[want.ch] << "' " << int(want.fg) << "/"
                      << int(want.bg) << " blink " << want.blink << ", got '" << got.glyph << "' "
                      << got.fg << "/" << got.bg << " blink " << got.blink;
      }
    }
  }
  EXPECT_EQ(term.row(), std::min(screen.row(), rows - 1)) << describe(config) << " frame " << frame;
  EXPECT_EQ(term.col(), std::min(screen.col(), cols - 1)) << describe(config) << " frame " << frame;
  EXPECT_TRUE(term.complaints().empty())
      << describe(config) << " frame " << frame << ": " << term.complaints().front();
}

TEST(RendererProperty, ATerminalFedTheFramesShowsTheModel) {
  const TerminalSize sizes[] = {{25, 80}, {24, 80}, {25, 79}, {40, 132}, {10, 40}, {1, 1}};
  const ColourMode modes[] = {ColourMode::kAnsi16, ColourMode::kTrueColour, ColourMode::kNone,
                              ColourMode::kAnsi8};
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> batch(0, 400);
  std::vector<TerminalTraits> all;
  for (const ColourMode mode : modes) {
    for (const bool bce : {true, false}) {
      all.push_back(TerminalTraits{mode, bce});
      // Repeat and erase, and the attributes an entry may lack.
      all.push_back(TerminalTraits{mode, bce, true, true, true, bce, !bce});
      // Palette numbers, no forward move, the bottom-right cell left alone.
      all.push_back(TerminalTraits{mode, bce, true, false, !bce, true, true, false, false, true});
      // The wrap deferred (am with xenl), with NEL and without.
      all.push_back(
          TerminalTraits{mode, bce, true, bce, true, true, true, true, false, false, true, true});
      all.push_back(TerminalTraits{mode, bce, true, !bce, true, true, true, false, false, false,
                                   true, false});
    }
  }
  for (const TerminalSize size : sizes) {
    for (const TerminalTraits& traits : all) {
      {
        const bool bce = traits.bce;
        const Config config{traits, size};
        Renderer renderer = make_renderer(traits);
        testterm::AnsiScreen term(size.rows, size.cols, bce);
        Screen screen;
        for (int frame = 0; frame < 25; ++frame) {
          scribble(screen, random, batch(random));
          term.feed(renderer.frame(screen, size));
          expect_terminal_shows(term, screen, config, frame);
          if (HasFailure()) return;
        }
      }
    }
  }
}


// Bands of colour, each under a panel of text, the bands' colours taking
// turns down the rows, as title cards draw them.
Screen banded(std::mt19937& random) {
  std::uniform_int_distribution<int> colour(0, 7);
  std::uniform_int_distribution<int> ink(0, 15);
  std::uniform_int_distribution<int> count(1, 4);
  std::uniform_int_distribution<int> column(0, kColumns - 1);
  std::uniform_int_distribution<int> letter(0, 9);
  std::array<int, 4> bands{};
  for (int& band : bands) band = colour(random);
  const int turns = count(random);
  const int panel = colour(random);
  const int fill = colour(random);
  int band_from = column(random), band_to = column(random);
  if (band_from > band_to) std::swap(band_from, band_to);
  int panel_from = column(random), panel_to = column(random);
  if (panel_from > panel_to) std::swap(panel_from, panel_to);
  const int top = count(random), bottom = kRows - count(random);
  Screen screen;
  screen.set_textbackground(fill);
  screen.clear();
  for (int row = 0; row < kRows - 1; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const bool in_band = row >= top && row < bottom && col >= band_from && col <= band_to;
      const bool in_panel = in_band && col >= panel_from && col <= panel_to;
      const int bg = in_panel  ? panel
                     : in_band ? bands[static_cast<std::size_t>(row % turns)]
                               : fill;
      screen.set_textbackground(bg);
      screen.set_textcolor(ink(random));
      const int pick = letter(random);
      write(screen, in_panel && pick < 4 ? std::string(1, static_cast<char>('a' + pick)) : " ");
    }
  }
  return screen;
}

TEST(RendererProperty, BandsUnderPanelsShowTheModel) {
  std::vector<TerminalTraits> all;
  for (const ColourMode mode : {ColourMode::kAnsi16, ColourMode::kTrueColour, ColourMode::kAnsi8}) {
    for (const bool vertical : {true, false}) {
      TerminalTraits traits{mode, true};
      traits.erase_chars = true;
      traits.repeat = vertical;
      traits.vertical = vertical;
      traits.deferred_wrap = true;
      traits.next_line = !vertical;
      all.push_back(traits);
    }
  }
  std::mt19937 random(20270103);
  for (const TerminalTraits& traits : all) {
    const Config config{traits, {}};
    Renderer renderer = make_renderer(traits);
    testterm::AnsiScreen term(kRows, kColumns, true);
    for (int frame = 0; frame < 40; ++frame) {
      const Screen screen = banded(random);
      term.feed(renderer.frame(screen, {}));
      expect_terminal_shows(term, screen, config, frame);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace console
