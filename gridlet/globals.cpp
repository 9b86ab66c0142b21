#include "globals.h"

namespace gridlet {

char header[kHeaderLines][kLineCapacity];
InStream fin;
OutStream fout;

}  // namespace gridlet
