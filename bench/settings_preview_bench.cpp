// The settings sheet's font preview, redrawn on every keystroke in the face
// box: 1,000 previews (200 x 200, bold, anti-aliased, the installed IPA
// Gothic) beside FreeType alone rendering the same glyphs at double size
// (the imager's anti-aliasing size) in the same run.
#include "platform/text.h"
#include "runner/app/settings_sheet.h"
#include "tests/support/runner/sheet_profile.h"
#include "tests/support/shared/bench_timing.h"

#include <fontconfig/fontconfig.h>
#include <freetype/freetype.h>
#include <ft2build.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Both loops in main run this many times, so the printed ratio can divide whole times without
// working out a time per preview first.
constexpr int previews = 1000;
constexpr int side = 200;
// Takes a value from each drawing and feeds main's return value, so the compiler cannot drop the
// timed work as unused.
std::size_t sink = 0;

// Returns the path of the installed font file, or an empty string when no match qualifies; main
// takes the empty string as a reason to skip the run.
std::string ipa_gothic_file() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string file;
  FcChar8* name = nullptr;
  FcChar8* path = nullptr;
  // Fontconfig answers an unknown name with the nearest font it has, so a match proves nothing
  // until its family starts with "IPA". Both strings belong to the pattern, so the path is copied
  // before the pattern is destroyed.
  if (font && FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch &&
      std::string(reinterpret_cast<const char*>(name)).starts_with("IPA") &&
      FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<const char*>(path);
  if (font) FcPatternDestroy(font);
  return file;
}

}  // namespace

int main() {
  const std::string file = ipa_gothic_file();
  // A missing font ends with 0, while a font that FreeType cannot open ends with 1.
  if (file.empty()) {
    std::printf("settings preview: no IPA Gothic installed (fonts-ipafont-gothic); nothing measured\n");
    return 0;
  }
  vespra::xml document = test_support::sheet_profile();
  const int size = document.values.at("font_size").to_integer();
  auto& sheet = vespra::settings_sheet::instance();
  // The sheet is a shared instance and now points at a local of main, so the pointer is cleared
  // again before main returns.
  sheet.document = &document;
  sheet.preview = std::make_unique<vespra::image_buffer>();
  const vespra::shared_string face(platform::utf8_to_cp932("IPAゴシック").value());

  FT_Library library = nullptr;
  FT_Face ft_face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &ft_face) != 0 ||
      FT_Set_Pixel_Sizes(ft_face, 2 * size, 2 * size) != 0) {
    std::printf("settings preview: FreeType cannot open %s\n", file.c_str());
    return 1;
  }
  const std::vector<char32_t> sample = {U'a', U'A', U'あ', U'ぁ', U'ア', U'ァ'};

  auto [ours, alone] = test_support::best_of_turns(
      3, [] {},
      [&] {
        for (int i = 0; i < previews; ++i) {
          // This calls the image's own reset and keeps the buffer; the reset with a dot at the end
          // of main frees it.
          sheet.preview->reset();
          if (!sheet.draw_preview(side, side, face, true, true)) std::printf("settings preview: not drawn\n");
          sink += *sheet.preview->pixel_at(side / 2, side / 4);
        }
      },
      [&] {
        for (int i = 0; i < previews; ++i) {
          for (char32_t c : sample) {
            FT_Load_Char(ft_face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
            sink += ft_face->glyph->bitmap.rows;
          }
        }
      });
  std::printf("settings preview: %d previews %.1f ms, FreeType alone %.1f ms: %.2fx (aim <= 3)\n", previews, ours * 1e3,
              alone * 1e3, ours / alone);
  // Typing into the face box names a new face at each keystroke: every
  // preview looks a name up, half of them one fontconfig does not know.
  std::vector<vespra::shared_string> typed;
  // Even turns append their number (IPA明朝0, IPA明朝2 and so on), giving 500 distinct names, and odd
  // turns repeat the real face. The list is built ahead so that the conversion is not timed.
  for (int i = 0; i < previews; ++i)
    typed.emplace_back(i % 2 ? face.view() : platform::utf8_to_cp932("IPA明朝").value() + std::to_string(i));
  const double typing = test_support::best_of(3, [&] {
    for (int i = 0; i < previews; ++i) {
      sheet.preview->reset();
      sheet.draw_preview(side, side, typed[i], true, true);
      sink += *sheet.preview->pixel_at(side / 2, side / 4);
    }
  });
  std::printf("settings preview, another face at each of %d previews: %.1f ms: %.2fx FreeType alone\n", previews,
              typing * 1e3, typing / alone);
  // The face belongs to the library, so it has to go first.
  FT_Done_Face(ft_face);
  FT_Done_FreeType(library);
  sheet.preview.reset();
  sheet.document = nullptr;
  return sink == 0xFFFFFFFF;
}
