#include "platform/freetype/freetype_glyph_source.h"

#include "common/byte_order.h"
#include "platform/text.h"

#include <fontconfig/fontconfig.h>
#include <freetype/freetype.h>
#include <ft2build.h>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

// Every Japanese face has 亜; a match without it is a Latin fallback.
constexpr FcChar32 probe_character = 0x4E9C;
// Cached cells beyond this are dropped all at once.
constexpr std::size_t cache_limit = 2048;
// Open faces beyond this are closed all at once.
constexpr std::size_t open_face_limit = 4;

struct face_choice {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
};

// The face of `font` when it has 亜.
bool take_face(FcPattern* font, face_choice& out) {
  FcCharSet* chars = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, probe_character))
    return false;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  out.file = reinterpret_cast<const char*>(file);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
  if (FcPatternGetInteger(font, FC_WEIGHT, 0, &out.weight) != FcResultMatch) out.weight = FC_WEIGHT_REGULAR;
  // A prepared match of a face without bold says bold and asks for emboldening:
  // the face itself is regular, and we widen the strokes ourselves.
  FcBool embolden = FcFalse;
  if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) out.weight = FC_WEIGHT_REGULAR;
  return true;
}

bool choose_face(const std::string& utf8_name, bool bold, face_choice& out) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!utf8_name.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8_name.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The best match is the sorted list's first: when it has 亜, sorting every
  // face (the slow part of a face change) is not needed.
  if (FcPattern* best = FcFontMatch(nullptr, pattern, &result)) {
    bool found = take_face(best, out);
    FcPatternDestroy(best);
    if (found) {
      FcPatternDestroy(pattern);
      return true;
    }
  }
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (!fonts) return false;
  bool found = false;
  for (int i = 0; i < fonts->nfont && !found; ++i) found = take_face(fonts->fonts[i], out);
  FcFontSetDestroy(fonts);
  return found;
}

class freetype_glyph_source final : public glyph_source {
 public:
  ~freetype_glyph_source() override {
    close();
    for (auto& [key, face] : faces_) FT_Done_Face(face);
    if (library_) FT_Done_FreeType(library_);
    if (to_unicode_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_unicode_);
  }

  font_status open(std::string_view cp932_face, std::int32_t h, bool bold) override {
    close();
    if (!start()) return font_status::no_context;
    face_choice choice;
    if (!choose_face(cp932_to_utf8(cut_face_name(cp932_face)), bold, choice)) return font_status::no_face;
    face_ = opened_face(choice);
    if (!face_) return font_status::no_face;
    if (h <= 0 || FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0 || FT_Set_Pixel_Sizes(face_, h, h) != 0) {
      close();
      return font_status::no_face;
    }
    try {
      cell_.assign(static_cast<std::size_t>(h) * static_cast<std::size_t>(h), 0);
    } catch (const std::bad_alloc&) {
      close();
      return font_status::no_cell;
    }
    h_ = h;
    FT_Pos ascender = FT_MulFix(face_->ascender, face_->size->metrics.y_scale);
    baseline_ = static_cast<std::int32_t>((ascender + 32) >> 6);
    // Without a bold face, each stroke is widened to the right, as a smear of
    // the regular glyph: the bold ink always holds the regular ink.
    smear_ = bold && choice.weight < FC_WEIGHT_DEMIBOLD ? std::max<std::int32_t>(1, h / 28) : 0;
    return font_status::ok;
  }

  const std::uint8_t* ink(std::int32_t code) override {
    auto hit = cache_.find(code);
    if (hit != cache_.end()) return hit->second.data();
    std::fill(cell_.begin(), cell_.end(), 0);
    std::uint32_t unicode = 0;
    if (face_ && code >= 0x20 && to_unicode(code, unicode)) {
      FT_UInt index = FT_Get_Char_Index(face_, unicode);
      if (index != 0 && FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0)
        lay(face_->glyph);
    }
    if (cache_.size() >= cache_limit) cache_.clear();
    return cache_.emplace(code, cell_).first->second.data();
  }

  void close() override {
    face_ = nullptr;
    cache_.clear();
    h_ = 0;
  }

 private:
  bool start() {
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return false;
    }
    if (to_unicode_ == reinterpret_cast<iconv_t>(-1)) to_unicode_ = iconv_open("UTF-32LE", "CP932");
    return to_unicode_ != reinterpret_cast<iconv_t>(-1) && FcInit();
  }

  // Faces stay open while the source lives, a few at most, so that going back
  // to a face (the settings preview does at each change) reads no file.
  FT_Face opened_face(const face_choice& choice) {
    auto key = std::make_pair(choice.file, choice.index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    if (faces_.size() >= open_face_limit) {
      for (auto& [k, face] : faces_) FT_Done_Face(face);
      faces_.clear();
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library_, choice.file.c_str(), choice.index, &face) != 0) return nullptr;
    faces_.emplace(std::move(key), face);
    return face;
  }

  bool to_unicode(std::int32_t code, std::uint32_t& out) {
    char in[2];
    std::size_t in_left = 0;
    if (code > 0xFF) in[in_left++] = static_cast<char>(code >> 8);
    in[in_left++] = static_cast<char>(code & 0xFF);
    unsigned char bytes[8];
    char* in_p = in;
    char* out_p = reinterpret_cast<char*>(bytes);
    std::size_t out_left = sizeof bytes;
    iconv(to_unicode_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(to_unicode_, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
        out_left != 4)
      return false;
    out = common::read_le32(bytes);
    return true;
  }

  // Only the h × h cell is inked; what the glyph has outside it is lost.
  void lay(FT_GlyphSlot glyph) {
    const FT_Bitmap& bitmap = glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      std::int64_t y = static_cast<std::int64_t>(baseline_) - glyph->bitmap_top + row;
      if (y < 0 || y >= h_) continue;
      const unsigned char* bits = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      for (unsigned column = 0; column < bitmap.width; ++column) {
        if (!(bits[column / 8] & (0x80 >> (column % 8)))) continue;
        std::int64_t x = static_cast<std::int64_t>(glyph->bitmap_left) + column;
        for (std::int64_t k = std::max<std::int64_t>(x, 0); k <= x + smear_ && k < h_; ++k)
          cell_[static_cast<std::size_t>(y * h_ + k)] = 1;
      }
    }
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  iconv_t to_unicode_ = reinterpret_cast<iconv_t>(-1);
  std::int32_t h_ = 0;
  std::int32_t baseline_ = 0;
  std::int32_t smear_ = 0;
  std::vector<std::uint8_t> cell_;
  std::unordered_map<std::int32_t, std::vector<std::uint8_t>> cache_;
  std::map<std::pair<std::string, int>, FT_Face> faces_;
};

}  // namespace

std::unique_ptr<glyph_source> make_freetype_glyph_source() { return std::make_unique<freetype_glyph_source>(); }

}  // namespace platform
