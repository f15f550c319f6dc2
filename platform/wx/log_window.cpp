/*
 * Holds plain pointers to a frame and text control that the toolkit owns; both turn null when the
 * frame is destroyed from outside.
 */
#include "platform/wx/log_window.h"

#include "platform/wx/lost_windows.h"
#include "platform/wx/toolkit.h"

#include <utility>

namespace platform::wx {

log_window::log_window() {
  const wxSize half = screen_size() / 2;
  frame_ = toolkit_owned<wxFrame>(nullptr, wxID_ANY, "Log", wxPoint(0, 0), half);
  text_ = toolkit_owned<wxTextCtrl>(frame_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
  // Greyed where the window manager lets us, refused where it does not.
  frame_->EnableCloseButton(false);
  frame_->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
  });
  // This callback can outlive the object, so it holds its own share of the flag and reads that
  // before any member.
  on_destroyed_from_outside(frame_, [this, live = live_] {
    if (!*live) return;
    // The control goes with its parent frame, so its pointer is cleared too.
    text_ = nullptr;
    std::exchange(frame_, nullptr)->Destroy();
  });
  frame_->Move(0, 0);
  frame_->Iconize(true);
  frame_->ShowWithoutActivating();
}

log_window::~log_window() {
  *live_ = false;
  if (frame_) frame_->Destroy();
}

void log_window::append_line(std::string_view utf8) {
  if (text_) text_->AppendText(wx_text(utf8) + "\n");
}

}  // namespace platform::wx
