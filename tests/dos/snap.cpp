// SPDX-License-Identifier: MIT
// A DOS tool for the DOSBox check: runs a program through DOS EXEC and
// keeps its screen (the colour text buffer and the cursor) as it was at a
// given BIOS clock tick after the start, and as the program left it.
//
//   SNAP [/C] TICK NAME PROGRAM [ARGUMENTS]
//
// writes NAME.MID (the screen at tick TICK, when the program ran that
// long), NAME.END (the screen at its exit) and NAME.ST (its exit status
// and DOS's termination type: "status type", each in decimal). With /C,
// a Ctrl-C is put in the keyboard buffer at that tick, after the screen
// is kept, as if typed then. A screen
// file is the 4,000 bytes of page 0, character and attribute for each
// cell, then the cursor's row and column, one byte each, 0-based.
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
        movw    $0x2E03, %cx
        int     $0x16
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

std::uint16_t exit_code() {
  dos::Registers r;
  r.ax = dos::function(0x4D);
  dos::call<dos::kDos>(r);
  return static_cast<std::uint16_t>(r.ax);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "/C") == 0) {
    snap_break = 1;
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fputs("usage: SNAP [/C] TICK NAME PROGRAM [ARGUMENTS]\n", stderr);
    return 1;
  }
  char mid_name[kNameRoom];
  char end_name[kNameRoom];
  char status_name[kNameRoom];
  std::snprintf(mid_name, sizeof mid_name, "%.8s.MID", argv[2]);
  std::snprintf(end_name, sizeof end_name, "%.8s.END", argv[2]);
  std::snprintf(status_name, sizeof status_name, "%.8s.ST", argv[2]);

  static std::uint8_t tail[kTailRoom];
  make_tail(tail, argc, argv);
  const std::uint16_t segment = dos::own_segment();
  ExecBlock block{
      0, static_cast<std::uint16_t>(dos::offset(tail)), segment, kFcb1, segment, kFcb2, segment};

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

  static std::uint8_t end[kScreenBytes + 2];
  screen_now(end);
  char status[kNameRoom];
  const int length = std::snprintf(status, sizeof status, "%u %u\r\n", code & 0xFFu, code >> 8);
  bool written = write_file(end_name, end, sizeof end) &&
                 write_file(status_name, status, static_cast<std::size_t>(length));
  if (snap_taken != 0) written = written && write_file(mid_name, snap_mid, sizeof snap_mid);
  return written ? 0 : 1;
}
