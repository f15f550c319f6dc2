// The READ TOC parser on any answer a drive (or a fake) could give.
#include "platform/scsi.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto toc = platform::scsi::parse_toc(std::span<const std::uint8_t>(data, size));
  if (!toc) return 0;
  std::int64_t sectors = 0;
  for (int t = -1; t <= 101; ++t) {
    if (toc->is_audio(t)) sectors += *toc->end_of(t) - toc->tracks[static_cast<std::size_t>(t)].start;
    (void)toc->is_data(t);
  }
  if (sectors < 0) __builtin_trap();  // an audio track always has a positive length
  return 0;
}
