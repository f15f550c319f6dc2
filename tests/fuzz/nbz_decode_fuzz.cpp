// Any bytes as the bzip2 stream of an ".nbz" voice: decoded in full or
// refused, never crashing or hanging, whatever the damage.
#include "converter/extractors/nekoneko_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (size == 0) return 0;
  std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!in) return 0;
  qm::bunzip_file_to_file(in, sink);
  return 0;
}
