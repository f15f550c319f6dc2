// How a user command ended, as both tools' windows and `run` lines report it:
// the converter's dispatch and the compressor's two commands return it.
#pragma once

namespace common {

enum class command_result {
  not_found,  // no such command: nothing was shown or picked
  success,    // the command reported success (its completion box)
  ended,      // the command ran and ended otherwise (cancelled, refused, failed or quietly)
};

}  // namespace common
