// Notes for the log (standard error): things a user would not want a box for
// but someone looking into a result might.
#pragma once

#include <iostream>
#include <string_view>

namespace qm {

inline void media_log(std::string_view what, std::string_view detail) {
  std::clog << "quillmarch-tern: " << what << ": " << detail << '\n';
}

}  // namespace qm
