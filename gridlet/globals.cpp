// SPDX-License-Identifier: MIT
#include "globals.h"

namespace gridlet {

char header[kHeaderLines][kLineBytes];
InStream fin;
OutStream fout;

}  // namespace gridlet
