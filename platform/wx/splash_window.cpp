#include "platform/wx/splash_window.h"

#include "platform/wx/toolkit.h"

#include <wx/timer.h>

#include <vector>

namespace platform::wx {

namespace {

// The picture, then the band frames over its top one after another, then a
// hold; all on timers so the event loop keeps running.
class splash_window : public wxFrame {
 public:
  splash_window(const window_spec& spec, std::function<void()> on_done)
      : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(640, 480),
                wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_NONE),
        picture_(bitmap_from_png(spec.splash_png)),
        frame_ms_(spec.splash_frame_ms),
        hold_ms_(spec.splash_hold_ms),
        on_done_(std::move(on_done)),
        timer_(this) {
    for (auto png : spec.splash_frames_png) frames_.push_back(bitmap_from_png(png));
    wxSize size = picture_.IsOk() ? picture_.GetSize() : wxSize(640, 480);
    // The pictures are drawn on a child of their size: a frame without
    // children is shrunk to nothing by the toolkit.
    canvas_ = toolkit_owned<wxWindow>(this, wxID_ANY, wxDefaultPosition, size);
    canvas_->SetMinSize(size);
    canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas_->Bind(wxEVT_PAINT, &splash_window::on_paint, this);
    auto* sizer = toolkit_owned<wxBoxSizer>(wxVERTICAL);
    sizer->Add(canvas_);
    SetSizerAndFit(sizer);
    wxSize screen = screen_size();
    Move(screen.x / 2 - size.x / 2, screen.y / 2 - size.y / 2);
    Bind(wxEVT_TIMER, &splash_window::on_timer, this);
    // Only its timer ends the splash, as only the timer shows the main window
    // after it: a splash closed by the user (Alt+F4, a close request) would
    // leave the program running with no window at all.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
      if (e.CanVeto())
        e.Veto();
      else
        e.Skip();
    });
    shown_ = frames_.empty() ? 0 : 1;
    timer_.Start(frames_.empty() ? hold_ms_ : frame_ms_, wxTIMER_ONE_SHOT);
  }

 private:
  void on_paint(wxPaintEvent&) {
    wxPaintDC dc(canvas_);
    if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0);
    if (shown_ > 0 && frames_[shown_ - 1].IsOk()) dc.DrawBitmap(frames_[shown_ - 1], 0, 0);
  }

  void on_timer(wxTimerEvent&) {
    if (holding_ || frames_.empty()) {
      timer_.Stop();
      if (on_done_) on_done_();
      Destroy();
      return;
    }
    if (shown_ < frames_.size()) {
      ++shown_;
      canvas_->Refresh(false);
      timer_.Start(frame_ms_, wxTIMER_ONE_SHOT);
    } else {
      // The last frame has had its time; the picture stays up a while longer.
      holding_ = true;
      timer_.Start(hold_ms_, wxTIMER_ONE_SHOT);
    }
  }

  wxBitmap picture_;
  wxWindow* canvas_ = nullptr;
  std::vector<wxBitmap> frames_;
  int frame_ms_, hold_ms_;
  std::function<void()> on_done_;
  wxTimer timer_;
  std::size_t shown_ = 0;
  bool holding_ = false;
};

}  // namespace

void show_splash(const window_spec& spec, std::function<void()> on_done) {
  auto* splash = toolkit_owned<splash_window>(spec, std::move(on_done));
  // Shown once the event loop runs: before that the toolkit does not size it.
  wxTheApp->CallAfter([splash] { splash->Show(); });
}

}  // namespace platform::wx
