// SPDX-License-Identifier: MIT
// The little the compiled C++ needs of a runtime on DOS: the start of the
// program (its command tail, environment and static constructors), the
// memory and string functions the compiler and the shared code call, a
// heap between the data and the stack, exit with its handlers, and the
// helpers for 64-bit division that a 32-bit CPU lacks.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dos/dos.h"

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern char __heap_start[];
// Set by the start-up code: where DOS put the program segment prefix.
std::uint16_t dos_psp_segment;
}

// A freestanding build gives main C++ linkage, as any function.
int main(int argc, char** argv);

namespace {

// In the program segment prefix.
constexpr std::uint16_t kEnvironmentSegment = 0x2C;
constexpr std::uint16_t kTailLength = 0x80;
constexpr std::uint16_t kTail = 0x81;
constexpr int kMostArguments = 64;
// Kept below the heap for the stack, which starts at the segment's top.
constexpr std::uintptr_t kStackReserve = 0x2000;
constexpr std::uintptr_t kSegmentTop = 0xFFFE;
constexpr int kMostExitHandlers = 32;
constexpr std::size_t kAlignment = 4;

// ---- exit handlers -------------------------------------------------------

struct ExitHandler {
  void (*call)(void*);
  void* argument;
};

struct ExitHandlers {
  ExitHandler handlers[kMostExitHandlers];
  int count = 0;
};

ExitHandlers& exit_handlers() {
  static ExitHandlers handlers;
  return handlers;
}

void call_plain(void* function) { reinterpret_cast<void (*)()>(function)(); }

int add_exit_handler(void (*call)(void*), void* argument) {
  ExitHandlers& all = exit_handlers();
  if (all.count == kMostExitHandlers) return -1;
  all.handlers[all.count++] = ExitHandler{call, argument};
  return 0;
}

// ---- heap ----------------------------------------------------------------

// Free blocks in address order, each with its size (header included) in
// front; a block handed out keeps its size there for free().
struct Block {
  std::size_t size;
  Block* next;
};

struct Heap {
  Block* free = nullptr;
  bool ready = false;
};

Heap& heap() {
  static Heap h;
  return h;
}

void start_heap(Heap& h) {
  h.ready = true;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(__heap_start);
  const std::uintptr_t end = kSegmentTop - kStackReserve;
  if (end <= begin + sizeof(Block)) return;
  h.free = reinterpret_cast<Block*>(begin);
  h.free->size = (end - begin) & ~(kAlignment - 1);
  h.free->next = nullptr;
}

void* allocate(std::size_t bytes) {
  Heap& h = heap();
  if (!h.ready) start_heap(h);
  const std::size_t need = (bytes + sizeof(std::size_t) + kAlignment - 1 < sizeof(Block))
                               ? sizeof(Block)
                               : (bytes + sizeof(std::size_t) + kAlignment - 1) & ~(kAlignment - 1);
  if (need < bytes) return nullptr;
  for (Block** link = &h.free; *link != nullptr; link = &(*link)->next) {
    Block* block = *link;
    if (block->size < need) continue;
    if (block->size - need >= sizeof(Block)) {
      auto* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + need);
      rest->size = block->size - need;
      rest->next = block->next;
      *link = rest;
      block->size = need;
    } else {
      *link = block->next;
    }
    return reinterpret_cast<char*>(block) + sizeof(std::size_t);
  }
  return nullptr;
}

// Back in address order, merged with the free neighbours it touches.
void release(void* p) {
  if (p == nullptr) return;
  Heap& h = heap();
  auto* block = reinterpret_cast<Block*>(static_cast<char*>(p) - sizeof(std::size_t));
  Block* before = nullptr;
  Block* after = h.free;
  while (after != nullptr && after < block) {
    before = after;
    after = after->next;
  }
  block->next = after;
  if (after != nullptr &&
      reinterpret_cast<char*>(block) + block->size == reinterpret_cast<char*>(after)) {
    block->size += after->size;
    block->next = after->next;
  }
  if (before == nullptr) {
    h.free = block;
  } else if (reinterpret_cast<char*>(before) + before->size == reinterpret_cast<char*>(block)) {
    before->size += block->size;
    before->next = block->next;
  } else {
    before->next = block;
  }
}

// ---- environment and command tail ----------------------------------------

// The environment, copied from its own segment into the heap: NUL-ended
// NAME=value strings, an empty one last.
struct Environment {
  char* strings = nullptr;
};

Environment& environment() {
  static Environment e;
  return e;
}

void copy_environment() {
  std::uint16_t segment = 0;
  dos::copy_in(&segment, dos_psp_segment, kEnvironmentSegment, sizeof segment);
  if (segment == 0) return;
  // Its length: up to the empty string that ends it, at most 32 KiB.
  constexpr std::uint16_t kMostBytes = 0x8000;
  char pair[2];
  std::uint16_t length = 0;
  for (; length + 1u < kMostBytes; ++length) {
    dos::copy_in(pair, segment, length, 2);
    if (pair[0] == '\0' && pair[1] == '\0') break;
  }
  auto* strings = static_cast<char*>(allocate(length + 2u));
  if (strings == nullptr) return;
  dos::copy_in(strings, segment, 0, length + 2u);
  environment().strings = strings;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The command tail's words, in place: no quoting, as DOS itself has none.
int split_tail(char** argv, char* program_name) {
  static char tail[128];
  std::uint8_t length = 0;
  dos::copy_in(&length, dos_psp_segment, kTailLength, 1);
  dos::copy_in(tail, dos_psp_segment, kTail, length < 127 ? length : 127);
  int argc = 0;
  argv[argc++] = program_name;
  for (char* at = tail; *at != '\0' && argc < kMostArguments - 1;) {
    while (is_blank(*at) || *at == '\r') *at++ = '\0';
    if (*at == '\0') break;
    argv[argc++] = at;
    while (*at != '\0' && !is_blank(*at) && *at != '\r') ++at;
  }
  argv[argc] = nullptr;
  return argc;
}

// ---- interrupt vectors given back ----------------------------------------

constexpr int kMostHooks = 4;

struct Hooks {
  std::uint8_t number[kMostHooks];
  dos::Vector found[kMostHooks];
  int count = 0;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

bool is_hooked(const Hooks& h, std::uint8_t number) {
  for (int i = 0; i < h.count; ++i) {
    if (h.number[i] == number) return true;
  }
  return false;
}

}  // namespace

void dos::hook_vector(std::uint8_t number, Vector handler) {
  Hooks& h = hooks();
  if (!is_hooked(h, number)) {
    if (h.count == kMostHooks) return;
    h.number[h.count] = number;
    h.found[h.count] = get_vector(number);
    ++h.count;
  }
  set_vector(number, handler);
}

// Last hooked, first given back.
void dos::terminate(std::uint8_t status) {
  Hooks& h = hooks();
  while (h.count > 0) {
    --h.count;
    set_vector(h.number[h.count], h.found[h.count]);
  }
  Registers r;
  r.ax = function(0x4C, status);
  call<kDos>(r);
  __builtin_unreachable();
}

extern "C" {

// ---- start and end -------------------------------------------------------

[[noreturn]] void dos_start() {
  static char program_name[] = "";
  static char* argv[kMostArguments];
  copy_environment();
  const int argc = split_tail(argv, program_name);
  for (void (**constructor)() = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  std::exit(main(argc, argv));
}

int atexit(void (*function)()) noexcept {
  return add_exit_handler(call_plain, reinterpret_cast<void*>(function));
}

int __cxa_atexit(void (*function)(void*), void* argument, void*) {
  return add_exit_handler(function, argument);
}

void* __dso_handle = nullptr;

void exit(int status) noexcept {
  ExitHandlers& all = exit_handlers();
  while (all.count > 0) {
    const ExitHandler handler = all.handlers[--all.count];
    handler.call(handler.argument);
  }
  dos::terminate(static_cast<std::uint8_t>(status));
}

void abort() noexcept { dos::terminate(EXIT_FAILURE); }

void __cxa_pure_virtual() { abort(); }

int* __errno_location() noexcept {
  static int error;
  return &error;
}

char* getenv(const char* name) noexcept {
  char* strings = environment().strings;
  if (strings == nullptr) return nullptr;
  const std::size_t length = std::strlen(name);
  for (char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
    if (std::strncmp(entry, name, length) == 0 && entry[length] == '=') return entry + length + 1;
  }
  return nullptr;
}

void* malloc(std::size_t bytes) noexcept { return allocate(bytes); }
void free(void* p) noexcept { release(p); }

// ---- 64-bit division -----------------------------------------------------

// Shift and subtract, one quotient bit a step.
std::uint64_t __udivmoddi4(std::uint64_t n, std::uint64_t d, std::uint64_t* remainder) {
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  if (d == 0) abort();
  for (int bit = 63; bit >= 0; --bit) {
    rest = rest << 1 | ((n >> bit) & 1u);
    if (rest >= d) {
      rest -= d;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d) { return __udivmoddi4(n, d, nullptr); }

std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d) {
  std::uint64_t rest;
  __udivmoddi4(n, d, &rest);
  return rest;
}

namespace {
std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}
}  // namespace

// Truncating towards zero; the remainder has the dividend's sign.
std::int64_t __divdi3(std::int64_t n, std::int64_t d) {
  const std::uint64_t q = __udivmoddi4(magnitude(n), magnitude(d), nullptr);
  return (n < 0) != (d < 0) ? static_cast<std::int64_t>(0 - q) : static_cast<std::int64_t>(q);
}

std::int64_t __moddi3(std::int64_t n, std::int64_t d) {
  std::uint64_t rest;
  __udivmoddi4(magnitude(n), magnitude(d), &rest);
  return n < 0 ? static_cast<std::int64_t>(0 - rest) : static_cast<std::int64_t>(rest);
}

}  // extern "C"

// ---- what the C++ front end and library headers call ---------------------

// Out of memory ends the program: the build has no exceptions to throw.
void* operator new(std::size_t bytes) {
  void* p = allocate(bytes);
  if (p == nullptr) abort();
  return p;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace std {
const nothrow_t nothrow{};
void __throw_bad_alloc() { abort(); }
void __throw_length_error(const char*) { abort(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_bad_function_call() { abort(); }
void __throw_bad_array_new_length() { abort(); }
}  // namespace std
