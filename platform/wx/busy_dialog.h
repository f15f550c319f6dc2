// The busy indicator: a captioned box with a pulsing bar while work runs on a thread.
#pragma once

#include <wx/wx.h>

#include <functional>
#include <string_view>

namespace platform::wx {

// Runs `work` on a worker thread while a modal box shows `text`; rethrows what `work` threw.
void run_busy_dialog(wxWindow* parent, const wxString& caption, std::string_view text,
                     const std::function<void()>& work);

}  // namespace platform::wx
