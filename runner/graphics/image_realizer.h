// Turns image descriptor texts into pixels, keeping realized images in a set
// of screen-sized slots keyed by their text, so that a screen of the same
// images is composed by copying instead of loading and drawing again.
//
// Slots in use are locked (use counts, for nesting within one call chain);
// a locked slot is never reused or removed. When every slot is locked a slot
// is added (up to 100) and given back by the next trim once unlocked.
#pragma once

#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"
#include "runner/graphics/image_buffer.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace vespra {

struct image_slot {
  std::int32_t number = 0;
  shared_string descriptor;  // empty: holds nothing valid
  std::int32_t locks = 0;
  std::unique_ptr<image_buffer> image;
};

class image_realizer {
 public:
  static constexpr std::int32_t max_slots = 100;

  // Holds a slot locked for a scope; a number of -1 holds nothing.
  class slot_lock {
   public:
    slot_lock(image_realizer& owner, std::int32_t slot) : owner_(owner), slot_(slot) { owner_.lock(slot_); }
    ~slot_lock() { owner_.unlock(slot_); }
    slot_lock(const slot_lock&) = delete;
    slot_lock& operator=(const slot_lock&) = delete;

   private:
    image_realizer& owner_;
    std::int32_t slot_;
  };

  image_realizer() = default;
  ~image_realizer() { release_all(); }
  image_realizer(const image_realizer&) = delete;
  image_realizer& operator=(const image_realizer&) = delete;

  // count is kept within 1..100. Existing slots keep their images.
  bool set_count_and_size(std::int32_t count, std::int32_t width, std::int32_t height);
  void release_all();
  bool lock(std::int32_t slot);
  bool unlock(std::int32_t slot);

  // The compositor's entry: every exception is logged and gives false; the
  // slots added meanwhile are given back.
  bool realize_image(image_buffer& target, std::string_view descriptor, const rect* clip = nullptr);
  bool realize(image_buffer& target, std::string_view descriptor, bool use_cache, const rect* clip);
  // The slot holding the descriptor's image, realizing it into one on a miss; -1 when none can.
  std::int32_t find_or_realize(std::string_view descriptor);
  std::int32_t find_slot(std::string_view descriptor) const;
  std::int32_t get_unlocked_image();
  bool add_slot();
  bool remove_last_slot();
  bool trim();
  bool realize_letter(image_buffer& target, std::string_view descriptor, const rect* clip);
  bool load_image(image_buffer& target, const shared_string& file_name);

  std::int32_t image_count() const { return count_; }
  std::int32_t slot_width() const { return width_; }
  std::int32_t slot_height() const { return height_; }
  std::int32_t slot_count() const { return static_cast<std::int32_t>(slots_.size()); }
  const image_slot& slot(std::int32_t k) const { return *slots_[k]; }
  // Slot numbers from the most recently locked to the next to be reused.
  const std::list<std::int32_t>& recency() const { return recency_; }

 private:
  // The image of a realized slot, or null.
  image_buffer* slot_image(std::int32_t k);
  bool create_slot_sized(image_buffer& target);

  bool draw_empty(image_buffer& target, const rect* clip);
  bool draw_colour(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_fill(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_blend_fill(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_offset(image_buffer& target, std::string_view d, bool grey, const rect* clip);
  bool draw_blit(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_stretch(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_alpha(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_cross_fade(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_slide(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_wipe(image_buffer& target, std::string_view d, bool rows, const rect* clip);
  bool draw_shake(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_uncached(image_buffer& target, std::string_view d, const rect* clip);
  bool draw_load(image_buffer& target, std::string_view d);

  std::int32_t count_ = 10;
  std::int32_t width_ = 800;
  std::int32_t height_ = 600;
  std::vector<std::unique_ptr<image_slot>> slots_;
  std::map<shared_string, std::int32_t> index_;
  std::list<std::int32_t> recency_;
  // Nesting of realize calls; past the cap the draw fails with one line.
  int depth_ = 0;
  bool nesting_reported_ = false;
};

}  // namespace vespra
