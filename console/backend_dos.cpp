// SPDX-License-Identifier: MIT
// The console on DOS: the colour text buffer at segment B800h as the
// display, written whole at each frame, the cursor through the video BIOS,
// pauses timed by the BIOS clock, and Ctrl-C and Ctrl-Break ending the
// program with the screen cleared and status 130.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/backend.h"
#include "dos/dos.h"
#include "system/write_dos.h"

namespace console {

namespace {

constexpr std::uint8_t kColourText80x25 = 3;
constexpr std::uint8_t kPage0 = 0;
constexpr int kBackgroundShift = 4;
constexpr int kBlinkShift = 7;
// Light grey on black: the screen a break leaves.
constexpr std::uint16_t kBlankCell = 0x0720;
constexpr std::uint8_t kBreakVector = 0x23;
constexpr std::uint16_t kCtrlC = 0x03;
// What a run ended by Ctrl-C gives, as on POSIX systems (128 + SIGINT).
constexpr std::uint8_t kBreakStatus = 130;
// In the BIOS data area: the number of rows less one (EGA and later).
constexpr std::uint16_t kLastRowOffset = 0x84;
// The BIOS clock ticks 1,193,180 / 65,536 times a second: 18.2.
constexpr std::uint32_t kTicksPerTenSeconds = 182;

// The attribute byte: text colour in the low four bits, background in the
// next three, blink in the top one (the BIOS is asked to blink with it).
std::uint16_t cell_word(const Cell& cell) {
  const unsigned attribute = unsigned{cell.fg} | unsigned{cell.bg} << kBackgroundShift |
                             (cell.blink ? 1u : 0u) << kBlinkShift;
  return static_cast<std::uint16_t>(attribute << 8 | cell.ch);
}

std::uint8_t video_mode() {
  dos::Registers r;
  r.ax = dos::function(0x0F);
  dos::call<dos::kVideo>(r);
  return static_cast<std::uint8_t>(r.ax & 0x7Fu);
}

std::uint8_t last_row() {
  std::uint8_t row = 0;
  dos::copy_in(&row, dos::kBiosData, kLastRowOffset, 1);
  return row;
}

// 80x25 colour text on page 0, blinking with the attribute's top bit;
// the mode is set only when another is on, as setting it clears the
// screen.
void ensure_text_mode() {
  dos::Registers r;
  if (video_mode() != kColourText80x25 || (last_row() != 0 && last_row() != kRows - 1)) {
    r.ax = dos::function(0x00, kColourText80x25);
    dos::call<dos::kVideo>(r);
  }
  r = dos::Registers{};
  r.ax = dos::function(0x05, kPage0);
  dos::call<dos::kVideo>(r);
  r = dos::Registers{};
  r.ax = dos::function(0x10, 0x03);
  r.bx = 1;
  dos::call<dos::kVideo>(r);
}

void set_cursor(int row, int col) {
  dos::Registers r;
  r.ax = dos::function(0x02);
  r.bx = kPage0;
  r.dx = static_cast<std::uint32_t>(row << 8 | col);
  dos::call<dos::kVideo>(r);
}

void draw(const Screen& screen) {
  std::array<std::uint16_t, kColumns * kRows> words;
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = cell_word(screen.cells()[i]);
  dos::copy_out(dos::kTextBuffer, 0, words.data(), sizeof words);
  set_cursor(screen.row(), screen.col());
}

void clear_for_break() {
  std::array<std::uint16_t, kColumns * kRows> words;
  words.fill(kBlankCell);
  dos::copy_out(dos::kTextBuffer, 0, words.data(), sizeof words);
  set_cursor(0, 0);
}

bool stdout_is_console() {
  const std::uint32_t info = dos::device_information(dos::kStdout);
  return (info & dos::kIsDevice) != 0 && (info & dos::kIsConsoleOutput) != 0;
}

extern "C" [[noreturn]] void dos_on_break();

// DOS looks for Ctrl-C (and the Ctrl-Break its BIOS handler turns into
// one) when it is asked for console status, and then calls INT 23h. Some
// DOS emulators do not look there: a Ctrl-C at the head of the BIOS
// keyboard buffer is taken here too. No other key is read; they stay
// queued for whoever reads next.
void look_for_break() {
  dos::Registers r;
  r.ax = dos::function(0x0B);
  dos::call<dos::kDos>(r);
  std::uint16_t key = 0;
  bool none = false;
  asm volatile("movb $0x01, %%ah\n\tint $0x16" : "=a"(key), "=@ccz"(none) : : "cc");
  if (!none && (key & 0xFFu) == kCtrlC) {
    asm volatile("movb $0x00, %%ah\n\tint $0x16" : "=a"(key) : : "cc");
    dos_on_break();
  }
}

// Until `ticks` BIOS ticks have passed, counting across midnight, idling
// the CPU between ticks.
void wait_ticks(std::uint32_t ticks) {
  const std::uint32_t start = dos::ticks();
  for (;;) {
    const std::uint32_t now = dos::ticks();
    const std::uint32_t passed = now >= start ? now - start : now + dos::kTicksPerDay - start;
    if (passed >= ticks) return;
    look_for_break();
    asm volatile("sti\n\thlt");
  }
}

// Whole seconds in ticks, rounded up: a pause is never shorter.
std::uint32_t ticks_of(unsigned seconds) { return (seconds * kTicksPerTenSeconds + 9) / 10; }

class TextBufferDisplay final : public Display {
 public:
  TextBufferDisplay() : shows_stdout_(stdout_is_console()) {}
  bool shows_stdout() const override { return shows_stdout_; }
  void present(const Screen& screen) override { draw(screen); }
  bool seen() const override { return true; }
  void wait(const Screen& /*screen*/, unsigned seconds) override { wait_ticks(ticks_of(seconds)); }
  // The screen stays as drawn: DOS has no other screen to go back to.
  void finish(const Screen& screen, bool /*exiting*/) override { draw(screen); }

 private:
  bool shows_stdout_;
};

}  // namespace

extern "C" void dos_break_entry();

// The program ends at once, the screen left light grey on black with the
// cursor home: what was drawn is not drawn again at exit. Ending restores
// the INT 23h vector from the program's prefix.
extern "C" void dos_on_break() {
  clear_for_break();
  dos::terminate(kBreakStatus);
}

// DOS calls INT 23h on a Ctrl-C or Ctrl-Break with the registers of the
// call it was in: the program's own DS, ES and stack, as it is only ever
// in DOS from the program. A handler may end the program itself.
asm(R"(
        .section .text.dos_break_entry, "ax"
        .globl dos_break_entry
dos_break_entry:
        cld
        calll   dos_on_break
        .text
)");

std::unique_ptr<Display> Display::open() {
  ensure_text_mode();
  dos::set_vector(kBreakVector, dos::Vector{static_cast<std::uint16_t>(dos::offset(
                                                reinterpret_cast<const void*>(&dos_break_entry))),
                                            dos::code_segment()});
  return std::make_unique<TextBufferDisplay>();
}

void wait_undisplayed(unsigned seconds) { wait_ticks(ticks_of(seconds)); }

// DOS has no pipes whose reader can go away: its pipes are files.
void fail_writes_to_closed_pipes() {}

// A device or file that refuses the rest loses it, never the exit status.
void write_stdout(std::string_view bytes) {
  int ignored = 0;
  sys::write_all(dos::kStdout, bytes, ignored);
}

}  // namespace console
