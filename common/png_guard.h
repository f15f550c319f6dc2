// libpng's structures behind one guard: made and freed on every path, its
// errors caught by a setjmp in one place, its warnings handed to a plain
// function. Every libpng call of a reader or writer runs inside run(), so a
// libpng error never leaves by a C++ exception and no C++ exception ever
// crosses libpng from here.
#pragma once

#include <png.h>

#include <type_traits>

namespace common {

// What becomes of libpng's texts. An error always ends the step it came in.
struct png_messages {
  // Called with each warning; whatever it throws is dropped. Null: warnings are dropped.
  void (*warning)(const char* text) = nullptr;
  // libpng's own handlers instead, which print errors and warnings on standard error.
  bool libpng_prints = false;
};

class png_guard {
 public:
  enum class side { read, read_with_end_info, write };

  explicit png_guard(side s, png_messages messages = {});
  ~png_guard();
  png_guard(const png_guard&) = delete;
  png_guard& operator=(const png_guard&) = delete;

  // False when libpng could not make its structures; run() must not be called then.
  bool ok() const { return png_ && info_ && (side_ != side::read_with_end_info || end_info_); }

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  png_infop end_info() const { return end_info_; }

  // Runs `step` (a callable returning bool) with libpng's errors caught. False
  // when the step returned false or libpng raised an error inside it; after an
  // error the structures are only good for freeing. An error leaves the step
  // by longjmp, so the step holds no local with a destructor, and the
  // callbacks it gives libpng (read or write functions) throw nothing.
  template <class Step>
  bool run(Step&& step) {
    using step_type = std::remove_reference_t<Step>;
    return run_step(&step, [](void* s) -> bool { return (*static_cast<step_type*>(s))(); });
  }

 private:
  bool run_step(void* step, bool (*call)(void*));
  static void on_error(png_structp png, png_const_charp text);
  static void on_warning(png_structp png, png_const_charp text);

  side side_;
  png_messages messages_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  png_infop end_info_ = nullptr;
};

}  // namespace common
