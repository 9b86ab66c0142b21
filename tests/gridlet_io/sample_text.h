// SPDX-License-Identifier: MIT
// Text in code page 866 for the suites that decide an encoding.
#pragma once

#include <string>

namespace gridlet {

// Russian text in code page 866 and its frame characters: "Таблица
// значений функции", "║ x │ y ║", "╔═╤═╗".
inline const std::string kCp866Text =
    "\x92\xa0\xa1\xab\xa8\xe6\xa0 \xa7\xad\xa0\xe7\xa5\xad\xa8\xa9 "
    "\xe4\xe3\xad\xaa\xe6\xa8\xa8\r\n\xba x \xb3 y \xba\r\n\xc9\xcd\xd1\xcd\xbb\r\n";

}  // namespace gridlet
