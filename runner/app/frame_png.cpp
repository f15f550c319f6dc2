/*
 * Turns a frame of 32-bit pixels into a PNG that appears under its path only when complete. The
 * rows go through a C stream opened on a pending file, and the commit comes last, after encoding,
 * flush and close have all succeeded. A failure at an earlier step returns false with nothing
 * committed.
 */
#include "runner/app/frame_png.h"

#include "common/png_guard.h"
#include "platform/pending_file.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace vespra {

namespace {

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's own handlers print its texts. Every libpng call runs in the
// guarded step, which holds nothing with a destructor.
bool write_rows(std::FILE* file, const platform::pixel_view& frame, std::vector<png_byte>& row) {
  common::png_guard guard(common::png_guard::side::write, {.libpng_prints = true});
  if (!guard.ok()) return false;
  return guard.run([&] {
    const png_structp png = guard.png();
    const png_infop info = guard.info();
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < frame.height; ++y) {
      // The pitch counts pixels, not bytes, and is widened so that a large offset cannot overflow.
      // A pixel 0xFF102030 gives the bytes 10, 20, 30 in hex.
      const std::uint32_t* p = frame.pixels + static_cast<std::int64_t>(y) * frame.pitch;
      for (std::int32_t x = 0; x < frame.width; ++x) {
        row[3 * x] = static_cast<png_byte>(p[x] >> 16);
        row[3 * x + 1] = static_cast<png_byte>(p[x] >> 8);
        row[3 * x + 2] = static_cast<png_byte>(p[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
  });
}

}  // namespace

bool write_frame_png(const std::filesystem::path& path, const platform::pixel_view& frame) {
  if (frame.empty()) return false;
  platform::pending_file out(path, {.unnamed = true});  // removed unless committed
  if (!out.ok()) return false;
  // Allocated here and reused for every row, since the guarded step may not own it.
  std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
  bool written = false;
  {
    std::unique_ptr<std::FILE, file_closer> file(out.open_stream());
    if (!file) return false;
    written = write_rows(file.get(), frame, row) && std::fflush(file.get()) == 0;
    // Released first so that the deleter does not close it twice; a failed close may mean lost
    // data, so it blocks the commit.
    if (std::fclose(file.release()) != 0) written = false;
  }
  return written && out.commit();
}

}  // namespace vespra
