# Sourced by the closing tests after x_windows.bash: a window closed the way
# a row names, and the steps those tests share (keys, a click on a menu bar
# label, a path typed into a file dialog, the next window a program opens).

# The file dialogs keep what they remember in memory, not in a dconf of the
# test's user (there is no session bus to reach one).
export GSETTINGS_BACKEND=memory

# One key at a time: the menus need a moment to open.
keys() {
  for k in "$@"; do
    xdotool key --clearmodifiers "$k"
    sleep 0.3
  done
}

# True while window $1 is shown. (grep reads the whole list: one that quit at
# the first match would fail the pipe.)
shown() { xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -x "$1" >/dev/null; }

# Closes window $2 the way $1 names: button (a click on the frame's close
# button), alt_f4, request (WM_DELETE_WINDOW), escape, or return (the
# dialog's default button).
close_by() {
  case $1 in
    button)
      pointer_aside
      click_close_button "$2"
      ;;
    alt_f4) press_alt_f4 "$2" ;;
    request) request_close "$2" ;;
    escape | return)
      focus_window "$2" || fail "window $2 never took the input focus for ${1^}"
      xdotool key --clearmodifiers "${1^}"
      ;;
    *) fail "no way of closing called $1" ;;
  esac
}

# Closes dialog $2 the way $1 names and waits up to 30 s for it to go; once
# more after 3 s while it is still shown and nothing else has opened (a key
# may come before a new window takes keys). False when it stays.
close_dialog_by() {
  local before
  before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort)
  sleep 0.3
  close_by "$1" "$2"
  for i in $(seq 1 300); do
    shown "$2" || return 0
    if [ "$i" = 30 ] && [ "$(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort)" = "$before" ]; then
      close_by "$1" "$2"
    fi
    sleep 0.1
  done
  return 1
}

# A window of process $1 titled $2 other than window $3 (none when empty):
# waits up to 60 s; false at once when the process has ended.
new_window_of() {
  local w
  for _ in $(seq 1 600); do
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
      if [ "$w" != "${3:-}" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ]; then
        echo "$w"
        return 0
      fi
    done
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A move that waits for the pointer to move waits long when it is there
# already, as after a second click at one place: first somewhere else.
pointer_aside() { xdotool mousemove 0 0; }

# A click of 0.1 s on the middle of label $3 of the $2 labels on window $1's
# menu bar (the bar takes a quicker release as the end of a drag).
click_bar_label() {
  local x
  x=$(label_middle "$1" "$2" "$3")
  [ -n "$x" ] || fail "no label $3 of $2 on the menu bar of window $1"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  pointer_aside
  xdotool mousemove --window "$1" --sync "$x" $((HEIGHT / 2)) mousedown 1 sleep 0.1 mouseup 1
}

# Picks path $2 in file or folder dialog $1 as a user types one: Ctrl+L, the
# path, Return.
type_pick() {
  sleep 0.5
  focus_window "$1" || fail "the dialog $1 never took the input focus for the path"
  keys ctrl+l
  xdotool type --delay 10 "$2"
  keys Return
}
