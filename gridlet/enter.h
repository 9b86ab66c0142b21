// SPDX-License-Identifier: MIT
// The data file reader: six header lines, then thirty numbers.
#pragma once

#include <cstddef>

#include "gridlet/globals.h"
#include "gridlet/streams.h"

namespace gridlet {

// Read one line into s: at most capacity - 1 characters, stopping after
// the delimiter (not stored) or at the end of the file. A line that does
// not fit is cut without failing; the next read starts where it stopped.
// A character is a byte in code page 866 and a sequence of one to four
// bytes in UTF-8 (the stream's encoding), so s must have room for
// (capacity - 1) * kMaxCharacterBytes + 1 bytes in UTF-8.
InStream& getline(InStream& in, char* s, std::size_t capacity, char delim);

// Read one number into cell, skipping white space first. A value beyond
// the single-precision range is stored as the largest finite value; a
// failed read stores nothing and leaves the rest unread.
InStream& operator>>(InStream& in, float& cell);

// Read the data file on fin into header and a, writing header lines 1 to
// 4 to fout as they come; closes fin. fout takes fin's encoding, and a
// byte-order mark that fin's file began with goes first into fout.
void enter(float a[][n]);

}  // namespace gridlet
