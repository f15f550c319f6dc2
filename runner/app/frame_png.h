// The composed frame as a picture file, for the headless runner's dumps.
#pragma once

#include "platform/runner_host.h"

#include <filesystem>

namespace vespra {

// An 8-bit RGB PNG of the frame (T dropped), written beside the target and
// renamed into place. False when the frame is empty or the file cannot be written.
bool write_frame_png(const std::filesystem::path& path, const platform::pixel_view& frame);

}  // namespace vespra
