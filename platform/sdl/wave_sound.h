// A whole WAVE file held in memory, decoded by SDL and converted to the mix
// format (44,100 Hz, stereo, 16-bit).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The file's sound as interleaved stereo samples at the mix rate; nullopt,
// with SDL's reason in `why`, when SDL does not take the file.
std::optional<std::vector<std::int16_t>> decode_wave(std::span<const std::uint8_t> file, std::string& why);

}  // namespace platform
