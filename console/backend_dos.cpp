// SPDX-License-Identifier: MIT
// The console on DOS: the colour text buffer at segment B800h as the
// display, written whole at each frame, the cursor through the video BIOS,
// pauses timed by the BIOS clock, and Ctrl-C, Ctrl-2 and Ctrl-Break ending
// the program with the screen cleared and status 130. The rows (43 or 50
// rather than 25) and the blink setting found are given back at the end;
// a monochrome adapter, whose buffer is not at B800h, is refused.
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
constexpr std::uint8_t kKeepBuffer = 0x80;  // with a mode: the buffer not cleared
constexpr std::uint8_t kMonochromeText = 7;
constexpr std::uint8_t kMonochromeGraphics = 0x0F;
constexpr std::uint8_t kPage0 = 0;
constexpr int kBackgroundShift = 4;
constexpr int kBlinkShift = 7;
// Light grey on black: the screen a break leaves.
constexpr std::uint16_t kBlankCell = 0x0720;
constexpr std::uint8_t kBreakVector = 0x23;
constexpr std::uint8_t kBreakKeyVector = 0x1B;
// Keys that end the run as Ctrl-C does, as the BIOS keyboard buffer holds
// them (scan code and character): Ctrl-C, Ctrl-2 and the empty word the
// BIOS puts there for Ctrl-Break.
constexpr std::uint16_t kCtrlC = 0x03;
constexpr std::uint16_t kCtrl2 = 0x0300;
constexpr std::uint16_t kCtrlBreak = 0x0000;
// What a run ended by Ctrl-C gives, as on POSIX systems (128 + SIGINT).
constexpr std::uint8_t kBreakStatus = 130;
// In the BIOS data area: the mode control register's last value, whose
// bit 5 is set while the attribute's top bit blinks; the number of rows
// less one (EGA and later, 0 before).
constexpr std::uint16_t kModeControlOffset = 0x65;
constexpr std::uint8_t kBlinkBit = 0x20;
constexpr std::uint16_t kLastRowOffset = 0x84;
constexpr std::uint8_t kLastRowOf43 = 42;
// The BIOS clock ticks 1,193,180 / 65,536 times a second: 18.2.
constexpr std::uint32_t kTicksPerTenSeconds = 182;

constexpr std::string_view kNeedsColour =
    "This program needs a colour display (CGA, EGA or VGA).\r\n";

// The attribute byte: text colour in the low four bits, background in the
// next three, blink in the top one (the BIOS is asked to blink with it).
std::uint16_t cell_word(const Cell& cell) {
  const unsigned attribute = unsigned{cell.fg} | unsigned{cell.bg} << kBackgroundShift |
                             (cell.blink ? 1u : 0u) << kBlinkShift;
  return static_cast<std::uint16_t>(attribute << 8 | cell.ch);
}

std::uint8_t bios_byte(std::uint16_t offset) {
  std::uint8_t value = 0;
  dos::copy_in(&value, dos::kBiosData, offset, 1);
  return value;
}

void video(std::uint32_t ax, std::uint32_t bx = 0) {
  dos::Registers r;
  r.ax = ax;
  r.bx = bx;
  dos::call<dos::kVideo>(r);
}

// The video state a run starts in, and what it gives back of it.
struct VideoState {
  std::uint8_t mode = 0;
  std::uint8_t last_row = 0;
  bool blink = true;
};

VideoState video_state() {
  dos::Registers r;
  r.ax = dos::function(0x0F);
  dos::call<dos::kVideo>(r);
  VideoState found;
  found.mode = static_cast<std::uint8_t>(r.ax & 0x7Fu);
  found.last_row = bios_byte(kLastRowOffset);
  found.blink = (bios_byte(kModeControlOffset) & kBlinkBit) != 0;
  return found;
}

bool has_other_rows(const VideoState& state) {
  return state.last_row != 0 && state.last_row != kRows - 1;
}

void set_blink(bool blink) { video(dos::function(0x10, 0x03), blink ? 1 : 0); }

// 80x25 colour text on page 0, blinking with the attribute's top bit;
// the mode is set only when another is on, as setting it clears the
// screen.
void ensure_text_mode(const VideoState& found) {
  if (found.mode != kColourText80x25 || has_other_rows(found))
    video(dos::function(0x00, kColourText80x25));
  video(dos::function(0x05, kPage0));
  set_blink(true);
}

// The 43 or 50 rows of 80-column colour text found, the buffer (what was
// drawn on the first 25) kept: the scan lines (350 or 400, on a VGA; an
// EGA has 350 alone and ignores the call), the mode, then the 8x8 font.
// Any other mode found is left as 80x25 colour text.
void give_back(const VideoState& found) {
  if (found.mode == kColourText80x25 && has_other_rows(found)) {
    video(dos::function(0x12, found.last_row == kLastRowOf43 ? 0x01 : 0x02), 0x30);
    video(dos::function(0x00, kColourText80x25 | kKeepBuffer));
    video(dos::function(0x11, 0x12), 0);
  }
  set_blink(found.blink);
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

bool is_console_output(std::uint16_t handle) {
  const std::uint32_t info = dos::device_information(handle);
  return (info & dos::kIsDevice) != 0 && (info & dos::kIsConsoleOutput) != 0;
}

extern "C" [[noreturn]] void dos_on_break();
extern "C" std::uint8_t dos_break_key_pressed();

// DOS looks for Ctrl-C when it is asked for console status, and then calls
// INT 23h. Ctrl-Break reaches the program through INT 1Bh, from the
// keyboard's interrupt, which notes it for here. Some DOS emulators do not
// look for Ctrl-C themselves: a key that ends the run at the head of the
// BIOS keyboard buffer is taken here too, Ctrl-Break's word with it, so
// that a Ctrl-C after it is seen. No other key is read; they stay queued
// for whoever reads next.
void look_for_break() {
  dos::Registers r;
  r.ax = dos::function(0x0B);
  dos::call<dos::kDos>(r);
  std::uint16_t key = 0;
  bool none = false;
  asm volatile("movb $0x01, %%ah\n\tint $0x16" : "=a"(key), "=@ccz"(none) : : "cc");
  const bool ends = !none && ((key & 0xFFu) == kCtrlC || key == kCtrl2 || key == kCtrlBreak);
  if (ends) asm volatile("movb $0x00, %%ah\n\tint $0x16" : "=a"(key) : : "cc");
  if (ends || dos_break_key_pressed() != 0) dos_on_break();
}

// Until more than `ticks` BIOS ticks have passed, counting across
// midnight, idling the CPU between ticks. The first tick can come at
// once, the clock being part way through one: one more is waited for, so
// that the pause is never shorter than asked.
void wait_ticks(std::uint32_t ticks) {
  const std::uint32_t start = dos::ticks();
  for (;;) {
    const std::uint32_t now = dos::ticks();
    const std::uint32_t passed = now >= start ? now - start : now + dos::kTicksPerDay - start;
    if (passed > ticks) return;
    look_for_break();
    asm volatile("sti\n\thlt");
  }
}

// Whole seconds in ticks, rounded up.
std::uint32_t ticks_of(unsigned seconds) { return (seconds * kTicksPerTenSeconds + 9) / 10; }

class TextBufferDisplay final : public Display {
 public:
  explicit TextBufferDisplay(const VideoState& found)
      : found_(found),
        shows_stdout_(is_console_output(dos::kStdout)),
        seen_(is_console_output(dos::kStderr)) {}
  bool shows_stdout() const override { return shows_stdout_; }
  void present(const Screen& screen) override { draw(screen); }
  // The screen is the user's while standard error, which the user reads,
  // is the console; not after CTTY gave the console to another device,
  // where the line on standard error is the report.
  bool seen() const override { return seen_; }
  void wait(const Screen& /*screen*/, unsigned seconds) override { wait_ticks(ticks_of(seconds)); }
  // The screen stays as drawn: DOS has no other screen to go back to.
  void finish(const Screen& screen, bool /*exiting*/) override {
    draw(screen);
    give_back(found_);
  }
  void give_back_for_break() const { give_back(found_); }

 private:
  VideoState found_;
  bool shows_stdout_;
  bool seen_;
};

}  // namespace

// The program ends at once, the screen left light grey on black with the
// cursor home, the video state found given back: what was drawn is not
// drawn again at exit. Ending restores the INT 23h vector from the
// program's prefix, and INT 1Bh as hooked.
extern "C" void dos_on_break() {
  clear_for_break();
  if (Display* display = current_display())
    static_cast<const TextBufferDisplay*>(display)->give_back_for_break();
  dos::terminate(kBreakStatus);
}

// DOS calls INT 23h on a Ctrl-C with the registers of the call it was in:
// the program's own stack, as it is only ever in DOS from the program,
// but DS as that call had it (the code segment while a vector is set). DS
// and ES are set to the stack's segment, the program's data. A handler
// may end the program itself.
//
// The BIOS calls INT 1Bh from the keyboard's interrupt, whatever was
// running (DOS itself, on its own stack): the key is only noted, in the
// code segment, for look_for_break.
asm(R"(
        .section .text.dos_break_entry, "ax"
        .globl dos_break_entry
dos_break_entry:
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        calll   dos_on_break

        .section .text.dos_break_key, "ax"
        .globl dos_break_key
dos_break_key:
        movb    $1, %cs:dos_break_key_seen
        iretw
dos_break_key_seen:
        .byte   0

        .section .text.dos_break_key_pressed, "ax"
        .globl dos_break_key_pressed
dos_break_key_pressed:
        movzbl  %cs:dos_break_key_seen, %eax
        retl
        .text
)");

extern "C" void dos_break_entry();
extern "C" void dos_break_key();

std::unique_ptr<Display> Display::open() {
  const VideoState found = video_state();
  if (found.mode == kMonochromeText || found.mode == kMonochromeGraphics) {
    int ignored = 0;
    sys::write_all(dos::kStderr, kNeedsColour, ignored);
    dos::terminate(dos::kCannotRunHere);
  }
  ensure_text_mode(found);
  dos::set_vector(kBreakVector, dos::entry_vector(&dos_break_entry));
  dos::hook_vector(kBreakKeyVector, dos::entry_vector(&dos_break_key));
  return std::make_unique<TextBufferDisplay>(found);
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
