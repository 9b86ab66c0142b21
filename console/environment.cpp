// SPDX-License-Identifier: MIT
#include "environment.h"

namespace console {

bool colours_refused(const char* no_color) { return no_color != nullptr && *no_color != '\0'; }

}  // namespace console
