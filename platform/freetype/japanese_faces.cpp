/*
 * Asks fontconfig for the fonts that cover Japanese and reduces each to one CP932 name. A font's
 * names and languages are gathered as two parallel lists, from which listed_face_name picks by
 * index, so both must keep fontconfig's order.
 */
#include "platform/freetype/japanese_faces.h"

#include "platform/text.h"

#include <fontconfig/fontconfig.h>

namespace platform {

std::string listed_face_name(const family_names& family) {
  if (family.names.empty()) return {};
  std::string chosen = family.names.front();
  // When there are fewer languages than names the search ends early, and the first name stands
  // unless "ja" was met.
  for (std::size_t i = 0; i < family.names.size() && i < family.langs.size(); ++i) {
    if (family.langs[i] == "ja") {
      chosen = family.names[i];
      break;
    }
  }
  auto cp932 = utf8_to_cp932(chosen);
  return cp932 ? *cp932 : std::string();
}

std::vector<std::string> list_japanese_faces() {
  std::vector<std::string> faces;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return faces;
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
  FcFontSet* set = objects != nullptr ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      family_names family;
      FcChar8* value = nullptr;
      // The strings belong to the set, so they are copied before it is destroyed below.
      for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &value) == FcResultMatch; ++n) {
        family.names.emplace_back(reinterpret_cast<const char*>(value));
      }
      for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILYLANG, n, &value) == FcResultMatch; ++n) {
        family.langs.emplace_back(reinterpret_cast<const char*>(value));
      }
      std::string name = listed_face_name(family);
      if (!name.empty()) faces.push_back(name);
    }
    FcFontSetDestroy(set);
  }
  if (objects != nullptr) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return faces;
}

}  // namespace platform
