// What every window file of the real ui shares: ownership handed to the
// toolkit, UTF-8 texts, PNG pictures, the screen, and the GUI thread.
#pragma once

#include <wx/wx.h>

#include <future>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform::wx {

// Handed to the toolkit, which deletes them: child windows, sizers set on a
// window or held by a sizer, menus on a bar or in a menu, top-level windows
// (by Destroy, or when the toolkit stops), image handlers and the application
// object. This hands ownership over in one visible place. A timer is none of
// these: the handler it sends its events to does not delete it.
template <class T, class... A>
T* toolkit_owned(A&&... a) {
  return std::make_unique<T>(std::forward<A>(a)...).release();
}

inline wxString wx_text(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

wxBitmap bitmap_from_png(std::span<const unsigned char> png);

wxSize screen_size();

// Toolkit assertions are written to standard error and the program goes on.
// When the environment names a file in fatal_assert_variable (the window
// tests do), the line is also appended there and the program ends at once
// with fatal_assert_status, so that no test passes over one.
inline constexpr const char* fatal_assert_variable = "QM_FATAL_TOOLKIT_ASSERTS";
inline constexpr int fatal_assert_status = 70;
void install_assert_handler();

// Runs `f` on the GUI thread and waits for its result: a command's work may
// run on a worker thread (run_busy) and still show boxes and pickers.
template <class F>
auto on_gui_thread(F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (wxThread::IsMain()) return f();
  std::promise<R> done;
  auto result = done.get_future();
  wxTheApp->CallAfter([&] {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        done.set_value();
      } else {
        done.set_value(f());
      }
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  return result.get();
}

}  // namespace platform::wx
