// Cardlet: the title card, and nothing else.
#include "VYQS.h"

int main() {
  vyqs();
  return 0;
}
