// A profile document holding every value the settings sheet edits, at
// ordinary settings, for the sheet's tests, window test and benchmark.
#pragma once

#include "runner/core/xml.h"

namespace test_support {

// full_screen off, text_speed 3, the names 山田 太郎 たろ さん, "ＭＳ ゴシック"
// bold and anti-aliased at 28, auto drive, log file at level 1, 50 image
// buffers (beyond the sheet's 20), effect step 4, no cut.
vespra::xml sheet_profile();

}  // namespace test_support
