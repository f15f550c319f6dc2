#include "platform/wx/runner_frame.h"

#include "platform/window_placement.h"
#include "platform/wx/frame_cairo.h"
#include "platform/wx/lost_windows.h"
#include "platform/wx/toolkit.h"

#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/display.h>

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform::wx {

namespace {

host_rect work_area() {
  const wxRect r = wxDisplay(0u).GetClientArea();
  return {r.x, r.y, r.width, r.height};
}

// A window manager that knows full screen sizes the window to the display
// itself; without one the window is put there by hand.
bool window_manager_does_full_screen(wxWindow* w) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_widget_get_screen(w->GetHandle());
  if (GDK_IS_X11_SCREEN(screen))
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
#endif
  return true;
}

// A fixed-size window tells the window manager that its one size is also
// its largest, which the manager keeps to even in full screen.
void set_resizable(wxWindow* w, bool resizable) { gtk_window_set_resizable(GTK_WINDOW(w->GetHandle()), resizable); }

}  // namespace

std::int32_t runner_key_code(int wx_key_code) {
  static constexpr struct {
    int wx;
    std::int32_t code;
  } keys[] = {
      {WXK_BACK, 8},      {WXK_TAB, 9},
      {WXK_RETURN, 13},   {WXK_NUMPAD_ENTER, 13},
      {WXK_CONTROL, 17},  {WXK_ESCAPE, 27},
      {WXK_SPACE, 32},    {WXK_NUMPAD_SPACE, 32},
      {WXK_PAGEUP, 33},   {WXK_NUMPAD_PAGEUP, 33},
      {WXK_PAGEDOWN, 34}, {WXK_NUMPAD_PAGEDOWN, 34},
      {WXK_END, 35},      {WXK_NUMPAD_END, 35},
      {WXK_HOME, 36},     {WXK_NUMPAD_HOME, 36},
      {WXK_LEFT, 37},     {WXK_NUMPAD_LEFT, 37},
      {WXK_UP, 38},       {WXK_NUMPAD_UP, 38},
      {WXK_RIGHT, 39},    {WXK_NUMPAD_RIGHT, 39},
      {WXK_DOWN, 40},     {WXK_NUMPAD_DOWN, 40},
      {WXK_DELETE, 46},   {WXK_NUMPAD_DELETE, 46},
  };
  for (const auto& k : keys)
    if (k.wx == wx_key_code) return k.code;
  return 0;
}

std::int32_t runner_wheel_units(bool vertical, int rotation, int wheel_delta) {
  if (!vertical) return 0;
  const std::int64_t per_notch = wheel_delta > 0 ? wheel_delta : 120;
  return static_cast<std::int32_t>(std::int64_t{rotation} * 120 / per_notch);
}

template <class F>
void runner_frame::guarded(F&& f) {
  try {
    f();
  } catch (...) {
    stop_ticks();
    try {
      if (failed_) failed_(std::current_exception());
    } catch (...) {
      // Nothing may unwind through the toolkit's C frames.
    }
  }
}

template <class Event, class F>
void runner_frame::bind_live(wxEvtHandler* to, const wxEventTypeTag<Event>& type, F handler) {
  to->Bind(type, [live = live_, handler = std::move(handler)](Event& e) {
    if (*live) {
      handler(e);
    } else {
      e.Skip();
    }
  });
}

runner_frame::runner_frame(const runner_frame_spec& spec, runner_window_events& events,
                           std::function<void(std::exception_ptr)> failed)
    : events_(events), failed_(std::move(failed)), spec_(spec) {
  // Fixed size: caption, system menu, minimise and close; no sizing frame.
  frame_ = toolkit_owned<wxFrame>(nullptr, wxID_ANY, wx_text(spec.caption), wxDefaultPosition, wxDefaultSize,
                                  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
  frame_->SetBackgroundColour(*wxBLACK);
  canvas_ = toolkit_owned<wxWindow>(frame_, wxID_ANY, wxDefaultPosition, wxSize(spec.width, spec.height),
                                    wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
  canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  timer_ = std::make_unique<wxTimer>(frame_);

  bind_live(canvas_, wxEVT_PAINT, [this](wxPaintEvent&) { guarded([this] { paint(); }); });
  auto on_key = [this](wxKeyEvent& e, bool down) {
    const std::int32_t code = runner_key_code(e.GetKeyCode());
    if (code == 0) {
      e.Skip();
      return;
    }
    guarded([&] { events_.on_key({code, down, e.ShiftDown(), e.ControlDown(), e.AltDown()}); });
  };
  bind_live(canvas_, wxEVT_KEY_DOWN, [on_key](wxKeyEvent& e) { on_key(e, true); });
  bind_live(canvas_, wxEVT_KEY_UP, [on_key](wxKeyEvent& e) { on_key(e, false); });
  // Points on the bars of full screen go nowhere.
  auto on_mouse = [this](wxMouseEvent& e, void (runner_window_events::*handler)(std::int32_t, std::int32_t)) {
    e.Skip();
    if (handler != &runner_window_events::on_mouse_move) canvas_->SetFocus();
    const auto at = to_frame(e.GetPosition());
    if (at) guarded([&] { (events_.*handler)(at->x, at->y); });
  };
  bind_live(canvas_, wxEVT_MOTION, [on_mouse](wxMouseEvent& e) { on_mouse(e, &runner_window_events::on_mouse_move); });
  bind_live(canvas_, wxEVT_LEFT_DOWN,
            [on_mouse](wxMouseEvent& e) { on_mouse(e, &runner_window_events::on_left_click); });
  bind_live(canvas_, wxEVT_RIGHT_DOWN,
            [on_mouse](wxMouseEvent& e) { on_mouse(e, &runner_window_events::on_right_click); });
  // The game window knew no double clicks: the second press is a click.
  bind_live(canvas_, wxEVT_LEFT_DCLICK,
            [on_mouse](wxMouseEvent& e) { on_mouse(e, &runner_window_events::on_left_click); });
  bind_live(canvas_, wxEVT_RIGHT_DCLICK,
            [on_mouse](wxMouseEvent& e) { on_mouse(e, &runner_window_events::on_right_click); });
  // X drops the key-up of a Ctrl released in another window: losing the
  // focus ends a Ctrl skip as that key-up would.
  bind_live(canvas_, wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    guarded([&] { events_.on_key({17, false, false, false, false}); });
  });
  bind_live(canvas_, wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
    const std::int32_t delta =
        runner_wheel_units(e.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL, e.GetWheelRotation(), e.GetWheelDelta());
    const auto at = to_frame(e.GetPosition());
    if (at && delta != 0) guarded([&] { events_.on_wheel(at->x, at->y, delta); });
  });

  bind_live(frame_, wxEVT_TIMER, [this](wxTimerEvent&) {
    if (ticking_) guarded([this] { events_.on_tick(); });
  });
  bind_live(frame_, wxEVT_IDLE, [this](wxIdleEvent& e) {
    if (!ticking_) return;
    bool worked = false;
    guarded([&] { worked = events_.on_tick(); });
    // Yield a millisecond when the game had nothing to do, but keep the
    // idle ticks coming as the system's own loop does.
    if (!worked) wxMilliSleep(1);
    e.RequestMore(ticking_);
  });
  bind_live(frame_, wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    stop_ticks();
    guarded([this] { events_.on_destroy(); });
    if (full_screen_) {
      frame_->ShowFullScreen(false);
      full_screen_ = false;
    }
    if (closed) guarded([this] { closed(); });
    *live_ = false;
    wxFrame* gone = frame_;
    frame_ = nullptr;
    canvas_ = nullptr;
    if (lost_) {
      lost_frame_ = gone;
    } else {
      gone->Destroy();
    }
  });
  on_destroyed_from_outside(frame_, [this, live = live_] {
    if (!*live) return;
    lost_ = true;
    // Nothing is left to draw on or to leave full screen in.
    canvas_ = nullptr;
    full_screen_ = false;
    frame_->Close(true);
  });

  place_windowed();
  frame_->Show();
  canvas_->SetFocus();
  timer_->Start(10);
}

runner_frame::~runner_frame() {
  *live_ = false;
  stop_ticks();
  if (frame_) frame_->Destroy();
  if (lost_frame_) lost_frame_->Destroy();
}

void runner_frame::stop_ticks() {
  ticking_ = false;
  if (timer_) timer_->Stop();
}

void runner_frame::close_window() {
  if (frame_) frame_->Close(true);
}

// Client W x H at its place; the frame cannot be resized by the user.
void runner_frame::place_windowed() {
  frame_->SetMinClientSize(wxDefaultSize);
  frame_->SetMaxClientSize(wxDefaultSize);
  frame_->SetClientSize(spec_.width, spec_.height);
  canvas_->SetSize(0, 0, spec_.width, spec_.height);
  const wxSize outer = frame_->GetSize();
  const screen_point at = window_origin(work_area(), outer.x, outer.y, spec_.centred);
  frame_->Move(at.x, at.y);
  frame_->SetMinClientSize(wxSize(spec_.width, spec_.height));
  frame_->SetMaxClientSize(wxSize(spec_.width, spec_.height));
}

bool runner_frame::set_full_screen(bool on, std::string* why) {
  if (!frame_) {
    if (why) *why = "no window";
    return false;
  }
  if (on == full_screen_) return true;
  if (on) {
    // The size limits of the window would keep it from covering the display.
    frame_->SetMinClientSize(wxDefaultSize);
    frame_->SetMaxClientSize(wxDefaultSize);
    set_resizable(frame_, true);
    if (!frame_->ShowFullScreen(true, wxFULLSCREEN_ALL)) {
      if (why) *why = "the display did not switch to full screen";
      set_resizable(frame_, false);
      place_windowed();
      return false;
    }
    // Without a window manager that knows full screen the toolkit's own
    // fallback misplaces the window: put it over the display ourselves. With
    // one, a size of ours would be taken less the frame it no longer has.
    if (!window_manager_does_full_screen(frame_)) {
      const int display = wxDisplay::GetFromWindow(frame_);
      const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetGeometry();
      frame_->SetSize(area);
    }
    full_screen_ = true;
  } else {
    frame_->ShowFullScreen(false);
    full_screen_ = false;
    set_resizable(frame_, false);
    place_windowed();
  }
  canvas_->SetFocus();
  canvas_->Refresh(false);
  return true;
}

letterbox runner_frame::current_box() const {
  const wxSize client = canvas_->GetClientSize();
  return letterbox::fit(spec_.width, spec_.height, client.x, client.y);
}

std::optional<screen_point> runner_frame::to_frame(wxPoint p) const {
  if (!canvas_) return std::nullopt;
  if (full_screen_) return current_box().to_frame({p.x, p.y});
  // The system took the position as unsigned 16-bit words; inside the client
  // area that is the position itself.
  if (p.x < 0 || p.y < 0) return std::nullopt;
  return screen_point{p.x & 0xFFFF, p.y & 0xFFFF};
}

void runner_frame::invalidate(const host_rect& area, bool now) {
  if (!canvas_) return;
  const host_rect shown = full_screen_ ? current_box().to_display(area) : area;
  if (shown.width > 0 && shown.height > 0)
    canvas_->RefreshRect(wxRect(shown.x, shown.y, shown.width, shown.height), false);
  if (now) canvas_->Update();
}

void runner_frame::paint() {
  wxPaintDC dc(canvas_);
  auto* cr = static_cast<cairo_t*>(dc.GetImpl()->GetCairoContext());
  if (!cr) return;
  const wxSize client = canvas_->GetClientSize();
  const pixel_view frame = events_.back_buffer();
  if (frame.empty()) {
    paint_black_beyond(cr, 0, 0, client.x, client.y);
    return;
  }
  if (!full_screen_) {
    paint_frame(cr, frame, 0, 0);
    paint_black_beyond(cr, frame.width, frame.height, client.x, client.y);
    return;
  }
  // The whole display at once: one scaled picture, bars included.
  const letterbox box = letterbox::fit(frame.width, frame.height, client.x, client.y);
  if (client.x < 1 || client.y < 1) return;
  scaled_.resize(std::size_t(client.x) * client.y);
  scale_frame(frame, box, scaled_.data(), client.x, client.y, client.x);
  paint_frame(cr, {scaled_.data(), client.x, client.y, client.x}, 0, 0);
}

}  // namespace platform::wx
