// SPDX-License-Identifier: MIT
// Cardlet: the title card, and nothing else.
#include "HELP.h"
#include "VYQS.h"

int main(int argc, char** argv) {
  answer_help(argc, argv, Program::cardlet);
  vyqs();
  return 0;
}
