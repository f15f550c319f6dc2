/*
 * Checks the name a font family is listed under, as CP932 bytes: first on a table of made-up
 * families, then on the faces the machine has installed.
 */
#include "platform/freetype/japanese_faces.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(JapaneseFaces, ListedUnderTheJapaneseNameWithACp932Form) {
  struct row {
    const char* what;
    platform::family_names family;
    std::string expected;
  };
  // An empty expected string means no listed name, as for a family whose one name is Hangul.
  const std::vector<row> rows = {
      {"ja and en", {{"IPAGothic", "IPAゴシック"}, {"en", "ja"}}, platform::utf8_to_cp932("IPAゴシック").value()},
      {"English only", {{"DejaVu Sans"}, {"en"}}, "DejaVu Sans"},
      {"Hangul only", {{"나눔고딕"}, {"ko"}}, ""},
      {"vertical", {{"@IPAGothic"}, {"en"}}, "@IPAGothic"},
      {"no names", {}, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(platform::listed_face_name(r.family), r.expected);
  }
}

TEST(JapaneseFaces, InstalledIpaFacesAreListed) {
  auto faces = platform::list_japanese_faces();
  // CP932 bytes spelt out, so this lookup does not rest on utf8_to_cp932: 83 53 is ゴ, and 53 is
  // the letter S.
  const std::string gothic =
      "IPA\x83S\x83V\x83"
      "b\x83N";  // split: b is a hex digit
  if (std::find(faces.begin(), faces.end(), gothic) == faces.end()) GTEST_SKIP() << "fonts-ipafont not installed";
  EXPECT_NE(std::find(faces.begin(), faces.end(), platform::utf8_to_cp932("IPA明朝").value()), faces.end());
}

}  // namespace
