// Writes the small game that the game window's test plays: a 320 x 240
// screen showing one picture for ten seconds, then breakapp.
//
// usage: window_game FOLDER [log]
//   FOLDER/game/unpack/   script.txt and bg.bmp (24-bit, every pixel its own colour)
//   FOLDER/save/vespra.vxr   the screen size, centred window, windowed; with
//                            "log" the log goes to its window
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bmp_writer.h"
#include "tests/support/mkpack.h"
#include "tests/support/whole_file.h"
#include "tests/support/xml_builder.h"

int main(int argc, char** argv) {
  const bool log_window = argc == 3 && std::string(argv[2]) == "log";
  if (argc != 2 && !log_window) {
    std::fprintf(stderr, "usage: window_game FOLDER [log]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  constexpr std::int32_t width = 320, height = 240;

  // Gradients in red and green, a stripe pattern in blue: a picture that is
  // off by one pixel anywhere does not match.
  std::vector<std::uint32_t> pixels;
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      pixels.push_back(std::uint32_t(x * 255 / (width - 1)) << 16 | std::uint32_t(y * 255 / (height - 1)) << 8 |
                       std::uint32_t((x * 7 + y * 13) % 256));
  test_support::bmp_fields bmp;
  bmp.width = width;
  bmp.height = height;
  const std::vector<std::uint8_t> picture = test_support::make_bmp(bmp, pixels);

  const std::string script =
      "|_start:\r\n"
      "loadimage(1, \"bg.bmp\")\r\n"
      "paint()\r\n"
      "wait(10000)\r\n"
      "breakapp()\r\n";
  test_support::write_unpack_folder(folder / "game",
                                    {{"script.txt", script}, {"bg.bmp", std::string(picture.begin(), picture.end())}});

  auto builder = test_support::xml_builder::document("profile");
  builder.open("values")
      .value("sys_width", "integer", std::to_string(width))
      .value("sys_height", "integer", std::to_string(height))
      .value("window_center", "boolean", "TRUE")
      .value("full_screen", "boolean", "FALSE");
  if (log_window) builder.value("log_mode", "integer", "2").value("log_level", "integer", "3");
  const std::string profile = builder.close("values").end_document().str();
  std::filesystem::create_directories(folder / "save");
  test_support::write_file(folder / "save" / "vespra.vxr",
                           {reinterpret_cast<const std::uint8_t*>(profile.data()), profile.size()});
  return 0;
}
