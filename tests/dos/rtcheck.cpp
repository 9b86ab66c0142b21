// SPDX-License-Identifier: MIT
// The DOS runtime's own functions checked on DOS itself: formatting, the
// 64-bit division helpers, the heap, the memory and string functions, the
// environment and the command tail. Each failed case is printed; the exit
// status is the number of them (0: all passed).
//
//   RTCHECK one two        with RTCHECK_VALUE=A=B set
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

int g_failures = 0;

void check(bool passed, const char* what) {
  if (passed) return;
  ++g_failures;
  std::printf("FAIL: %s\n", what);
}

void check_format() {
  char text[64];
  // Against the texts the C standard gives for these.
  check(std::snprintf(text, sizeof text, "%d", -42) == 3 && std::strcmp(text, "-42") == 0, "%d");
  std::snprintf(text, sizeof text, "%5d|%-5d|%05d", 42, 42, -42);
  check(std::strcmp(text, "   42|42   |-0042") == 0, "widths");
  std::snprintf(text, sizeof text, "%x %#X %o %+d % d", 255u, 255u, 8u, 5, 5);
  check(std::strcmp(text, "ff 0XFF 10 +5  5") == 0, "bases and signs");
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(INT64_MIN));
  check(std::strcmp(text, "-9223372036854775808") == 0, "%lld of the least");
  std::snprintf(text, sizeof text, "%llu %u", static_cast<unsigned long long>(UINT64_MAX),
                UINT32_MAX);
  check(std::strcmp(text, "18446744073709551615 4294967295") == 0, "%llu and %u of the most");
  std::snprintf(text, sizeof text, "%.3s|%-4s|%*d|%c%%", "abcdef", "ab", 4, 7, 'x');
  check(std::strcmp(text, "abc|ab  |   7|x%") == 0, "strings, star width, %c and %%");
  const int whole = std::snprintf(text, 4, "%s", "abcdef");
  check(whole == 6 && std::strcmp(text, "abc") == 0, "cut to the buffer, whole length returned");
}

// Divided at run time (the operands through volatile, so the helpers are
// called) and by the compiler (constants folded at compile time).
void check_division() {
  struct Case {
    std::uint64_t n;
    std::uint64_t d;
    std::uint64_t quotient;
    std::uint64_t remainder;
  };
#define CASE(n, d) \
  Case { n, d, (n) / (d), (n) % (d) }
  static constexpr Case cases[] = {
      CASE(0ull, 1ull),
      CASE(UINT64_MAX, 1ull),
      CASE(UINT64_MAX, 10ull),
      CASE(1000000000000000007ull, 1000000007ull),
      CASE(0x8000000000000000ull, 3ull),
      CASE(1ull, UINT64_MAX),
      CASE(UINT64_MAX, UINT64_MAX),
      CASE(0x123456789abcdef0ull, 0x100000000ull),
      CASE(0xfedcba9876543210ull, 0xfedcba98ull),
  };
#undef CASE
  for (const Case& c : cases) {
    volatile std::uint64_t n = c.n;
    volatile std::uint64_t d = c.d;
    check(n / d == c.quotient && n % d == c.remainder, "unsigned 64-bit division");
  }
  struct Signed {
    std::int64_t n;
    std::int64_t d;
    std::int64_t quotient;
    std::int64_t remainder;
  };
#define CASE(n, d) \
  Signed { n, d, (n) / (d), (n) % (d) }
  static constexpr Signed signed_cases[] = {
      CASE(-7ll, 2ll),
      CASE(7ll, -2ll),
      CASE(-7ll, -2ll),
      CASE(INT64_MIN, 1ll),
      CASE(INT64_MIN, -3ll),
      CASE(INT64_MAX, -1ll),
      CASE(-1000000000000ll, 7ll),
  };
#undef CASE
  for (const Signed& c : signed_cases) {
    volatile std::int64_t n = c.n;
    volatile std::int64_t d = c.d;
    check(n / d == c.quotient && n % d == c.remainder, "signed 64-bit division");
  }
}

// Blocks freed in any order come together again: a block as large as all
// of them fits afterwards, and no two blocks in use overlap.
void check_heap() {
  constexpr int kBlocks = 8;
  constexpr std::size_t kBlock = 2000;
  char* blocks[kBlocks];
  for (int i = 0; i < kBlocks; ++i) {
    blocks[i] = new (std::nothrow) char[kBlock];
    check(blocks[i] != nullptr, "a block of 2000 bytes");
    if (blocks[i] != nullptr) std::memset(blocks[i], 'a' + i, kBlock);
  }
  bool intact = true;
  for (int i = 0; i < kBlocks; ++i) {
    for (std::size_t k = 0; blocks[i] != nullptr && k < kBlock; ++k)
      intact = intact && blocks[i][k] == 'a' + i;
  }
  check(intact, "blocks in use overlap");
  constexpr int kFreeOrder[kBlocks] = {1, 3, 5, 7, 0, 2, 6, 4};
  for (int i : kFreeOrder) delete[] blocks[i];
  char* large = new (std::nothrow) char[kBlocks * kBlock];
  check(large != nullptr, "the freed blocks merged again");
  delete[] large;
  check(std::malloc(0xF000) == nullptr, "more than the segment holds is refused");
}

void check_memory() {
  char text[16] = "abcdefghij";
  std::memmove(text + 2, text, 5);
  check(std::strcmp(text, "ababcdehij") == 0, "memmove forwards over itself");
  std::memmove(text, text + 3, 5);
  check(std::strcmp(text, "bcdehdehij") == 0, "memmove backwards over itself");
  check(std::memcmp("a\x90", "a\x10", 2) > 0, "memcmp compares unsigned bytes");
  check(std::strchr(text, '\0') == text + 10, "strchr finds the terminator");
  check(std::strncmp("abcx", "abcy", 3) == 0 && std::strcmp("ab", "abc") < 0, "strncmp and strcmp");
}

void check_environment(int argc, char** argv) {
  const char* value = std::getenv("RTCHECK_VALUE");
  check(value != nullptr && std::strcmp(value, "A=B") == 0, "getenv of a set variable");
  check(std::getenv("RTCHECK") == nullptr, "getenv of a prefix");
  check(argc == 3 && std::strcmp(argv[1], "one") == 0 && std::strcmp(argv[2], "two") == 0,
        "the command tail's words");
}

}  // namespace

int main(int argc, char** argv) {
  check_format();
  check_division();
  check_heap();
  check_memory();
  check_environment(argc, argv);
  std::printf("%d failed\n", g_failures);
  return g_failures;
}
