// SPDX-License-Identifier: MIT
// A DOS tool for the DOSBox check: runs a program through DOS EXEC and
// keeps its screen (the colour text buffer and the cursor) as it was at a
// given BIOS clock tick after the start, and as the program left it.
//
//   SNAP [/C | /B | /2] [/L | /E] [/N] [/M PARAGRAPHS] TICK NAME PROGRAM [ARGUMENTS]
//
// writes NAME.MID (the screen at tick TICK, when the program ran that
// long), NAME.END (the screen at its exit), NAME.ST (its exit status
// and DOS's termination type: "status type", each in decimal) and NAME.VID
// (the video state it left: "mode last-row blink", in decimal, then 1 when
// INT 1Bh is as it was before the program, else 0). With /C,
// a Ctrl-C is put in the keyboard buffer at that tick, after the screen
// is kept, as if typed then; with /2 a Ctrl-2; with /B a Ctrl-Break, as
// the BIOS makes one: its empty word in the buffer and INT 1Bh. With /L
// the program starts on 50 rows (on a VGA) with blink off, with /E on 43
// rows (an EGA's, on a VGA) with blink off. With /N it
// starts half a second before the BIOS clock's midnight. With /M the
// program gets a block of PARAGRAPHS paragraphs, with a block SNAP holds
// and has filled right after it; NAME.MEM then says "kept" or "changed"
// of that block. A screen file is the 4,000 bytes of page 0, character
// and attribute for each cell, then the cursor's row and column, one byte
// each, 0-based.
// SNAP's own status is 0 when all went, 1 when the program could not be
// started or a file not written. It is a .COM: its timer handler and
// EXEC call reach its data through CS.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"

namespace {

constexpr std::size_t kScreenBytes = 4000;
constexpr std::uint8_t kTimerVector = 0x1C;
constexpr std::size_t kNameRoom = 16;
constexpr std::size_t kTailRoom = 128;
constexpr std::uint16_t kCursorOffset = 0x50;

// What DOS's EXEC (INT 21h AX=4B00h) takes: the environment to copy (0:
// this program's), and far pointers to the command tail and the two file
// control blocks.
struct [[gnu::packed]] ExecBlock {
  std::uint16_t environment;
  std::uint16_t tail_offset;
  std::uint16_t tail_segment;
  std::uint16_t fcb1_offset;
  std::uint16_t fcb1_segment;
  std::uint16_t fcb2_offset;
  std::uint16_t fcb2_segment;
};

// The prefix's own file control blocks, passed on as DOS's shell does.
constexpr std::uint16_t kFcb1 = 0x5C;
constexpr std::uint16_t kFcb2 = 0x6C;

}  // namespace

// Shared with the timer handler and the EXEC call below, which reach them
// by name.
extern "C" {
std::uint32_t snap_ticks;
std::uint32_t snap_target;
std::uint8_t snap_taken;
std::uint8_t snap_break;
std::uint16_t snap_key;
std::uint8_t snap_mid[kScreenBytes + 2];
dos::Vector snap_old_timer;
std::uint32_t snap_saved_sp;
// AX from EXEC, with bit 16 set when it failed.
std::uint32_t snap_exec(const char* path, ExecBlock* block);
void snap_timer();
}

// INT 1Ch, 18.2 times a second, from the BIOS clock's interrupt: counts,
// copies the screen at the tick asked for, and goes on to the handler
// that was there.
asm(R"(
        .section .text.snap_timer, "ax"
        .globl snap_timer
snap_timer:
        pushw   %ds
        pushw   %es
        pushal
        pushw   %cs
        popw    %ds
        pushw   %cs
        popw    %es
        incl    snap_ticks
        movl    snap_ticks, %eax
        cmpl    snap_target, %eax
        jne     1f
        cld
        movw    $snap_mid, %di
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %si, %si
        movw    $2000, %cx
        rep movsw
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    0x50, %ax
        pushw   %cs
        popw    %ds
        xchgb   %al, %ah
        stosw
        movb    $1, snap_taken
        cmpb    $0, snap_break
        je      1f
        movw    $0x0500, %ax
        movw    snap_key, %cx
        int     $0x16
        cmpb    $2, snap_break
        jne     1f
        int     $0x1B
1:
        popal
        popw    %es
        popw    %ds
        ljmpw   *%cs:snap_old_timer

        .section .text.snap_exec, "ax"
        .globl snap_exec
snap_exec:
        movl    4(%esp), %edx
        movl    8(%esp), %ecx
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        movl    %ecx, %ebx
        pushw   %ds
        pushw   %es
        movl    %esp, snap_saved_sp
        movw    $0x4B00, %ax
        int     $0x21
        movw    %cs, %bx
        movw    %bx, %ss
        movl    %cs:snap_saved_sp, %esp
        popw    %es
        popw    %ds
        popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        movzwl  %ax, %eax
        jnc     2f
        orl     $0x10000, %eax
2:
        retl
        .text
)");

namespace {

constexpr std::uint32_t kExecFailed = 0x10000;

bool write_file(const char* name, const void* data, std::size_t bytes) {
  std::uint16_t error = 0;
  const long handle = dos::create(name, error);
  if (handle < 0) return false;
  const auto h = static_cast<std::uint16_t>(handle);
  const long put = dos::write(h, data, bytes, error);
  const bool closed = dos::close(h, error);
  return put == static_cast<long>(bytes) && closed;
}

void screen_now(std::uint8_t (&screen)[kScreenBytes + 2]) {
  dos::copy_in(screen, dos::kTextBuffer, 0, kScreenBytes);
  std::uint8_t cursor[2];
  dos::copy_in(cursor, dos::kBiosData, kCursorOffset, 2);
  screen[kScreenBytes] = cursor[1];
  screen[kScreenBytes + 1] = cursor[0];
}

// " ARGUMENTS\r" after its length, as DOS passes a command tail.
void make_tail(std::uint8_t (&tail)[kTailRoom], int argc, char** argv) {
  std::size_t length = 0;
  for (int i = 4; i < argc; ++i) {
    const std::size_t size = std::strlen(argv[i]);
    if (length + 1 + size + 2 > kTailRoom) break;
    tail[1 + length++] = ' ';
    std::memcpy(&tail[1 + length], argv[i], size);
    length += size;
  }
  tail[0] = static_cast<std::uint8_t>(length);
  tail[1 + length] = '\r';
}

std::uint32_t decimal(const char* text) {
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<std::uint32_t>(*text - '0');
  return value;
}

// The keys SNAP can type: Ctrl-C, Ctrl-2 and Ctrl-Break as the BIOS keyboard
// buffer holds them (scan code, character); Ctrl-Break also calls INT 1Bh.
constexpr std::uint16_t kCtrlC = 0x2E03;
constexpr std::uint16_t kCtrl2 = 0x0300;
constexpr std::uint16_t kCtrlBreak = 0x0000;
constexpr std::uint8_t kTypes = 1;
constexpr std::uint8_t kTypesAndCalls = 2;

// 43 or 50 rows of 80-column colour text, as MODE or a program of the
// time would leave them: 350 or 400 scan lines, mode 3, the 8x8 font;
// blink off.
constexpr std::uint8_t k350Lines = 0x01;
constexpr std::uint8_t k400Lines = 0x02;

void more_rows_no_blink(std::uint8_t scan_lines) {
  dos::Registers r;
  r.ax = 0x1200u | scan_lines;
  r.bx = 0x30;
  dos::call<dos::kVideo>(r);
  r = dos::Registers{};
  r.ax = 0x0003;
  dos::call<dos::kVideo>(r);
  r = dos::Registers{};
  r.ax = 0x1112;
  dos::call<dos::kVideo>(r);
  r = dos::Registers{};
  r.ax = 0x1003;
  r.bx = 0;
  dos::call<dos::kVideo>(r);
}

// "mode last-row blink break-key" from the video BIOS and its data area,
// and whether INT 1Bh (the Ctrl-Break key) is as `before` (1) or not (0).
int video_state(char* text, std::size_t room, const dos::Vector& before) {
  const dos::Vector after = dos::get_vector(0x1B);
  const bool kept = after.offset == before.offset && after.segment == before.segment;
  dos::Registers r;
  r.ax = 0x0F00;
  dos::call<dos::kVideo>(r);
  std::uint8_t last_row = 0;
  std::uint8_t mode_control = 0;
  dos::copy_in(&last_row, dos::kBiosData, 0x84, 1);
  dos::copy_in(&mode_control, dos::kBiosData, 0x65, 1);
  return std::snprintf(text, room, "%u %u %u %u\r\n", static_cast<unsigned>(r.ax & 0x7Fu),
                       static_cast<unsigned>(last_row), (mode_control & 0x20u) != 0 ? 1u : 0u,
                       kept ? 1u : 0u);
}

// The BIOS clock (INT 1Ah AH=01h) set nine ticks before midnight.
void near_midnight() {
  constexpr std::uint32_t kNearMidnight = dos::kTicksPerDay - 9;
  dos::Registers r;
  r.ax = 0x0100;
  r.cx = kNearMidnight >> 16;
  r.dx = kNearMidnight & 0xFFFFu;
  dos::call<0x1A>(r);
}

// ---- memory squeeze ----

constexpr std::uint8_t kFill = 0xA5;
constexpr std::uint16_t kMostBlocks = 16;
constexpr std::uint16_t kFillParagraphs = 0x800;  // 32 KiB

// A DOS memory block (INT 21h AH=48h); 0 when there is none that large.
// `largest` is set to the largest free block's size.
std::uint16_t allocate(std::uint16_t paragraphs, std::uint16_t& largest) {
  dos::Registers r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  if (dos::call<dos::kDos>(r)) {
    largest = static_cast<std::uint16_t>(r.bx);
    return 0;
  }
  return static_cast<std::uint16_t>(r.ax);
}

void release(std::uint16_t segment) {
  asm volatile("pushw %%es\n\tmovw %w[seg], %%es\n\tmovb $0x49, %%ah\n\tint $0x21\n\tpopw %%es"
               :
               : [seg] "r"(segment)
               : "ax", "memory", "cc");
}

void fill(std::uint16_t segment, std::uint16_t paragraphs) {
  std::uint8_t bytes[16];
  std::memset(bytes, kFill, sizeof bytes);
  for (std::uint16_t p = 0; p < paragraphs; ++p)
    dos::copy_out(static_cast<std::uint16_t>(segment + p), 0, bytes, sizeof bytes);
}

// The first and last byte of the block that are no longer as filled, as
// offsets from its start; first > last when none is.
struct Changed {
  std::uint32_t first = 0xFFFFFFFFu;
  std::uint32_t last = 0;
};

Changed changed(std::uint16_t segment, std::uint16_t paragraphs) {
  Changed c;
  for (std::uint16_t p = 0; p < paragraphs; ++p) {
    std::uint8_t bytes[16];
    dos::copy_in(bytes, static_cast<std::uint16_t>(segment + p), 0, sizeof bytes);
    for (std::uint32_t i = 0; i < sizeof bytes; ++i) {
      if (bytes[i] == kFill) continue;
      const std::uint32_t at = std::uint32_t{p} * 16 + i;
      if (at < c.first) c.first = at;
      c.last = at;
    }
  }
  return c;
}

// Leaves one free block of `paragraphs` (less the environment DOS copies
// for the program into its start), right below a filled block held here;
// every other free block is taken too. The filled block's segment, or 0.
struct Squeeze {
  std::uint16_t room = 0;
  std::uint16_t guard = 0;
  std::uint16_t others[kMostBlocks];
  std::uint16_t count = 0;
};

bool squeeze(Squeeze& s, std::uint16_t paragraphs) {
  std::uint16_t largest = 0;
  s.room = allocate(paragraphs, largest);
  if (s.room == 0) return false;
  s.guard = allocate(kFillParagraphs, largest);
  if (s.guard == 0) return false;
  fill(s.guard, kFillParagraphs);
  while (s.count < kMostBlocks) {
    allocate(0xFFFF, largest);
    if (largest == 0) break;
    const std::uint16_t block = allocate(largest, largest);
    if (block == 0) break;
    s.others[s.count++] = block;
  }
  release(s.room);
  return true;
}

std::uint16_t exit_code() {
  dos::Registers r;
  r.ax = dos::function(0x4D);
  dos::call<dos::kDos>(r);
  return static_cast<std::uint16_t>(r.ax);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint8_t scan_lines = 0;
  bool midnight = false;
  std::uint16_t squeeze_to = 0;
  for (; argc > 1 && argv[1][0] == '/'; --argc, ++argv) {
    const char* option = argv[1];
    if (std::strcmp(option, "/C") == 0) {
      snap_break = kTypes;
      snap_key = kCtrlC;
    } else if (std::strcmp(option, "/2") == 0) {
      snap_break = kTypes;
      snap_key = kCtrl2;
    } else if (std::strcmp(option, "/B") == 0) {
      snap_break = kTypesAndCalls;
      snap_key = kCtrlBreak;
    } else if (std::strcmp(option, "/L") == 0) {
      scan_lines = k400Lines;
    } else if (std::strcmp(option, "/E") == 0) {
      scan_lines = k350Lines;
    } else if (std::strcmp(option, "/N") == 0) {
      midnight = true;
    } else if (std::strcmp(option, "/M") == 0 && argc > 2) {
      squeeze_to = static_cast<std::uint16_t>(decimal(argv[2]));
      --argc;
      ++argv;
    } else {
      break;
    }
  }
  if (argc < 4) {
    std::fputs(
        "usage: SNAP [/C | /B | /2] [/L | /E] [/N] [/M PARAGRAPHS] TICK NAME PROGRAM [ARGUMENTS]\n",
        stderr);
    return 1;
  }
  char mid_name[kNameRoom];
  char end_name[kNameRoom];
  char status_name[kNameRoom];
  std::snprintf(mid_name, sizeof mid_name, "%.8s.MID", argv[2]);
  std::snprintf(end_name, sizeof end_name, "%.8s.END", argv[2]);
  std::snprintf(status_name, sizeof status_name, "%.8s.ST", argv[2]);
  char video_name[kNameRoom];
  char memory_name[kNameRoom];
  std::snprintf(video_name, sizeof video_name, "%.8s.VID", argv[2]);
  std::snprintf(memory_name, sizeof memory_name, "%.8s.MEM", argv[2]);
  if (scan_lines != 0) more_rows_no_blink(scan_lines);
  static Squeeze squeezed;
  if (squeeze_to != 0 && !squeeze(squeezed, squeeze_to)) {
    std::fputs("SNAP: cannot leave that block free\n", stderr);
    return 1;
  }

  static std::uint8_t tail[kTailRoom];
  make_tail(tail, argc, argv);
  const std::uint16_t segment = dos::own_segment();
  ExecBlock block{
      0, static_cast<std::uint16_t>(dos::offset(tail)), segment, kFcb1, segment, kFcb2, segment};

  const dos::Vector break_key = dos::get_vector(0x1B);
  if (midnight) near_midnight();
  snap_target = decimal(argv[1]);
  snap_old_timer = dos::get_vector(kTimerVector);
  dos::set_vector(kTimerVector, dos::Vector{static_cast<std::uint16_t>(dos::offset(
                                                reinterpret_cast<const void*>(&snap_timer))),
                                            dos::code_segment()});
  const std::uint32_t started = snap_exec(argv[3], &block);
  dos::set_vector(kTimerVector, snap_old_timer);
  if ((started & kExecFailed) != 0) {
    std::fprintf(stderr, "SNAP: cannot run %s: DOS error %u\n", argv[3],
                 static_cast<unsigned>(started & 0xFFFFu));
    return 1;
  }
  const std::uint16_t code = exit_code();
  char video[kNameRoom * 2];
  const int video_length = video_state(video, sizeof video, break_key);
  bool written = write_file(video_name, video, static_cast<std::size_t>(video_length));
  if (squeeze_to != 0) {
    const Changed c = changed(squeezed.guard, kFillParagraphs);
    char memory[kNameRoom * 2];
    const int length = c.first > c.last
                           ? std::snprintf(memory, sizeof memory, "kept\r\n")
                           : std::snprintf(memory, sizeof memory, "changed %lu %lu\r\n",
                                           static_cast<unsigned long>(c.first),
                                           static_cast<unsigned long>(c.last));
    written = written && write_file(memory_name, memory, static_cast<std::size_t>(length));
  }

  static std::uint8_t end[kScreenBytes + 2];
  screen_now(end);
  char status[kNameRoom];
  const int length = std::snprintf(status, sizeof status, "%u %u\r\n", code & 0xFFu, code >> 8);
  written = written && write_file(end_name, end, sizeof end) &&
            write_file(status_name, status, static_cast<std::size_t>(length));
  if (snap_taken != 0) written = written && write_file(mid_name, snap_mid, sizeof snap_mid);
  return written ? 0 : 1;
}
