// Top-level windows that another X client destroys (XDestroyWindow, as
// `xdotool windowclose` does): no close request comes. GTK hears of it as a
// destroy event and would then destroy the widget under the toolkit's window;
// and the requests the program sent the window before it knew come back as X
// errors, on any of which GDK ends the program at once.
#pragma once

#include <wx/toplevel.h>

#include <functional>

namespace platform::wx {

// Calls `lost` (once, on the GUI thread) when `window` is destroyed from
// outside, instead of letting GTK destroy its widget: the owner ends it as
// after a close, by Destroy. `lost` is kept until the widget goes, and must
// not throw.
void on_destroyed_from_outside(wxTopLevelWindow* window, std::function<void()> lost);

// From now on an X error does not end the program at once (call it once,
// with the toolkit started): it is decided on at the loop's next turn. One of
// a request sent before a window was found destroyed from outside was on its
// way to that window, and is let be; any other that none of GDK's own error
// traps took ends the program, as GDK would have.
void hold_x_errors();
// Decides at once on the errors still waiting (when the loop has ended).
void settle_x_errors();

}  // namespace platform::wx
