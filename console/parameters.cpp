// SPDX-License-Identifier: MIT
#include "console/parameters.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

namespace console {

namespace {

// The machine that runs a capability's parameter language: nine
// parameters, 52 variables and a stack, all numbers. Popping an empty
// stack gives 0, as terminals' libraries do.
class Expansion {
 public:
  Expansion(std::string_view text, std::initializer_list<int> params) : text_(text) {
    std::size_t i = 0;
    for (int p : params) {
      if (i < params_.size()) params_[i++] = p;
    }
  }

  std::optional<std::string> run() {
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '$' && skip_padding()) continue;
      if (c != '%') {
        out_ += c;
        continue;
      }
      if (at_ >= text_.size() || !step(text_[at_++])) return std::nullopt;
    }
    return out_;
  }

 private:
  static constexpr std::size_t kStackDepth = 20;
  static constexpr int kLetters = 26;
  // What %c of a zero sends: a NUL would end the string.
  static constexpr char kZeroCharacter = '\x80';

  void push(int value) {
    if (depth_ < stack_.size()) stack_[depth_++] = value;
  }
  int pop() { return depth_ > 0 ? stack_[--depth_] : 0; }

  // $<5>, $<2*/>: a delay for slow terminals, which nothing here needs.
  bool skip_padding() {
    if (at_ >= text_.size() || text_[at_] != '<') return false;
    std::size_t end = at_ + 1;
    while (end < text_.size() &&
           std::string_view("0123456789.*/").find(text_[end]) != std::string_view::npos) {
      ++end;
    }
    if (end >= text_.size() || text_[end] != '>' || end == at_ + 1) return false;
    at_ = end + 1;
    return true;
  }

  int* variable(char name) {
    if (name >= 'a' && name <= 'z') return &dynamic_[static_cast<std::size_t>(name - 'a')];
    if (name >= 'A' && name <= 'Z') return &static_[static_cast<std::size_t>(name - 'A')];
    return nullptr;
  }

  // One of the operators listed in step(). Sums, differences and products
  // wrap around as two's complement does; a quotient or remainder with no
  // value in an int (INT_MIN / -1) fails the string, as the processor
  // would trap on it.
  bool binary(char op) {
    const int b = pop();
    const int a = pop();
    switch (op) {
      case '+': push(wrapped(static_cast<unsigned>(a) + static_cast<unsigned>(b))); return true;
      case '-': push(wrapped(static_cast<unsigned>(a) - static_cast<unsigned>(b))); return true;
      case '*': push(wrapped(static_cast<unsigned>(a) * static_cast<unsigned>(b))); return true;
      case '/':
      case 'm': return divide(op, a, b);
      case '&': push(a & b); return true;
      case '|': push(a | b); return true;
      case '^': push(a ^ b); return true;
      case '=': push(a == b); return true;
      case '<': push(a < b); return true;
      case '>': push(a > b); return true;
      case 'A': push(a != 0 && b != 0); return true;
      case 'O': push(a != 0 || b != 0); return true;
      default: return false;
    }
  }

  static int wrapped(unsigned value) { return static_cast<int>(value); }

  // Division by zero gives 0, as terminals' libraries have it; the one
  // quotient too big for an int is no number at all.
  bool divide(char op, int a, int b) {
    if (b == -1 && a == std::numeric_limits<int>::min()) return false;
    if (b == 0) {
      push(0);
    } else {
      push(op == '/' ? a / b : a % b);
    }
    return true;
  }

  // %d and its kin, flags and widths as printf has them.
  bool format() {
    if (text_[at_ - 1] == 'd') {  // the usual one, without printf
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, pop()).ptr;
      out_.append(digits, end);
      return true;
    }
    std::string printf_format = "%";
    const std::size_t start = at_ - 1;
    at_ = start;
    if (text_[at_] == ':') ++at_;
    while (at_ < text_.size() &&
           std::string_view("-+# 0123456789.").find(text_[at_]) != std::string_view::npos) {
      printf_format += text_[at_++];
    }
    if (at_ >= text_.size()) return false;
    const char conversion = text_[at_++];
    if (std::string_view("doxX").find(conversion) == std::string_view::npos) return false;
    printf_format += conversion;
    char digits[64];
    const int n = std::snprintf(digits, sizeof digits, printf_format.c_str(), pop());
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof digits) return false;
    out_.append(digits, static_cast<std::size_t>(n));
    return true;
  }

  // Past the end of a branch: to the %e or %; of this %? (`else_too`),
  // or to its %; alone.
  bool skip_branch(bool else_too) {
    int nesting = 0;
    while (at_ < text_.size()) {
      if (text_[at_++] != '%' || at_ >= text_.size()) continue;
      const char c = text_[at_++];
      if (c == '?') {
        ++nesting;
      } else if (c == ';') {
        if (nesting-- == 0) return true;
      } else if (c == 'e' && else_too && nesting == 0) {
        return true;
      } else if (c == '\'' && at_ + 1 < text_.size()) {
        at_ += 2;
      }
    }
    return false;
  }

  bool step(char c) {
    switch (c) {
      case '%': out_ += '%'; return true;
      case 'c': {
        const int value = pop();
        out_ += value == 0 ? kZeroCharacter : static_cast<char>(value);
        return true;
      }
      case 'p': {
        if (at_ >= text_.size() || text_[at_] < '1' || text_[at_] > '9') return false;
        push(params_[static_cast<std::size_t>(text_[at_++] - '1')]);
        return true;
      }
      case 'P':
      case 'g': {
        int* slot = at_ < text_.size() ? variable(text_[at_++]) : nullptr;
        if (slot == nullptr) return false;
        if (c == 'P') {
          *slot = pop();
        } else {
          push(*slot);
        }
        return true;
      }
      case '\'': {
        if (at_ + 1 >= text_.size() || text_[at_ + 1] != '\'') return false;
        push(static_cast<unsigned char>(text_[at_]));
        at_ += 2;
        return true;
      }
      case '{': {
        const std::size_t end = text_.find('}', at_);
        if (end == std::string_view::npos || end == at_) return false;
        int value = 0;
        const auto [last, error] = std::from_chars(text_.data() + at_, text_.data() + end, value);
        // Digits only, and a number an int holds.
        if (error != std::errc() || last != text_.data() + end || text_[at_] == '-') return false;
        push(value);
        at_ = end + 1;
        return true;
      }
      case 'i':
        ++params_[0];
        ++params_[1];
        return true;
      case '!': push(pop() == 0); return true;
      case '~': push(~pop()); return true;
      case '?':
      case ';': return true;
      case 't': return pop() != 0 || skip_branch(true);
      case 'e': return skip_branch(false);
      case 's':
      case 'l': return false;  // string parameters: none here
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '<':
      case '>':
      case 'A':
      case 'O': return binary(c);
      default: return format();
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string out_;
  std::array<int, 9> params_{};
  std::array<int, kLetters> dynamic_{};
  std::array<int, kLetters> static_{};
  std::array<int, kStackDepth> stack_{};
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<std::string> expand(std::string_view capability, std::initializer_list<int> params) {
  return Expansion(capability, params).run();
}

}  // namespace console
