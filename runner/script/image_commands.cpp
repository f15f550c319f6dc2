// The picture: each command wraps layer texts into a new image descriptor, or
// starts an effect that the system steps.
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/script/commands.h"

namespace vespra {

namespace {

// The layers are consecutive ids starting at image_info. The range check keeps a script's layer
// number from writing to an id outside that group; a number out of range is ignored without a
// message.
void store_layer(system& sys, std::int32_t n, const shared_string& descriptor) {
  if (n >= 0 && n < group_size) sys.set_text_value(ids::image_info + n, descriptor);
}

// Shows the effect from the current screen to the target, or the target at
// once when effects are cut or skipped.
void start_effect(system& sys, shared_string effect, const shared_string& target) {
  std::int32_t step = sys.global_integer(ids::effect_step);
  // A setting of 0 or less would give a wait of zero or below, so 1 is the least.
  if (step < 1) step = 1;
  if (sys.global_integer(ids::effect_cut) != 0) effect = {};
  // By default the screen alone is redrawn. While skipping, speed 2 drops the effect and redraws
  // the text too, and speed 3 drops it and redraws nothing.
  bool screen = true;
  bool text = false;
  if (sys.skip_mode != skip_none) {
    const std::int32_t speed = sys.global_integer(ids::skip_speed);
    if (speed == 2) {
      effect = {};
      text = true;
    } else if (speed == 3) {
      effect = {};
      screen = false;
    }
  }
  // The target goes to layer 1 in both cases, while layer 0 gets the effect or, without one, the
  // target itself.
  store_layer(sys, 1, target);
  if (!effect.empty()) {
    // The shake's steps are taken one at a time.
    if (step > 1 && !is_transition_descriptor(effect)) step = 1;
    store_layer(sys, 0, effect);
    sys.set_mode(mode_effect);
    // Widened to 64 bits before multiplying, so a large step setting does not overflow 32 bits,
    // then clamped. Step 4 with a factor of 10 gives 4 * 10 * 50 = 2000.
    const std::int64_t wait = std::int64_t{step} * transition_step_factor(effect) * 50;
    sys.set_integer_value(ids::wait_time, clamp_to_int32(wait));
  } else {
    store_layer(sys, 0, target);
  }
  if (screen) sys.screen_dirty = true;
  if (text) sys.text_dirty = true;
}

}  // namespace

script_value execute_loadimage(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t n = args[0].to_integer();
  shared_string file = args[1].to_string();
  // Both patterns must occur for the name to be refused, as in "a/./b.png.png". The refused name
  // then counts as empty, and the layers keep what they had.
  if (file.view().find("/./") != std::string_view::npos &&
      to_lower(file).view().find(".png.png") != std::string_view::npos) {
    log_warning("warning : func loadimage::execute - bad filename(%s)\n", file.data());
    file = {};
  }
  if (file.empty()) return {};
  const shared_string descriptor = format_load_descriptor(file);
  store_layer(sys, n, descriptor);
  // An optional third argument names a second layer that gets the same descriptor.
  if (args.size() >= 3) store_layer(sys, args[2].to_integer(), descriptor);
  return {};
}

script_value execute_clr(system& sys, interpreter&, const parameter_list& args) {
  // Stores the descriptor of an empty image, not an empty text.
  store_layer(sys, args[0].to_integer(), format_empty_descriptor());
  return {};
}

script_value execute_fillclr(system& sys, interpreter&, const parameter_list& args) {
  store_layer(sys, args[0].to_integer(), format_colour_descriptor(packed_colour::from_word(args[1].to_colour())));
  return {};
}

script_value execute_blt(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t n = args[0].to_integer();
  const std::int32_t x = args[1].to_integer();
  const std::int32_t y = args[2].to_integer();
  const std::int32_t source = args[3].to_integer();
  // A copy to the origin replaces the layer.
  const shared_string base = x == 0 && y == 0 ? shared_string() : sys.image_info_text(n);
  store_layer(sys, n, format_blit_descriptor(x, y, base, sys.image_info_text(source)));
  return {};
}

script_value execute_alphablt(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t n = args[0].to_integer();
  // All three layer texts are read before the store, so the destination may also be one of the
  // sources.
  store_layer(
      sys, n,
      format_alpha_descriptor(args[1].to_integer(), args[2].to_integer(), sys.image_info_text(n),
                              sys.image_info_text(args[3].to_integer()), sys.image_info_text(args[4].to_integer())));
  return {};
}

script_value execute_monofill(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t n = args[0].to_integer();
  // Layer n is both input and destination: the new descriptor wraps the old text.
  store_layer(
      sys, n,
      format_grey_descriptor(args[1].to_integer(), args[2].to_integer(), args[3].to_integer(), args[4].to_integer(),
                             packed_colour::from_word(args[5].to_colour()), sys.image_info_text(n)));
  return {};
}

script_value execute_transfill(system& sys, interpreter&, const parameter_list& args) {
  // Six or seven arguments are accepted, the seventh going unread.
  if (args.size() >= 8) return {};
  const std::int32_t n = args[0].to_integer();
  store_layer(
      sys, n,
      format_offset_descriptor(args[1].to_integer(), args[2].to_integer(), args[3].to_integer(), args[4].to_integer(),
                               packed_colour::from_word(args[5].to_colour()), sys.image_info_text(n)));
  return {};
}

script_value execute_paint(system& sys, interpreter&, const parameter_list&) {
  // Copies the prepared layer 1 to layer 0 even at speed 3, where only the redraw is left out.
  store_layer(sys, 0, sys.image_info_text(1));
  if (sys.skip_mode == skip_none) {
    sys.screen_dirty = true;
  } else {
    const std::int32_t speed = sys.global_integer(ids::skip_speed);
    if (speed != 3) sys.screen_dirty = true;
    if (speed == 2) sys.text_dirty = true;
  }
  return {};
}

script_value execute_transfade(system& sys, interpreter&, const parameter_list& args) {
  std::int32_t a[9];
  // Reads nine arguments unchecked, so the command's row must demand at least nine.
  for (int i = 0; i < 9; ++i) a[i] = args[i].to_integer();
  const shared_string target = sys.image_info_text(a[8]);
  // The target is passed inside the descriptor and again on its own, because start_effect needs it
  // alone when the effect is dropped.
  start_effect(
      sys,
      format_cross_fade_descriptor(0, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], sys.image_info_text(0), target),
      target);
  return {};
}

script_value execute_wipe(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t a1 = args[0].to_integer();
  const std::int32_t a2 = args[1].to_integer();
  const std::int32_t a3 = args[2].to_integer();
  const std::int32_t kind = args[3].to_integer();
  // Read before start_effect overwrites layer 0 with the effect.
  const shared_string from = sys.image_info_text(0);
  // Kinds that name no target layer end on the picture they started from.
  shared_string target = from;
  shared_string effect;
  switch (kind) {
    case 2:
      target = sys.image_info_text(a1);
      effect = format_slide_descriptor(0, a2, a3, from, target);
      break;
    case 5:
      target = sys.image_info_text(a1);
      effect = format_column_wipe_descriptor(0, a2, a3, from, target);
      break;
    case 6:
      target = sys.image_info_text(a1);
      effect = format_row_wipe_descriptor(0, a2, a3, from, target);
      break;
    case 7:
      // Here the first argument is a value of the shake, not a layer, and the target stays the
      // current screen.
      effect = format_shake_descriptor(0, a1, a2, a3, from);
      break;
    // An unknown kind leaves the effect empty: layer 0 gets its own text back, and layer 1 gets it
    // as well.
    default:
      break;
  }
  start_effect(sys, effect, target);
  return {};
}

}  // namespace vespra
