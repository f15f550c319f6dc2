#include "platform/wx/lost_windows.h"

#include "common/shown_text.h"

#include <gtk/gtk.h>
#include <wx/app.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib's hook for errors as they come in, before any error handler.
#include <X11/Xlibint.h>
#undef min
#undef max
#endif

namespace platform::wx {

namespace {

using lost_call = std::function<void()>;

#ifdef GDK_WINDOWING_X11

// GDK ends the program on an X error that none of its traps covers. One trap
// of ours stays pushed below all of GDK's own, so that no error ends it
// there; each error is noted as it comes in, and decided on at the loop's next
// turn. Only the GUI thread talks to the X server.
using wire_error = Bool (*)(Display*, XErrorEvent*, xError*);

struct x_error_hold {
  Display* display = nullptr;
  std::array<wire_error, 256> passed_on{};  // what took errors in before us, by code
  std::size_t noted = 0;
  XErrorEvent latest{};  // the noted error of the latest request
  // Requests numbered below this were sent before the last window was lost.
  unsigned long lost_before = 0;
  bool probing = false;  // asking whether a window still exists
  // The top-level widgets whose loss is awaited.
  std::vector<GtkWidget*> watched;
};

x_error_hold& hold() {
  static x_error_hold h;
  return h;
}

Bool note_error(Display* d, XErrorEvent* e, xError* wire) {
  x_error_hold& h = hold();
  const wire_error before = h.passed_on[e->error_code];
  if (before && !before(d, e, wire)) return False;
  if (!h.probing) {
    if (h.noted == 0 || e->serial >= h.latest.serial) h.latest = *e;
    ++h.noted;
  }
  return True;
}

// Starts the trap below GDK's anew; what the one before caught is the result
// (with `need_code`, after the server has answered every request).
int renew_catch_all(bool need_code) {
  GdkDisplay* d = gdk_x11_lookup_xdisplay(hold().display);
  int caught = Success;
  if (need_code) {
    caught = gdk_x11_display_error_trap_pop(d);
  } else {
    gdk_x11_display_error_trap_pop_ignored(d);
  }
  gdk_x11_display_error_trap_push(d);
  return caught;
}

void forget(GtkWidget* w) { std::erase(hold().watched, w); }

Display* x_display_of(GtkWidget* w) {
  GdkDisplay* d = gtk_widget_get_display(w);
  return d && GDK_IS_X11_DISPLAY(d) ? gdk_x11_display_get_xdisplay(d) : nullptr;
}

void note_lost(GtkWidget* w) {
  forget(w);
  x_error_hold& h = hold();
  if (!h.display || x_display_of(w) != h.display) return;
  // What was caught so far was on its way to the lost window, or came with it.
  h.lost_before = XNextRequest(h.display);
  renew_catch_all(false);
}

bool exists_on_server(Display* d, Window w) {
  GdkDisplay* gd = gdk_x11_lookup_xdisplay(d);
  // Errors of earlier requests come in first, and are noted.
  XSync(d, False);
  hold().probing = true;
  gdk_x11_display_error_trap_push(gd);
  XWindowAttributes attributes;
  const bool got = XGetWindowAttributes(d, w, &attributes) != 0;
  const bool failed = gdk_x11_display_error_trap_pop(gd) != Success;
  hold().probing = false;
  return got && !failed;
}

// A watched window is gone whose destroy event the loop has yet to bring.
bool loss_on_its_way() {
  for (GtkWidget* w : std::vector<GtkWidget*>(hold().watched)) {
    GdkWindow* g = gtk_widget_get_window(w);
    Display* d = x_display_of(w);
    if (!g || d != hold().display || !GDK_IS_X11_WINDOW(g)) continue;
    if (gdk_window_is_destroyed(g) || !exists_on_server(d, GDK_WINDOW_XID(g))) return true;
  }
  return false;
}

// As GDK would have: the error named on standard error, and the program ends.
[[noreturn]] void end_on_x_error(const XErrorEvent& e) {
  char name[128] = {};
  XGetErrorText(e.display, e.error_code, name, sizeof name - 1);
  const std::string line = "ウィンドウシステムのエラーで終了します: " + common::shown_text(name) + " (要求 " +
                           std::to_string(e.request_code) + "." + std::to_string(e.minor_code) + ", 番号 " +
                           std::to_string(e.serial) + ")\n";
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::_exit(1);
}

void settle(bool loop_ended) {
  x_error_hold& h = hold();
  if (h.noted == 0) return;
  bool of_lost_window = h.latest.serial < h.lost_before;
  if (!of_lost_window && loss_on_its_way()) {
    // Its destroy event comes with a later turn of the loop, if there is one.
    if (!loop_ended) return;
    of_lost_window = true;
  }
  const int caught = renew_catch_all(!of_lost_window);
  const XErrorEvent e = h.latest;
  h.noted = 0;
  // None of GDK's traps took it: GDK would have ended the program on it.
  if (!of_lost_window && caught != Success) end_on_x_error(e);
}

#else

void forget(GtkWidget*) {}
void note_lost(GtkWidget*) {}

#endif

}  // namespace

void on_destroyed_from_outside(wxTopLevelWindow* window, lost_call lost) {
  GtkWidget* widget = window->GetHandle();
#ifdef GDK_WINDOWING_X11
  hold().watched.push_back(widget);
#endif
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) { forget(w); }), nullptr);
  auto heard = std::make_unique<lost_call>(std::move(lost));
  g_signal_connect_data(
      widget, "destroy-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) noexcept -> gboolean {
        note_lost(w);
        if (auto& call = *static_cast<lost_call*>(data)) std::exchange(call, nullptr)();
        // Handled: GTK leaves the widget to the toolkit's window.
        return TRUE;
      }),
      heard.release(), +[](gpointer data, GClosure*) { std::unique_ptr<lost_call>(static_cast<lost_call*>(data)); },
      GConnectFlags{});
}

void hold_x_errors() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* d = gdk_display_get_default();
  x_error_hold& h = hold();
  if (!d || !GDK_IS_X11_DISPLAY(d) || h.display) return;
  h.display = gdk_x11_display_get_xdisplay(d);
  for (int code = 1; code < 256; ++code) h.passed_on[code] = XESetWireToError(h.display, code, note_error);
  gdk_x11_display_error_trap_push(d);
  wxTheApp->Bind(wxEVT_IDLE, [](wxIdleEvent& e) {
    e.Skip();
    settle(false);
  });
#endif
}

void settle_x_errors() {
#ifdef GDK_WINDOWING_X11
  settle(true);
#endif
}

}  // namespace platform::wx
