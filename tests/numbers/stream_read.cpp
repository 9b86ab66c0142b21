// SPDX-License-Identifier: MIT
#include "tests/numbers/stream_read.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace numbers {

namespace {

using gridlet::InStream;
using gridlet::ReadStatus;

constexpr char kSeparator = '\0';
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// Bytes the stream still gives, up to the end of the file.
std::size_t rest_of(InStream& in) {
  // Draining the stream is how the bytes are counted, so nothing can be read from it afterwards;
  // callers do this last.
  std::size_t count = 0;
  while (in.peek() >= 0) {
    in.take();
    ++count;
  }
  return count;
}

std::unique_ptr<InStream> opened(const support::MemoryFile& file) {
  auto in = std::make_unique<InStream>();
  in->open(file.path().c_str());
  if (!in->good()) throw std::runtime_error("the memory file does not open as a data file");
  return in;
}

}  // namespace

StreamRead read_through_stream(std::string_view text, std::size_t offset, float cell) {
  const support::MemoryFile file("number.dat");
  file.replace(std::string(offset, ' ') + std::string(text));
  const auto in = opened(file);
  StreamRead r{ReadStatus::failed, cell, 0};
  r.status = gridlet::read_number(*in, r.cell);
  // Counted from the end, so the leading spaces stay out of it: with one byte of a three-byte text
  // left, consumed is 2.
  r.consumed = text.size() - rest_of(*in);
  return r;
}

StreamSequence read_all_through_stream(std::string_view text, float cell) {
  const support::MemoryFile file("numbers.dat");
  file.replace(text);
  const auto in = opened(file);
  StreamSequence s{{}, {ReadStatus::stored, cell, 0}};
  while (true) {
    s.last.status = gridlet::read_number(*in, s.last.cell);
    if (s.last.status != ReadStatus::stored) break;
    s.values.push_back(s.last.cell);
    // Puts the starting value back, so that after a failing read the cell shows what that read
    // left and not the previous number.
    s.last.cell = cell;
  }
  // Covers the whole text up to where the last read stopped, not that read alone.
  s.last.consumed = text.size() - rest_of(*in);
  return s;
}

StreamReads::StreamReads() : file_("numbers.dat") {}

// Checks still pending run here, so whatever they refer to must outlive this object.
StreamReads::~StreamReads() { flush(); }

void StreamReads::add(std::string text, Check check) {
  data_ += text;
  data_ += kSeparator;
  // Entries keep the order of the texts in data_, which is how flush pairs each read with its
  // check.
  pending_.emplace_back(text.size(), std::move(check));
  if (data_.size() >= kBatchBytes) flush();
}

void StreamReads::flush() {
  if (pending_.empty()) return;
  file_.replace(data_);
  const auto in = opened(file_);
  for (const auto& [size, check] : pending_) {
    StreamRead r{ReadStatus::failed, 0, 0};
    r.status = gridlet::read_number(*in, r.cell);
    std::size_t rest = 0;
    for (int c = in->peek(); c != kSeparator; c = in->peek()) {
      if (c < 0) throw std::logic_error("a read took a separator");
      in->take();
      ++rest;
    }
    // Steps over the separator so that the next read starts at the next text.
    in->take();
    r.consumed = size - rest;
    if (r.status == ReadStatus::failed && rest == 0) r.status = ReadStatus::failed_at_end;
    // Runs while pending_ is being iterated, so a check must not call add or flush on this object.
    check(r);
  }
  data_.clear();
  pending_.clear();
}

}  // namespace numbers
