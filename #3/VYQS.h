// SPDX-License-Identifier: MIT
// The coloured title card both programs open with.
#pragma once

// Clears the screen in the current colours, draws sixteen rows between
// coloured bands, pauses three seconds and clears again, leaving text
// colour 15 on background 0 with the cursor home.
void vyqs();
