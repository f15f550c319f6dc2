/*
 * Turns descriptor text into pixels by walking its nested terms, drawing the inner or base image
 * first and its own effect on top. Results are kept in numbered slots: index_ finds a slot by its
 * text, recency_ orders slots for reuse, and lock counts keep a slot from being reused while a
 * term still reads from it. realize chooses between a slot and drawing straight into the target;
 * find_or_realize fills slots; realize_letter picks the drawing routine, which calls back into the
 * first two. A slot number of -1 means no image, and the drawing code shows black or leaves the
 * base alone for it.
 */
#include "runner/graphics/image_realizer.h"

#include "runner/core/file_data.h"
#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/tumult_exception.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/graphics/image_loader.h"

#include <algorithm>
#include <exception>

namespace vespra {
namespace {

// The top byte of a pixel is its transparency: 0 is opaque and 0xFF is clear, so plain black is
// simply 0.
constexpr std::uint32_t opaque_black = 0;
constexpr std::uint32_t clear_pixel = 0xFF000000u;

// Descriptor channels may lie outside a byte, even below zero, so they are clamped before the
// shifts; a negative one would spill into the other channels. RGB(255,128,0) gives 0x00FF8000,
// opaque because the top byte stays 0.
std::uint32_t pixel_of(packed_colour c) {
  const packed_colour d = c.clamp_to_display();
  return static_cast<std::uint32_t>(d.red()) << 16 | static_cast<std::uint32_t>(d.green()) << 8 |
         static_cast<std::uint32_t>(d.blue());
}

// The rectangle cut by the clip when there is one.
rect within(rect r, const rect* clip) {
  if (clip) r.intersect(*clip);
  return r;
}

// The match is exact, letter case included.
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() > 3 && text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

// Only newly added slots are created at this size; existing ones keep their images. The count is
// held to 1..max_slots. When it shrinks, slots go from the end and a locked one stops that, so
// more than count_ may remain for now.
bool image_realizer::set_count_and_size(std::int32_t count, std::int32_t width, std::int32_t height) {
  count_ = std::clamp(count, 1, max_slots);
  width_ = width;
  height_ = height;
  try {
    while (slot_count() < count_) {
      add_slot();
      slots_.back()->image->create(width_, height_, false);
    }
  } catch (const std::exception&) {
    return false;
  }
  if (slot_count() > count_) trim();
  return true;
}

// Takes slots out whether locked or not, so no slot_lock or slot image pointer may be in use
// across this call.
void image_realizer::release_all() {
  while (!slots_.empty()) remove_last_slot();
}

bool image_realizer::lock(std::int32_t k) {
  if (k < 0 || k >= slot_count()) return false;
  // Only the first lock moves the slot: to just before the first unlocked one. With order 2
  // (locked), 0, 1, locking 1 gives 2, 1, 0. Slots locked longest ago thus drift to the back. As
  // long as locks are released in reverse order, as nested scopes do, locked slots stay in front,
  // which lets get_unlocked_image look at the back alone.
  if (slots_[k]->locks++ == 0) {
    // Locked slots gather at the front in the order they were locked.
    for (auto it = recency_.begin(); it != recency_.end(); ++it) {
      if (*it == k) break;
      if (slots_[*it]->locks == 0) {
        recency_.remove(k);
        recency_.insert(it, k);
        break;
      }
    }
  }
  return true;
}

// Must pair with a lock that succeeded. The slot keeps its place in recency_, so it remains the
// freshest of the unlocked ones.
bool image_realizer::unlock(std::int32_t k) {
  if (k < 0 || k >= slot_count()) return false;
  --slots_[k]->locks;
  return true;
}

bool image_realizer::realize_image(image_buffer& target, std::string_view descriptor, const rect* clip) {
  bool ok = false;
  // Starting afresh here limits the nesting message to one for each top-level call, however many
  // branches run too deep.
  depth_ = 0;
  nesting_reported_ = false;
  try {
    ok = realize(target, descriptor, true, clip);
  } catch (const std::exception& e) {
    log_error("exception : image realizer::realize image - %s\n", exception_text(e));
    ok = false;
  }
  // By now the scoped locks are gone, also after an exception, so slots added beyond count_ during
  // drawing can be given back.
  trim();
  return ok;
}

// With use_cache false a term is drawn straight into the target, except a load term, which still
// goes through a slot. For a fill over an image file asked for at the top, the whole fill and the
// file each get a slot, while layers in between take none.
bool image_realizer::realize(image_buffer& target, std::string_view descriptor, bool use_cache, const rect* clip) {
  if (depth_ >= max_descriptor_nesting) {
    if (!nesting_reported_) log_error("error : image realizer::realize - descriptor nested too deep\n");
    nesting_reported_ = true;
    return false;
  }
  // Restores the depth on every way out, exceptions included, so sibling terms are counted from
  // the same level.
  struct depth_guard {
    int& depth;
    explicit depth_guard(int& d) : depth(++d) {}
    ~depth_guard() { --depth; }
  } nesting(depth_);

  if (is_never_cached_descriptor(descriptor) || (!is_load_descriptor(descriptor) && !use_cache))
    return realize_letter(target, descriptor, clip);
  const std::int32_t k = find_or_realize(descriptor);
  // k may be -1; lock and unlock refuse it and slot_image answers null, so no separate check is
  // needed.
  slot_lock held(*this, k);
  if (image_buffer* image = slot_image(k)) {
    target.create(image->width(), image->height(), false);
    target.copy(*image, {0, 0}, clip);
    return true;
  }
  // A cacheable descriptor that cannot be realized shows black.
  create_slot_sized(target);
  target.fill(opaque_black, clip);
  return true;
}

// Returns the slot holding the descriptor, drawing it if needed, or -1 for empty text, no free
// slot or a failed drawing. The slot comes back unlocked: the caller must lock it before anything
// else can ask for a slot, or it may be drawn over.
std::int32_t image_realizer::find_or_realize(std::string_view descriptor) {
  if (descriptor.empty()) return -1;
  const std::int32_t found = find_slot(descriptor);
  if (found >= 0) return found;
  const std::int32_t k = get_unlocked_image();
  if (k < 0) return -1;
  // Drawing may ask for more slots for nested images; without this lock the one being drawn could
  // be handed out again.
  slot_lock held(*this, k);
  // Slots are held by pointer, so this reference survives slots_ growing during nested drawing.
  image_slot& s = *slots_[k];
  // The old text is dropped before drawing and the new one entered only after success. A drawing
  // that fails or throws therefore leaves a nameless slot, never a text that leads to wrong
  // pixels.
  if (!s.descriptor.empty()) {
    index_.erase(s.descriptor);
    s.descriptor = shared_string();
  }
  // No clip is passed: the cached image must be whole, since later uses may come with other clips.
  if (s.image && realize_letter(*s.image, descriptor, nullptr)) {
    s.descriptor = shared_string(descriptor);
    index_[s.descriptor] = k;
    return k;
  }
  return -1;
}

std::int32_t image_realizer::find_slot(std::string_view descriptor) const {
  auto it = index_.find(shared_string(descriptor));
  return it == index_.end() ? -1 : it->second;
}

// The slot returned may still carry an old descriptor, which the caller has to take out of index_.
// When the back of recency_ is locked the cache grows, up to max_slots; realize_image trims the
// extra slots afterwards.
std::int32_t image_realizer::get_unlocked_image() {
  if (!slots_.empty() && slots_[recency_.back()]->locks == 0) return recency_.back();
  if (slot_count() >= max_slots) {
    log_error("error : image realizer::get unlocked image - image count overflow\n");
    return -1;
  }
  add_slot();
  log_warning("warning : image realizer::get unlocked image - image count extended\n");
  return recency_.back();
}

// The number equals the position in slots_, and both recency_ and index_ refer to slots by it. The
// new image has no size until something creates it.
bool image_realizer::add_slot() {
  auto s = std::make_unique<image_slot>();
  s->number = slot_count();
  s->image = std::make_unique<image_buffer>();
  recency_.push_back(s->number);
  slots_.push_back(std::move(s));
  return true;
}

// Only the last slot can go, because removing another would shift the positions that the remaining
// numbers stand for.
bool image_realizer::remove_last_slot() {
  if (slots_.empty()) return false;
  image_slot& s = *slots_.back();
  if (!s.descriptor.empty()) index_.erase(s.descriptor);
  recency_.remove(s.number);
  slots_.pop_back();
  return true;
}

// Stops at the first locked slot from the end, even if unlocked ones lie before it.
bool image_realizer::trim() {
  while (slot_count() > count_ && slots_.back()->locks == 0) remove_last_slot();
  return true;
}

// The pointer is good only while the slot is locked: otherwise the next request may redraw or
// remove it.
image_buffer* image_realizer::slot_image(std::int32_t k) {
  if (k < 0 || k >= slot_count() || !slots_[k]->image) return nullptr;
  return slots_[k]->image.get();
}

bool image_realizer::create_slot_sized(image_buffer& target) { return target.create(width_, height_, false); }

// Chooses by the first letter alone; the parser called by each routine checks the rest, and false
// means the text did not read or an inner step failed.
bool image_realizer::realize_letter(image_buffer& target, std::string_view d, const rect* clip) {
  if (d.empty()) return draw_empty(target, clip);
  switch (d[0]) {
    case 'a':
      return draw_alpha(target, d, clip);
    case 'b':
      return draw_blit(target, d, clip);
    case 'c':
      return draw_colour(target, d, clip);
    case 'd':
      return draw_blend_fill(target, d, clip);
    case 'f':
      return draw_offset(target, d, false, clip);
    case 'h':
      return draw_wipe(target, d, true, clip);
    case 'i':
      return draw_fill(target, d, clip);
    // A file is decoded whole; the clip applies when its slot is copied out.
    case 'l':
      return draw_load(target, d);
    case 'm':
      return draw_offset(target, d, true, clip);
    case 'o':
      return draw_uncached(target, d, clip);
    case 'r':
      return draw_stretch(target, d, clip);
    case 's':
      return draw_shake(target, d, clip);
    case 't':
      return draw_cross_fade(target, d, clip);
    case 'v':
      return draw_wipe(target, d, false, clip);
    case 'y':
      return draw_slide(target, d, clip);
    default:
      return false;
  }
}

bool image_realizer::draw_empty(image_buffer& target, const rect* clip) {
  create_slot_sized(target);
  target.fill(opaque_black, clip);
  return true;
}

bool image_realizer::draw_colour(image_buffer& target, std::string_view d, const rect* clip) {
  packed_colour colour;
  // Parsing comes before the target is touched, so text that does not read leaves it as it was.
  if (!parse_colour_descriptor(d, colour)) return false;
  create_slot_sized(target);
  target.fill(pixel_of(colour), clip);
  return true;
}

bool image_realizer::draw_fill(image_buffer& target, std::string_view d, const rect* clip) {
  fill_descriptor f;
  // Realizing the inner term also gives the target its size, so it must come before the fill.
  if (!parse_fill_descriptor(d, f) || !realize(target, f.inner, false, clip)) return false;
  const rect area = within({f.x, f.y, f.width, f.height}, clip);
  target.fill(pixel_of(f.colour), &area);
  return true;
}

bool image_realizer::draw_blend_fill(image_buffer& target, std::string_view d, const rect* clip) {
  blend_fill_descriptor f;
  if (!parse_blend_fill_descriptor(d, f) || !realize(target, f.inner, false, clip)) return false;
  const rect area = within({f.x, f.y, f.width, f.height}, clip);
  target.blend_colour(pixel_of(f.colour), f.transparency, &area);
  return true;
}

bool image_realizer::draw_offset(image_buffer& target, std::string_view d, bool grey, const rect* clip) {
  offset_descriptor f;
  if (!(grey ? parse_grey_descriptor(d, f) : parse_offset_descriptor(d, f)) || !realize(target, f.inner, false, clip))
    return false;
  const rect area = within({f.x, f.y, f.width, f.height}, clip);
  // The channels are passed on as signed numbers, not through pixel_of, which would lose negative
  // offsets.
  if (grey)
    target.grey_offset(f.offset.red(), f.offset.green(), f.offset.blue(), &area);
  else
    target.add_offset(f.offset.red(), f.offset.green(), f.offset.blue(), &area);
  return true;
}

bool image_realizer::draw_blit(image_buffer& target, std::string_view d, const rect* clip) {
  blit_descriptor b;
  if (!parse_blit_descriptor(d, b)) return false;
  if (b.source.empty()) return realize(target, b.base, false, clip);
  // The source is fetched first so that the base can be skipped when it is wholly covered. It
  // stays locked because realizing the base may need slots.
  const std::int32_t k = find_or_realize(b.source);
  slot_lock held(*this, k);
  image_buffer* source = slot_image(k);
  // A source at (0, 0) as large as the target covers the base: copy it alone.
  if (b.x == 0 && b.y == 0 && source && source->width() == target.width() && source->height() == target.height()) {
    target.copy(*source, {0, 0}, clip);
    return true;
  }
  if (!realize(target, b.base, false, clip)) return false;
  if (source) target.copy(*source, {b.x, b.y}, clip);
  return true;
}

bool image_realizer::draw_stretch(image_buffer& target, std::string_view d, const rect* clip) {
  stretch_descriptor r;
  if (!parse_stretch_descriptor(d, r)) return false;
  if (r.source.empty()) return realize(target, r.base, false, clip);
  if (!realize(target, r.base, false, clip)) return false;
  const std::int32_t k = find_or_realize(r.source);
  slot_lock held(*this, k);
  // A source that cannot be realized leaves the base as the result, as in draw_blit.
  if (image_buffer* source = slot_image(k)) target.stretch_copy(*source, {r.x, r.y, r.width, r.height}, clip);
  return true;
}

bool image_realizer::draw_alpha(image_buffer& target, std::string_view d, const rect* clip) {
  alpha_descriptor a;
  if (!parse_alpha_descriptor(d, a) || !realize(target, a.base, false, clip)) return false;
  const std::int32_t ks = find_or_realize(a.source);
  slot_lock source_held(*this, ks);
  // A mask with the same text as the source finds the same slot, so comparing pointers below tells
  // an image using its own alpha from one with a separate mask. The lock on the source keeps that
  // slot in place meanwhile.
  const std::int32_t km = find_or_realize(a.mask);
  slot_lock mask_held(*this, km);
  image_buffer* source = slot_image(ks);
  image_buffer* mask = slot_image(km);
  // Without a mask the base stands alone; with a mask but no source, black is drawn through the
  // mask.
  if (!mask) return true;
  if (!source)
    target.tint_through_mask(opaque_black, *mask, {a.x, a.y}, clip);
  else if (source == mask)
    target.alpha_blit(*source, {a.x, a.y}, clip);
  else
    target.masked_blit(*source, *mask, {a.x, a.y}, clip);
  return true;
}

bool image_realizer::draw_cross_fade(image_buffer& target, std::string_view d, const rect* clip) {
  cross_fade_descriptor t;
  if (!parse_cross_fade_descriptor(d, t)) return false;
  // The share of "from" that is left: 255 at step 0, and with speed 20 at step 3 it is 255 - 60 =
  // 195. At 0 or below only "to" is drawn, at 255 or above only "from". The product is 64-bit
  // because both factors may span the 32-bit range.
  const std::int64_t weight = 255 - std::int64_t{t.step} * t.speed;
  if (weight <= 0) return realize(target, t.to, true, clip);
  // Held so that fetching "to" cannot reuse the slot of "from". A "from" that is never cached is
  // drawn directly into the target instead.
  const std::int32_t kf = is_never_cached_descriptor(t.from) ? -1 : find_or_realize(t.from);
  slot_lock from_held(*this, kf);
  if (!realize(target, t.from, true, clip)) return false;
  if (weight < 255) {
    const std::int32_t kt = find_or_realize(t.to);
    slot_lock to_held(*this, kt);
    if (image_buffer* to = slot_image(kt)) {
      const rect area = within({t.x, t.y, t.width, t.height}, clip);
      target.cross_fade(*to, static_cast<std::int32_t>(weight), {0, 0}, &area);
    }
  }
  return true;
}

bool image_realizer::draw_slide(image_buffer& target, std::string_view d, const rect* clip) {
  slide_descriptor y;
  if (!parse_slide_descriptor(d, y)) return false;
  create_slot_sized(target);
  // Both images move by o rows, with "to" one distance behind. With speed 10, distance 480 and
  // step 12, "from" is at row 120 and "to" at -360; at step 48 "to" reaches row 0. With speed -10,
  // step 12 puts "from" at -120 and "to" at 360.
  const std::int64_t o = std::int64_t{y.step} * y.speed;
  const std::int32_t kf = find_or_realize(y.from);
  slot_lock from_held(*this, kf);
  const std::int32_t kt = find_or_realize(y.to);
  slot_lock to_held(*this, kt);
  struct layer {
    image_buffer* image;
    point at;
  } layers[2] = {{slot_image(kf), point{}.offset(0, o)},
                 {slot_image(kt), point{}.offset(0, y.speed < 1 ? y.distance + o : o - y.distance)}};
  // Rows that neither image covers are black, not the last frame's: the
  // rows outside every full-width image are filled first.
  std::int64_t top = 0, bottom = target.height();
  // For the positions 120 and -360 and images and target 480 high, "to" covers rows 0 to 120, so
  // top becomes 120; the next loop brings bottom to 120 through "from", and nothing is filled.
  // Filling too much would not show, as the layers are drawn afterwards.
  for (const layer& l : layers) {
    const std::int64_t from = l.image ? l.at.y : 0, to = l.image ? from + l.image->height() : 0;
    if (l.image && l.image->width() >= target.width() && from <= top && to > top) top = std::min(to, bottom);
  }
  for (const layer& l : layers) {
    const std::int64_t from = l.image ? l.at.y : 0, to = l.image ? from + l.image->height() : 0;
    if (l.image && l.image->width() >= target.width() && to >= bottom && from < bottom) bottom = std::max(from, top);
  }
  if (top < bottom) {
    const rect rest =
        within({0, static_cast<std::int32_t>(top), target.width(), static_cast<std::int32_t>(bottom - top)}, clip);
    target.fill(opaque_black, &rest);
  }
  for (const layer& l : layers) {
    if (l.image) {
      target.copy(*l.image, l.at, clip);
    } else {
      // A missing image still slides: black takes its place, moving with its offset.
      const rect area = within({0, l.at.y, target.width(), target.height()}, clip);
      target.fill(opaque_black, &area);
    }
  }
  return true;
}

bool image_realizer::draw_wipe(image_buffer& target, std::string_view d, bool rows, const rect* clip) {
  wipe_descriptor w;
  if (!(rows ? parse_row_wipe_descriptor(d, w) : parse_column_wipe_descriptor(d, w))) return false;
  const std::int32_t kf = is_never_cached_descriptor(w.from) ? -1 : find_or_realize(w.from);
  slot_lock from_held(*this, kf);
  // A cached "from" is not copied in whole first: with both images at hand
  // each pixel is taken once, from one or the other. The target is made as
  // realizing "from" would make it.
  image_buffer* from = depth_ < max_descriptor_nesting ? slot_image(kf) : nullptr;
  if (from)
    target.create(from->width(), from->height(), false);
  else if (!realize(target, w.from, true, clip))
    return false;
  const std::int32_t progress = clamp_to_int32(2 * std::int64_t{w.step});
  std::int32_t kt = -1;
  // With a cached "from" the target has its size but no pixels yet, so an exception here must not
  // leave before "from" is copied in.
  try {
    kt = find_or_realize(w.to);
  } catch (...) {
    if (from) target.copy(*from, {0, 0}, clip);  // what a failed frame shows
    throw;
  }
  slot_lock to_held(*this, kt);
  image_buffer* to = slot_image(kt);
  if (from && to) {
    target.copy_stripes_over(*from, *to, rows, w.period, progress, clip);
    return true;
  }
  // Reached when one of the two is not in a slot. "from" is then drawn in full, here or by realize
  // above, and the stripes of "to", or black ones, go over it.
  if (from) target.copy(*from, {0, 0}, clip);
  if (rows) {
    if (to)
      target.copy_row_stripes(*to, w.period, progress, clip);
    else
      target.fill_row_stripes(opaque_black, w.period, progress, clip);
  } else {
    if (to)
      target.copy_column_stripes(*to, w.period, progress, clip);
    else
      target.fill_column_stripes(opaque_black, w.period, progress, clip);
  }
  return true;
}

bool image_realizer::draw_shake(image_buffer& target, std::string_view d, const rect* clip) {
  shake_descriptor s;
  if (!parse_shake_descriptor(d, s)) return false;
  create_slot_sized(target);
  const std::int32_t k = find_or_realize(s.inner);
  slot_lock held(*this, k);
  image_buffer* inner = slot_image(k);
  if (!inner) {
    target.fill(opaque_black, clip);
    return true;
  }
  const point o = shake_offset(s.step, s.amplitude);
  const std::int32_t w = target.width(), h = target.height();
  // The strips the shift uncovers show the inner image unshifted.
  rect strips[2] = {
      o.x >= 1  ? rect{0, 0, o.x, h}
      : o.x < 0 ? rect{clamp_to_int32(std::int64_t{w} + o.x), 0, -o.x, h}
                : rect{},
      o.y >= 1  ? rect{0, 0, w, o.y}
      : o.y < 0 ? rect{0, clamp_to_int32(std::int64_t{h} + o.y), w, -o.y}
                : rect{},
  };
  for (rect strip : strips) {
    strip = within(strip, clip);
    // A strip emptied by the clip or by a zero shift is skipped.
    if (!strip.empty()) target.copy(*inner, {0, 0}, &strip);
  }
  target.copy(*inner, o, clip);
  return true;
}

bool image_realizer::draw_uncached(image_buffer& target, std::string_view d, const rect* clip) {
  shared_string inner;
  if (!parse_uncached_descriptor(d, inner)) return false;
  // The inner term gets no slot of its own, though load terms within it still do.
  return realize(target, inner, false, clip);
}

bool image_realizer::draw_load(image_buffer& target, std::string_view d) {
  shared_string name;
  if (!parse_load_descriptor(d, name)) return false;
  return load_image(target, name);
}

bool image_realizer::load_image(image_buffer& target, const shared_string& file_name) {
  shared_string name = file_name;
  // Only the last four characters are swapped, so "bg.ong" is looked up as "bg.png".
  if (ends_with(name.view(), ".ong")) {
    log_warning("warning : image realizer::draw load image - bad ext(%s)\n", name.c_str());
    name = name.substring(0, name.length() - 4).concat(".png");
  }
  file_data data;
  if (!file_serializer::instance().load_file_data(data, name, area_game)) {
    log_error("error : image realizer::load image - cannot found file(%s)\n", name.c_str());
    // A file that is not found counts as success with a clear image of the default size. It is
    // therefore cached under its descriptor, and the file is not looked for again while that slot
    // keeps it.
    target.create(width_, height_, true, clear_pixel);
    return true;
  }
  // The name decides the decoder, and whatever does not end in ".png" is read as a bitmap. A
  // failed decode returns false, so it is not cached and the next request tries again.
  if (ends_with(name.view(), ".png")) return png_image_loader(&data, &target).load();
  return bmp_image_loader(&data, &target).load();
}

}  // namespace vespra
