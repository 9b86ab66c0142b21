// SPDX-License-Identifier: MIT
// A one-line message in a double-line box centred on the 80-column screen.
#pragma once

// Draws from column 1 of the cursor's row: the box in colour `u`, the
// message in light grey, on the current background. Leaves the cursor at
// column 1 of the row below the box and the text colour at 7.
void prnborder(const char* errormsg, int u);
