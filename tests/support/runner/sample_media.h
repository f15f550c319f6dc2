// The sample game's pictures and sound, drawn from a short text of drawing
// lines so that the game ships no binary files. One line each; "#" starts a
// comment line. Colours are #rrggbb or #rrggbbaa (aa: opacity, ff opaque).
//
//   picture NAME W H              a new picture, clear; .bmp files are written
//                                 24-bit over black, .png files RGBA with the
//                                 alpha sample holding the runner's
//                                 transparency (0 opaque, 255 clear)
//   gradient X Y W H C1 C2 [C...] top-to-bottom blend through the colours
//   rect X Y W H R C [T]          rounded rectangle, radius R; with T only an
//                                 outline T pixels thick
//   ellipse CX CY RX RY C
//   glow CX CY R C                a soft round light fading out at R
//   polygon C X1 Y1 X2 Y2 X3 Y3 [...]
//   hills C BASE A1 L1 P1 [A2 L2 P2]  the land below a line of two summed
//                                 waves (amplitude, wavelength, phase)
//   stars X Y W H COUNT SEED C    small dots of varying size and brightness
//   text X Y SIZE C mincho|gothic WORDS  lettering, its top left at X Y
//   tone NAME SECONDS HZ          a struck bell as 16-bit mono WAVE
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct media_file {
  std::string name;   // as the game names it: "bg/title.bmp"
  std::string bytes;  // the whole file
};

// Throws std::runtime_error naming the line when a line does not read.
std::vector<media_file> make_sample_media(std::string_view text);

}  // namespace test_support
