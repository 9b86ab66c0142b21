// SPDX-License-Identifier: MIT
// Cardlet: the title card, and nothing else.
#include "#3/HELP.h"
#include "#3/VYQS.h"

int main(int argc, char** argv) {
  answer_help(argc, argv, Program::cardlet);
  vyqs();
  return 0;
}
