#include "platform/wx/log_window.h"

#include "platform/text.h"
#include "platform/wx/toolkit.h"

namespace platform::wx {

log_window::log_window() {
  const wxSize half = screen_size() / 2;
  frame_ = toolkit_owned<wxFrame>(nullptr, wxID_ANY, "Log", wxPoint(0, 0), half);
  text_ = toolkit_owned<wxTextCtrl>(frame_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
  frame_->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
  });
  frame_->Move(0, 0);
  frame_->Iconize(true);
  frame_->ShowWithoutActivating();
}

log_window::~log_window() {
  if (frame_) frame_->Destroy();
}

void log_window::append_cp932(std::string_view line) {
  if (text_) text_->AppendText(wx_text(cp932_log_to_utf8(line)));
}

}  // namespace platform::wx
