#include "common/png_guard.h"
#include "runner/core/log.h"
#include "runner/core/tumult_exception.h"
#include "runner/graphics/image_loader.h"

#include <cstdint>
#include <exception>

namespace vespra {

namespace {

// What the decoding needs, outside the guarded steps, so a longjmp out of
// libpng skips no destructor.
struct png_job {
  png_image_loader* loader = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0, height = 0;
  int passes = 1;
};

// A read function throws nothing: a short read is a libpng error.
void on_read(png_structp png, png_bytep data, png_size_t length) {
  auto* loader = static_cast<png_image_loader*>(png_get_io_ptr(png));
  if (length > UINT32_MAX || !loader->read_exact(data, static_cast<std::uint32_t>(length)))
    png_error(png, "short read");
}

void log_png_warning(const char* message) { log_warning("warning : png warning (%s)\n", message); }

// Reads the header and sets the transformations; false for any libpng error
// and for rows that do not come out as width x 4 bytes.
bool read_header(png_job& job) {
  png_set_read_fn(job.png, job.loader, on_read);
  png_set_user_limits(job.png, image_buffer::max_side, image_buffer::max_side);
  png_read_info(job.png, job.info);
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(job.png, job.info, &job.width, &job.height, &depth, &type, &interlace, nullptr, nullptr);
  if (depth > 8) png_set_strip_16(job.png);
  if (depth < 8) png_set_expand(job.png);
  if (type == PNG_COLOR_TYPE_PALETTE && depth <= 8) png_set_expand(job.png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job.png);
  if (png_get_valid(job.png, job.info, PNG_INFO_tRNS)) png_set_expand(job.png);
  if (!(type & PNG_COLOR_MASK_ALPHA)) png_set_filler(job.png, 0, PNG_FILLER_AFTER);
  png_set_bgr(job.png);
  job.passes = png_set_interlace_handling(job.png);
  png_read_update_info(job.png, job.info);
  return png_get_rowbytes(job.png, job.info) == std::size_t{job.width} * 4;
}

// Each pass straight into the target's rows (later passes fill in the rows
// the earlier ones began).
bool read_rows(png_job& job, image_buffer& target) {
  for (int pass = 0; pass < job.passes; ++pass)
    for (png_uint_32 y = 0; y < job.height; ++y) {
      png_bytep row = reinterpret_cast<png_bytep>(target.pixel_at(0, static_cast<std::int32_t>(y)));
      png_read_rows(job.png, &row, nullptr, 1);
    }
  return true;
}

}  // namespace

bool png_image_loader::load() {
  try {
    common::png_guard guard(common::png_guard::side::read, {.warning = log_png_warning});
    if (!guard.ok()) throw tumult_exception(0);
    png_job job;
    job.loader = this;
    job.png = guard.png();
    job.info = guard.info();
    if (!guard.run([&job] { return read_header(job); })) throw tumult_exception(error_bad_format);
    // Not filled: the passes together write every pixel.
    target_->create(static_cast<std::int32_t>(job.width), static_cast<std::int32_t>(job.height), false);
    if (!guard.run([this, &job] { return read_rows(job, *target_); })) throw tumult_exception(error_bad_format);
    return true;
  } catch (const std::exception& e) {
    log_error("exception : png image loader::load - %s\n", exception_text(e));
    return false;
  }
}

}  // namespace vespra
