// SPDX-License-Identifier: MIT
#include "gridlet/globals.h"

namespace gridlet {

char header[kHeaderLines][kLineBytes];
InStream fin;
OutStream fout;

}  // namespace gridlet
