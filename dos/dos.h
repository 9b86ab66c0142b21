// SPDX-License-Identifier: MIT
// The DOS and BIOS calls the DOS build makes, each one interrupt with its
// registers as the interrupt list documents them. The programs are .COM
// files in one 64 KiB segment, or small-model .EXE files with a code
// segment and a data segment of their own: DS, ES and SS are the same
// either way, so a near pointer to data is an offset in the segment that
// DOS takes buffers from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// The registers an interrupt takes and gives back; the segment registers
// stay the program's own.
struct Registers {
  std::uint32_t ax = 0;
  std::uint32_t bx = 0;
  std::uint32_t cx = 0;
  std::uint32_t dx = 0;
  std::uint32_t si = 0;
  std::uint32_t di = 0;
};

// Interrupt `number` with `r`; true when it returns with the carry flag
// set, DOS's sign of a failure (AX then holds the error code). Some BIOSes
// use BP without saving it, so it is kept here.
template <int number>
inline bool call(Registers& r) {
  bool carry;
  asm volatile("pushl %%ebp\n\tint %[n]\n\tpopl %%ebp"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                 "=@ccc"(carry)
               : [n] "i"(number)
               : "memory", "cc");
  return carry;
}

constexpr int kDos = 0x21;
constexpr int kVideo = 0x10;

constexpr std::uint32_t function(std::uint8_t ah, std::uint8_t al = 0) {
  return static_cast<std::uint32_t>(ah) << 8 | al;
}

constexpr std::uint16_t kStdin = 0;
constexpr std::uint16_t kStdout = 1;
constexpr std::uint16_t kStderr = 2;

// The offset of a near pointer in the program's segment.
inline std::uint32_t offset(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The program's data segment (DS, ES and SS alike; CS too in a .COM).
inline std::uint16_t own_segment() {
  std::uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// The program's code segment, where its interrupt handlers are.
inline std::uint16_t code_segment() {
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// Copies between the program's segment and another one (the text buffer,
// the environment), with ES pointed at the other for the copy only.
inline void copy_out(std::uint16_t segment, std::uint16_t to, const void* from, std::size_t bytes) {
  asm volatile("pushw %%es\n\tmovw %w[seg], %%es\n\tcld\n\trep movsb\n\tpopw %%es"
               : "+S"(from), "+D"(to), "+c"(bytes)
               : [seg] "r"(segment)
               : "memory");
}
inline void copy_in(void* to, std::uint16_t segment, std::uint16_t from, std::size_t bytes) {
  asm volatile("pushw %%ds\n\tmovw %w[seg], %%ds\n\tcld\n\trep movsb\n\tpopw %%ds"
               : "+S"(from), "+D"(to), "+c"(bytes)
               : [seg] "r"(segment)
               : "memory");
}

// The most one read or write call moves (CX is 16 bits), kept a little
// below 64 KiB.
constexpr std::size_t kMostAtOnce = 0xFE00;

// Writes `bytes` to `handle` (INT 21h AH=40h); the count written, or -1
// with the DOS error code in `error`.
inline long write(std::uint16_t handle, const void* data, std::size_t bytes, std::uint16_t& error) {
  Registers r;
  r.ax = function(0x40);
  r.bx = handle;
  r.cx = static_cast<std::uint32_t>(bytes);
  r.dx = offset(data);
  if (call<kDos>(r)) {
    error = static_cast<std::uint16_t>(r.ax);
    return -1;
  }
  return static_cast<long>(r.ax & 0xFFFFu);
}

// Ends the program with `status` as its errorlevel (INT 21h AH=4Ch),
// every vector hook_vector changed given back first.
[[noreturn]] void terminate(std::uint8_t status);

// The ERRORLEVEL of a program this PC cannot run: no 386, too little
// memory, no colour display.
constexpr std::uint8_t kCannotRunHere = 3;

// The segments of the colour text buffer and of the BIOS data area.
constexpr std::uint16_t kTextBuffer = 0xB800;
constexpr std::uint16_t kBiosData = 0x40;

// In the BIOS data area: the tick count since midnight, 18.2 a second,
// which the clock's interrupt counts and sets back to 0 at midnight.
constexpr std::uint16_t kTickCount = 0x6C;

// The tick count, read with interrupts off so that its two words are of
// the same moment. Read in place rather than through INT 1Ah AH=00h,
// which would clear the midnight flag that DOS needs to change its date.
inline std::uint32_t ticks() {
  std::uint32_t count;
  asm volatile(
      "pushfw\n\tcli\n\tpushw %%es\n\tmovw %w[seg], %%es\n\tmovl %%es:%c[at], %[count]\n\t"
      "popw %%es\n\tpopfw"
      : [count] "=r"(count)
      : [seg] "r"(kBiosData), [at] "i"(kTickCount)
      : "memory");
  return count;
}

// The ticks in a day: the count goes back to 0 at midnight.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// What IOCTL's device information (INT 21h AX=4400h) says of a handle: a
// device rather than a file, and the console's output.
constexpr std::uint32_t kIsDevice = 0x80;
constexpr std::uint32_t kIsConsoleOutput = 0x02;

// The device information word of `handle`; 0 (a file) when DOS refuses.
inline std::uint32_t device_information(std::uint16_t handle) {
  Registers r;
  r.ax = function(0x44, 0x00);
  r.bx = handle;
  return call<kDos>(r) ? 0 : r.dx;
}

// An interrupt vector (INT 21h AH=35h, AH=25h) as segment and offset.
struct Vector {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
};

inline Vector get_vector(std::uint8_t number) {
  Vector v;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%ax\n\tpopw %%es"
               : "=a"(v.segment), "=b"(v.offset)
               : "a"(function(0x35, number))
               : "memory", "cc");
  return v;
}

// DS:DX is the handler; DS is the program's own unless `v` says otherwise.
// A handler can be entered while DS is the other segment: it sets its own
// segments.
inline void set_vector(std::uint8_t number, Vector v) {
  asm volatile("pushw %%ds\n\tmovw %w[seg], %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(function(0x25, number)),
                 "d"(static_cast<std::uint32_t>(v.offset)), [seg] "r"(v.segment)
               : "memory", "cc");
}

// Points vector `number` at `handler`, the vector found first given back
// when the program ends (terminate): DOS gives back only INT 22h, 23h and
// 24h from the program segment prefix. Without room to keep the vector
// found, nothing is changed.
void hook_vector(std::uint8_t number, Vector handler);

// A handler in the program's code at `entry`, for a vector.
inline Vector entry_vector(void (*entry)()) {
  return Vector{static_cast<std::uint16_t>(offset(reinterpret_cast<const void*>(entry))),
                code_segment()};
}

}  // namespace dos

namespace dos {

// Creates or truncates `path` (INT 21h AH=3Ch, no attributes); the handle,
// or -1 with the DOS error code in `error`.
inline long create(const char* path, std::uint16_t& error) {
  Registers r;
  r.ax = function(0x3C);
  r.cx = 0;
  r.dx = offset(path);
  if (call<kDos>(r)) {
    error = static_cast<std::uint16_t>(r.ax);
    return -1;
  }
  return static_cast<long>(r.ax & 0xFFFFu);
}

// Closes `handle` (INT 21h AH=3Eh); false with the DOS error code in
// `error`.
inline bool close(std::uint16_t handle, std::uint16_t& error) {
  Registers r;
  r.ax = function(0x3E);
  r.bx = handle;
  if (call<kDos>(r)) {
    error = static_cast<std::uint16_t>(r.ax);
    return false;
  }
  return true;
}

}  // namespace dos
