// SPDX-License-Identifier: MIT
// The memory and string functions the compiler and the shared code call.
// Apart from the other runtime files: the C++ library's headers declare
// memchr and strchr with C++ overloads that these C definitions would
// clash with.
#include <cstddef>

extern "C" {

// The string instructions, as the loops below would otherwise be turned
// back into calls of these very functions.
void* memcpy(void* to, const void* from, std::size_t n) noexcept {
  void* out = to;
  asm volatile("cld\n\trep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
  return out;
}

void* memmove(void* to, const void* from, std::size_t n) noexcept {
  if (to <= from || static_cast<const char*>(from) + n <= to) return memcpy(to, from, n);
  void* out = to;
  char* last_to = static_cast<char*>(to) + n - 1;
  const char* last_from = static_cast<const char*>(from) + n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(last_to), "+S"(last_from), "+c"(n) : : "memory");
  return out;
}

void* memset(void* to, int value, std::size_t n) noexcept {
  void* out = to;
  asm volatile("cld\n\trep stosb" : "+D"(to), "+c"(n) : "a"(value) : "memory");
  return out;
}

int memcmp(const void* a, const void* b, std::size_t n) noexcept {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] - y[i];
  }
  return 0;
}

void* memchr(const void* s, int c, std::size_t n) noexcept {
  const auto* p = static_cast<const unsigned char*>(s);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

std::size_t strlen(const char* s) noexcept {
  const char* end = s;
  while (*end != '\0') ++end;
  return static_cast<std::size_t>(end - s);
}

int strncmp(const char* a, const char* b, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y || x == '\0') return x - y;
  }
  return 0;
}

int strcmp(const char* a, const char* b) noexcept {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

char* strchr(const char* s, int c) noexcept {
  for (;; ++s) {
    if (*s == static_cast<char>(c)) return const_cast<char*>(s);
    if (*s == '\0') return nullptr;
  }
}

}  // extern "C"
