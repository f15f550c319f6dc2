/*
 * Runs libpng calls as steps inside png_guard::run and checks how each step ends: with its own
 * result, with false after a libpng error, or with the step's own C++ exception. Pictures stay in
 * memory: read_memory feeds a string to libpng, write_memory appends to one, and decode_rgb turns
 * a file into RGB rows for several tests. Warnings go to plain functions, one of which collects
 * them in a vector shared by the whole program.
 */
#include "common/png_guard.h"

#include "tests/support/shared/picture_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using common::png_guard;

// Global because the handler receives nothing but the text. It keeps growing from test to test, so
// a test that compares it clears it first.
std::vector<std::string> warnings;
void note_warning(const char* text) { warnings.emplace_back(text); }
void throwing_warning(const char*) { throw std::runtime_error("a warning handler that throws"); }

// Points to a string it does not own, which has to live until reading ends.
struct memory_source {
  const std::string* bytes = nullptr;
  std::size_t at = 0;
};

void read_memory(png_structp png, png_bytep data, png_size_t n) {
  auto* m = static_cast<memory_source*>(png_get_io_ptr(png));
  // Comparing with what is left cannot overflow, as the position never passes the size. png_error
  // does not return, so the copy below runs only when enough bytes remain.
  if (n > m->bytes->size() - m->at) png_error(png, "short read");
  std::copy_n(m->bytes->data() + m->at, n, data);
  m->at += n;
}

void write_memory(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// With a null flush function, libpng built with stdio would use its own, which takes the io
// pointer for a FILE; here it is a string.
void flush_nothing(png_structp) {}

// The picture's rows as 8-bit RGB; false when the guard caught an error.
bool decode_rgb(const std::string& file, std::vector<std::uint8_t>& pixels, png_uint_32& width, png_uint_32& height) {
  png_guard guard(png_guard::side::read_with_end_info, {.warning = note_warning});
  EXPECT_TRUE(guard.ok());
  // An error can end the step part way, so the source and the row pointers live outside the lambda
  // and are destroyed normally either way.
  memory_source source{&file};
  std::vector<png_bytep> rows;
  return guard.run([&] {
    png_set_read_fn(guard.png(), &source, read_memory);
    png_read_info(guard.png(), guard.info());
    width = png_get_image_width(guard.png(), guard.info());
    height = png_get_image_height(guard.png(), guard.info());
    // Has to come before the row size is asked for, so that the size describes the rows as they
    // will be delivered.
    png_read_update_info(guard.png(), guard.info());
    // Keeps libpng from writing past the buffer, which has room for three bytes a pixel: rows 6
    // wide must be 18 bytes, and RGBA rows of 24 are refused.
    if (png_get_rowbytes(guard.png(), guard.info()) != std::size_t{width} * 3) return false;
    pixels.assign(std::size_t{width} * height * 3, 0);
    rows.resize(height);
    // Rows lie back to back: with a width of 6, row 2 starts at byte 36. The pointers are taken
    // after the assign, since that may move the storage.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + std::size_t{y} * width * 3;
    png_read_image(guard.png(), rows.data());
    // Reads on to the end of the file, so damage behind the pixels also fails the step. The end
    // info needs a guard made with read_with_end_info.
    png_read_end(guard.png(), guard.end_info());
    return true;
  });
}

TEST(png_guard, reads_a_whole_picture) {
  const test_support::png_options o{.width = 6, .height = 4};
  std::vector<std::uint8_t> pixels;
  png_uint_32 w = 0, h = 0;
  ASSERT_TRUE(decode_rgb(test_support::make_png(o), pixels, w, h));
  ASSERT_EQ(w, 6u);
  ASSERT_EQ(h, 4u);
  // The last sample checked, x 5, y 3, channel 2, is at (3 * 6 + 5) * 3 + 2 = 71, the end of the
  // 72 bytes.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(pixels[(y * w + x) * 3 + static_cast<std::uint32_t>(c)], test_support::png_sample(o, x, y, c))
            << x << "," << y << " channel " << c;
}

TEST(png_guard, damaged_pictures_end_the_step_without_an_exception) {
  const std::string good = test_support::make_png({.width = 6, .height = 4});
  struct damage {
    const char* name;
    std::function<std::string(std::string)> apply;
  };
  // The offsets follow the PNG layout. The first 20 bytes are the signature (8), the header
  // chunk's length and type (8) and the width (4), so the height is missing. The 13 header bytes
  // end at 29, where their CRC begins. The last 20 bytes are the 12 of the end chunk and 8 before
  // it.
  const damage cases[] = {
      {"cut in the image data", [](std::string s) { return s.substr(0, s.size() - 20); }},
      {"cut in the header", [](std::string s) { return s.substr(0, 20); }},
      {"not a PNG signature", [](std::string s) { return s.replace(0, 4, "GIF8"); }},
      {"a header CRC that does not match", [](std::string s) { return s.replace(29, 1, 1, '\x55'); }},
  };
  for (const auto& d : cases) {
    std::vector<std::uint8_t> pixels;
    png_uint_32 w = 0, h = 0;
    EXPECT_FALSE(decode_rgb(d.apply(good), pixels, w, h)) << d.name;
  }
}

TEST(png_guard, a_step_ends_by_its_result_an_error_or_an_exception) {
  struct row {
    const char* name;
    std::function<bool(png_structp)> step;
    bool result;
  };
  // In the last two rows the comma makes the lambda return true if libpng comes back. It does
  // after a warning but not after png_error, so that row expects false.
  const row rows[] = {
      {"step succeeds", [](png_structp) { return true; }, true},
      {"step refuses", [](png_structp) { return false; }, false},
      {"libpng error", [](png_structp p) { return png_error(p, "broken"), true; }, false},
      {"warning only", [](png_structp p) { return png_warning(p, "odd"), true; }, true},
  };
  for (const auto side : {png_guard::side::read, png_guard::side::read_with_end_info, png_guard::side::write})
    for (const auto& r : rows) {
      // A new guard for each row, so that an earlier error cannot affect the next step.
      png_guard guard(side, {.warning = note_warning});
      ASSERT_TRUE(guard.ok());
      EXPECT_EQ(guard.run([&] { return r.step(guard.png()); }), r.result) << r.name;
    }

  png_guard guard(png_guard::side::read);
  // Unlike a libpng error, an exception of the step's own passes through run to the caller. The
  // return type is spelled out because a body that only throws would be deduced as void.
  EXPECT_THROW(guard.run([]() -> bool { throw std::runtime_error("before any libpng call"); }), std::runtime_error);
}

TEST(png_guard, warnings_reach_the_handler_and_what_it_throws_stays_out_of_libpng) {
  warnings.clear();
  {
    png_guard guard(png_guard::side::read, {.warning = note_warning});
    EXPECT_TRUE(guard.run([&] { return png_warning(guard.png(), "first"), png_warning(guard.png(), "second"), true; }));
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{"first", "second"}));

  // The handler's exception neither leaves run nor turns the step's result into false.
  png_guard throwing(png_guard::side::read, {.warning = throwing_warning});
  EXPECT_TRUE(throwing.run([&] { return png_warning(throwing.png(), "dropped"), true; }));
  // Without a handler a warning leaves the result alone too.
  png_guard quiet(png_guard::side::write);
  EXPECT_TRUE(quiet.run([&] { return png_warning(quiet.png(), "dropped"), true; }));
}

TEST(png_guard, libpng_s_own_handlers_still_end_the_step) {
  png_guard guard(png_guard::side::write, {.libpng_prints = true});
  ASSERT_TRUE(guard.ok());
  // Capturing has to start before the step, as libpng prints its message while the error is
  // raised.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(guard.run([&] { return png_error(guard.png(), "broken"), true; }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("broken"), std::string::npos);
}

TEST(png_guard, writes_what_it_reads_back) {
  // Declared outside the block so that it outlives the guard, which is gone before the file is
  // decoded.
  std::string file;
  const std::uint8_t rgb[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 250, 251, 252}};
  {
    png_guard guard(png_guard::side::write);
    ASSERT_TRUE(guard.ok());
    ASSERT_TRUE(guard.run([&] {
      png_set_write_fn(guard.png(), &file, write_memory, flush_nothing);
      png_set_IHDR(guard.png(), guard.info(), 2, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(guard.png(), guard.info());
      // Each row is 2 pixels of 3 bytes, matching the width and colour type set above; libpng gets
      // no length and relies on that.
      for (const auto& row : rgb) png_write_row(guard.png(), row);
      png_write_end(guard.png(), nullptr);
      return true;
    }));
  }
  std::vector<std::uint8_t> pixels;
  png_uint_32 w = 0, h = 0;
  ASSERT_TRUE(decode_rgb(file, pixels, w, h));
  // PNG is lossless, so the bytes must come back exactly, row after row.
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252}));
}

}  // namespace
