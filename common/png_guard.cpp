/*
 * Owns libpng's structs and turns a libpng error into a false result. Work that calls libpng goes
 * through run_step, because errors jump back to the point it set.
 */
#include "common/png_guard.h"

#include <csetjmp>

namespace common {

png_guard::png_guard(side s, png_messages messages) : side_(s), messages_(messages) {
  // Null handlers leave libpng its default ones, which print the message.
  const png_error_ptr error = messages_.libpng_prints ? nullptr : on_error;
  const png_error_ptr warning = messages_.libpng_prints ? nullptr : on_warning;
  png_ = s == side::write ? png_create_write_struct(PNG_LIBPNG_VER_STRING, this, error, warning)
                          : png_create_read_struct(PNG_LIBPNG_VER_STRING, this, error, warning);
  if (!png_) return;
  info_ = png_create_info_struct(png_);
  if (s == side::read_with_end_info) end_info_ = png_create_info_struct(png_);
}

png_guard::~png_guard() {
  if (!png_) return;
  // Structs that were never created are passed as null.
  if (side_ == side::write)
    png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  else
    png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, end_info_ ? &end_info_ : nullptr);
}

// The only frame that calls setjmp: it holds nothing a longjmp could skip.
bool png_guard::run_step(void* step, bool (*call)(void*)) {
  // setjmp returns nonzero when an error jumped here. Frames in between are abandoned without
  // running destructors, so a step should keep owning objects outside itself.
  if (setjmp(png_jmpbuf(png_))) return false;
  return call(step);
}

void png_guard::on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void png_guard::on_warning(png_structp png, png_const_charp text) {
  const auto* guard = static_cast<const png_guard*>(png_get_error_ptr(png));
  if (!guard || !guard->messages_.warning) return;
  try {
    guard->messages_.warning(text);
  } catch (...) {  // nothing may unwind through libpng
  }
}

}  // namespace common
