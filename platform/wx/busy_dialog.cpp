/*
 * Runs the work on a second thread while a modal dialog pulses a gauge. A timer polls an atomic
 * flag and closes the dialog once the work has ended; an exception from the work is then rethrown
 * to the caller.
 */
#include "platform/wx/busy_dialog.h"

#include "platform/wx/toolkit.h"

#include <wx/gauge.h>
#include <wx/timer.h>

#include <atomic>
#include <exception>
#include <thread>

namespace platform::wx {

void run_busy_dialog(wxWindow* parent, const wxString& caption, std::string_view text,
                     const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // Set on success and on failure alike, and after `error` is written; otherwise the dialog
    // would stay open.
    done = true;
    wxWakeUpIdle();
  });
  {
    wxDialog dlg(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION);
    auto* sizer = toolkit_owned<wxBoxSizer>(wxVERTICAL);
    sizer->Add(toolkit_owned<wxStaticText>(&dlg, wxID_ANY, wx_text(text)), 0, wxALL, 12);
    auto* gauge = toolkit_owned<wxGauge>(&dlg, wxID_ANY, 100, wxDefaultPosition, wxSize(260, -1));
    sizer->Add(gauge, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 12);
    dlg.SetSizerAndFit(sizer);
    dlg.SetEscapeId(wxID_NONE);
    // Refuses close requests, so the dialog stays until the work ends.
    dlg.Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) { e.Veto(); });
    wxTimer tick(&dlg);
    dlg.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (done)
        dlg.EndModal(wxID_OK);
      else
        gauge->Pulse();
    });
    tick.Start(50);
    dlg.CentreOnScreen();
    dlg.ShowModal();
    tick.Stop();
  }
  // Joining first makes `error` safe to read.
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace platform::wx
