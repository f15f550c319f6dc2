// Writes the small games that the window tests play.
//
// usage: window_game FOLDER [log | wide]
//   a 320 x 240 screen showing one picture until a click (or Enter), then
//   breakapp, so that the game lasts as long as the test needs:
//   FOLDER/game/unpack/   script.txt and bg.bmp (24-bit, every pixel its own colour)
//   FOLDER/save/vespra.vxr   the screen size, centred window, windowed; with
//                            "log" the log goes to its window; "wide" makes the
//                            screen 320 x 200 (the test display's shape, so
//                            that full screen shows it without bars)
// usage: window_game FOLDER input
//   an 800 x 600 screen with a message window that waits for a click, for
//   the keys and the mouse: saving allowed, loading not, every command the
//   script runs in the log file FOLDER/game/data.vxr. After the first click
//   it runs wait(7), then waits for another click before breakapp.
// usage: window_game FOLDER close [log]
//   the "input" screen for closing the window every way with something left
//   to write at the end: message 1 is read before the first click wait (the
//   game may be saved there); the click sets @K := "closing" (a value of the
//   system file) and reads message 2 before the second click wait, where
//   the game waits for good. With "log" the log goes to its window.
#include "tests/support/runner/mkpack.h"
#include "tests/support/runner/xml_builder.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/whole_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void write_profile(const std::filesystem::path& folder, const std::string& profile) {
  std::filesystem::create_directories(folder / "save");
  test_support::write_file(folder / "save" / "vespra.vxr",
                           {reinterpret_cast<const std::uint8_t*>(profile.data()), profile.size()});
}

// The window is the first of the default message-window patterns, so the
// system menu offers to hide it; the game has typed no message (the close
// game's two lie in no message frame), so the read skip and the back log are
// grey. The menu's first enabled entry is thus "hide the windows", the next
// "save".
void write_input_game(const std::filesystem::path& folder, bool closing, bool log_window) {
  test_support::png_options window;
  window.width = 770;
  window.height = 200;
  const std::string screen =
      "|_start:\r\n"
      "resumesave()\r\n"
      "stopload()\r\n"
      "fillclr(1, RGB(40, 60, 90))\r\n"
      "loadimage(4, \"bg/w33.png\")\r\n"
      "alphablt(1, 15, 380, 4, 4)\r\n"
      "paint()\r\n";
  const std::string rest = closing ? "loadtextf(\"msg.txt\")\r\n"
                                     "locatef(0, 40, 440)\r\n"
                                     "settextspeedf(0, 0)\r\n"
                                     "printtextf(1)\r\n"
                                     "mouseclickwait(0)\r\n"
                                     "@K = \"closing\"\r\n"
                                     "printtextf(2)\r\n"
                                     "mouseclickwait(0)\r\n"
                                     "wait(1000000)\r\n"
                                   : "mouseclickwait(0)\r\n"
                                     "wait(7)\r\n"
                                     "mouseclickwait(0)\r\n"
                                     "breakapp()\r\n";
  std::vector<test_support::pack_member> files = {{"script.txt", screen + rest},
                                                  {"bg/w33.png", test_support::make_png(window)}};
  if (closing) files.push_back({"msg.txt", "1 \"one\"\r\n2 \"two\"\r\n"});
  test_support::write_unpack_folder(folder / "game", files);
  auto builder = test_support::xml_builder::document("profile");
  builder.open("values")
      .value("window_center", "boolean", "TRUE")
      .value("full_screen", "boolean", "FALSE")
      .value("log_level", "integer", "3");
  if (log_window) builder.value("log_mode", "integer", "2");
  write_profile(folder, builder.close("values").end_document().str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[2] : "";
  const bool closing_with_log = argc == 4 && mode == "close" && std::string(argv[3]) == "log";
  if (argc < 2 || (argc > 3 && !closing_with_log) ||
      (argc == 3 && mode != "log" && mode != "input" && mode != "wide" && mode != "close")) {
    std::fprintf(stderr, "usage: window_game FOLDER [log | input | wide | close [log]]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  if (mode == "input" || mode == "close") {
    write_input_game(folder, mode == "close", closing_with_log);
    return 0;
  }
  const bool log_window = mode == "log";
  const bool wide = mode == "wide";
  const std::int32_t width = 320, height = wide ? 200 : 240;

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

  const std::string script = "|_start:\r\nloadimage(1, \"bg.bmp\")\r\npaint()\r\nmouseclickwait(0)\r\nbreakapp()\r\n";
  test_support::write_unpack_folder(folder / "game",
                                    {{"script.txt", script}, {"bg.bmp", std::string(picture.begin(), picture.end())}});

  auto builder = test_support::xml_builder::document("profile");
  builder.open("values")
      .value("sys_width", "integer", std::to_string(width))
      .value("sys_height", "integer", std::to_string(height))
      .value("window_center", "boolean", "TRUE")
      .value("full_screen", "boolean", "FALSE");
  if (log_window) builder.value("log_mode", "integer", "2").value("log_level", "integer", "3");
  write_profile(folder, builder.close("values").end_document().str());
  return 0;
}
