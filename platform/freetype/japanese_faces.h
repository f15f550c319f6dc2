// The Japanese font families the system has, as CP932 names for the face list.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One family: its names with the language of each (FC_FAMILY, FC_FAMILYLANG).
struct family_names {
  std::vector<std::string> names;  // UTF-8
  std::vector<std::string> langs;
};

// The name a family is listed under: its "ja" name, else its first, in CP932;
// empty when that name has no CP932 form.
std::string listed_face_name(const family_names& family);

// Every family fontconfig lists for lang=ja, in its order (duplicates and "@"
// names are the face list's to drop).
std::vector<std::string> list_japanese_faces();

}  // namespace platform
