// The headless frame dump: the picture read back pixel for pixel, and a failed
// dump that leaves nothing behind and the old file or folder as it was.
#include "runner/app/frame_png.h"

#include "runner/core/file_data.h"
#include "runner/graphics/image_buffer.h"
#include "runner/graphics/image_loader.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;

// Three by two, one spare pixel a row (the pitch is 4); the top byte is dropped.
const std::vector<std::uint32_t> frame_pixels = {
    0xFF102030, 0x00405060, 0x7F708090, 0xDEADBEEF,  //
    0x00A0B0C0, 0x00D0E0F0, 0x00010203, 0xDEADBEEF,
};

std::vector<std::uint32_t> read_back(const fs::path& png) {
  file_data data;
  data.put_text(test_support::read_text(png));
  data.seek(0, SEEK_SET);
  image_buffer image;
  png_image_loader loader(&data, &image);
  if (!loader.load() || !image.has_pixels()) return {};
  std::vector<std::uint32_t> rgb;
  for (std::int32_t y = 0; y < image.height(); ++y)
    for (std::int32_t x = 0; x < image.width(); ++x) rgb.push_back(*image.pixel_at(x, y) & 0xFFFFFF);
  return rgb;
}

TEST(frame_png, a_dump_takes_its_name_only_when_whole) {
  enum class before { nothing, older_file, folder };
  const struct {
    const char* name;
    before there;
    const char* target;  // under the scratch folder
    std::int32_t width;
    bool written;
    std::vector<std::string> left;  // the scratch folder's entries afterwards
  } rows[] = {
      {"new_file", before::nothing, "frame.png", 3, true, {"frame.png"}},
      {"over_an_older_file", before::older_file, "frame.png", 3, true, {"frame.png"}},
      {"onto_a_folder", before::folder, "frame.png", 3, false, {"frame.png"}},
      {"into_a_missing_folder", before::nothing, "missing/frame.png", 3, false, {}},
      {"empty_frame", before::older_file, "frame.png", 0, false, {"frame.png"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    test_support::scratch_folder dir;
    const fs::path target = dir.path() / r.target;
    if (r.there == before::older_file) dir.write("frame.png", "older");
    if (r.there == before::folder) {
      fs::create_directory(target);
      dir.write("frame.png/inside", "kept");
    }
    const platform::pixel_view frame{frame_pixels.data(), r.width, 2, 4};
    EXPECT_EQ(write_frame_png(target, frame), r.written);
    EXPECT_EQ(test_support::names_in(dir.path()), r.left);
    if (r.written) {
      EXPECT_EQ(read_back(target),
                (std::vector<std::uint32_t>{0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203}));
    } else if (r.there == before::older_file) {
      EXPECT_EQ(test_support::read_text(target), "older");
    } else if (r.there == before::folder) {
      EXPECT_EQ(test_support::names_in(target), std::vector<std::string>{"inside"});
    }
  }
}

}  // namespace
}  // namespace vespra
