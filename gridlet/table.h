// The result table writer.
#pragma once

#include "globals.h"

namespace gridlet {

// Write the five row lines of a to fout, each followed by header line 5
// (rows 1 to 4) or header line 6 (row 5). fout stays open.
void p(float a[][n]);

}  // namespace gridlet
