# Sourced first by every window test: runs the test again on a private X
# server, gives it a work folder ($work) with a lock folder of its own (so no
# other start on this machine counts as the first), kills the programs it
# started ($pids) and removes the folder at exit.
set -euo pipefail
if [ -z "${QM_UNDER_XVFB:-}" ]; then
  # The server picks a free display itself and names it on a pipe: xvfb-run -a
  # lets window tests started together take the same number. -noreset: a bare
  # server otherwise resets each time its last client leaves, and a program
  # that connects while it does (a start just after the one before it was
  # ended) is turned away; a user's display always has other clients.
  xfifo=$(mktemp -u)
  mkfifo "$xfifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset -ac 3>"$xfifo" 2>/dev/null &
  xserver=$!
  xnum=""
  read -r -t 60 xnum <"$xfifo" || true
  rm -f "$xfifo"
  [ -n "$xnum" ] || { echo "FAIL: the X server did not start" >&2; kill "$xserver" 2>/dev/null; exit 1; }
  # Ready when a client can ask it its size.
  for _ in $(seq 1 100); do
    DISPLAY=":$xnum" XAUTHORITY=/dev/null xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
  xstatus=0
  env QM_UNDER_XVFB=1 DISPLAY=":$xnum" XAUTHORITY=/dev/null bash "$0" "$@" || xstatus=$?
  kill "$xserver" 2>/dev/null || true
  wait "$xserver" 2>/dev/null || true
  exit "$xstatus"
fi

art="$QM_BIN/test-artifacts"
mkdir -p "$art"
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A toolkit assertion ends the program that meets it at once (status 70) and
# is written here too, so it fails the test whatever the test looks at.
export QM_FATAL_TOOLKIT_ASSERTS="$work/toolkit-assertions"
pids=()
cleanup() {
  local status=$?
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  if [ -s "$QM_FATAL_TOOLKIT_ASSERTS" ]; then
    echo "FAIL: toolkit assertions:" >&2
    cat "$QM_FATAL_TOOLKIT_ASSERTS" >&2
    status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The rows of a long table that this run takes. Such a script names its rows
# on a line "# Rows, one test each: A B ...", and ctest runs each row as a
# test of its own with the row as the script's argument; without one, every
# row is run.
row_asked=${1:-}
table_rows() {
  local all
  all=$(sed -n 's/^# Rows, one test each: //p' "$0")
  [ -n "$all" ] || fail "$0 names no rows"
  if [ -z "$row_asked" ]; then
    echo "$all"
  elif [[ " $all " == *" $row_asked "* ]]; then
    echo "$row_asked"
  else
    fail "no row called $row_asked (the rows: $all)"
  fi
}

# True when window $1 is shown by process $2 and that process now runs the
# window program $3: the program a user starts hands its own process over.
shown_by_window_program() {
  [ "$(xdotool getwindowpid "$1" 2>/dev/null)" = "$2" ] && [ "$(basename "$(readlink "/proc/$2/exe")")" = "$3" ]
}

# The first visible window titled exactly $1. (xdotool's own name search
# misses titles that are not Latin-1, so compare the names it prints.)
named_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
# Waits up to 60 s for it: a sanitized program on a busy machine may take
# that long to show a window.
wait_window() {
  for _ in $(seq 1 600); do
    named_window "$1" && return 0
    sleep 0.1
  done
  return 1
}
# The same for a window of process $1 titled $2: false at once when the
# process has ended (as after a toolkit assertion).
wait_window_of() {
  for _ in $(seq 1 600); do
    named_window "$2" && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Presses Return on window $2 (a box, or a game at its click wait) until
# process $1 has ended, for up to 20 s: on a busy machine a key may come
# before the window takes keys.
answer_box_until_gone() {
  for _ in $(seq 1 40); do
    kill -0 "$1" 2>/dev/null || return 0
    timeout 2 xdotool windowfocus --sync "$2" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers Return 2>/dev/null || true
    sleep 0.5
  done
  return 1
}
# Gives window $1 the input focus, for up to 20 s; false when it never came.
# The window manager is asked to activate it, and the focus is also set
# directly: a manager never activates a window behind a modal dialog, so
# waiting for that activation would wait for what cannot happen.
focus_window() {
  local i
  for i in $(seq 1 100); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    case $((i % 10)) in
      1) xdotool windowactivate "$1" >/dev/null 2>&1 || true ;;
      6) xdotool windowfocus "$1" >/dev/null 2>&1 || true ;;
    esac
    sleep 0.2
  done
  return 1
}
# Waits up to 20 s for window $1 to be $2 (WIDTHxHEIGHT, or WIDTHxHEIGHT+X+Y);
# leaves its geometry in $WIDTH, $HEIGHT, $X and $Y either way.
wait_geometry() {
  local got
  for _ in $(seq 1 200); do
    eval "$(xdotool getwindowgeometry --shell "$1")"
    got="${WIDTH}x$HEIGHT"
    [[ "$2" == *+* ]] && got="$got+$X+$Y"
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to $2 seconds for process $1 to end; its exit status in $status.
# False (status empty) while it still runs.
wait_exit() {
  status=
  for _ in $(seq 1 $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      status=0
      wait "$1" || status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The x of the middle of label $3 of the $2 labels on window $1's menu bar:
# the columns that hold ink, cut into labels at the $2 - 1 widest gaps.
label_middle() {
  import -window "$1" "$work/bar.png"
  convert "$work/bar.png" -colorspace gray -negate -threshold 50% -scale "$(identify -format %w "$work/bar.png")x1!" txt:- |
    sed -n 's/^\([0-9]*\),0: (\([0-9]*\).*/\1 \2/p' |
    awk -v labels="$2" -v want="$3" '
      $2 > 0 { x[n++] = $1 }
      END {
        for (j = 1; j < labels; j++) {
          best = 0
          for (i = 1; i < n; i++)
            if (!cut[i] && (best == 0 || x[i] - x[i - 1] > x[best] - x[best - 1])) best = i
          cut[best] = 1
        }
        label = 1
        start = x[0]
        for (i = 1; i < n; i++) {
          if (!cut[i]) continue
          if (label == want) break
          label++
          start = x[i]
        }
        if (label == want && n > 0) print int((start + x[i - 1]) / 2)
      }'
}

# Starts a small window manager (openbox) on this server and waits until it
# manages windows; it is killed with the test's programs.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup installs it)"
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 100); do
    xdotool get_num_desktops >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  cat "$work/openbox.log" >&2
  fail "openbox did not start"
}

# The three ways a user closes window $1, as the window manager (openbox,
# started first) carries them out, and the request a session manager sends
# when there is no window manager.
#
# The frame's close button: openbox draws it last on the title bar, 10 pixels
# in from the frame's right edge, in the middle of the bar's height. Positions
# come from the server (xdotool's own adds the frame to them).
close_button_at() {
  local ax ay w top
  eval "$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *\(-*[0-9]*\)$/ax=\1/p;
    s/^ *Absolute upper-left Y: *\(-*[0-9]*\)$/ay=\1/p; s/^ *Width: *\([0-9]*\)$/w=\1/p')"
  top=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
  [ -n "$ax" ] && [ -n "$top" ] && [ "$top" -gt 0 ] || return 1
  echo "$((ax + w - 10)) $((ay - (top + 1) / 2))"
}
click_close_button() {
  local at x y X Y SCREEN WINDOW
  at=$(close_button_at "$1") || fail "window $1 has no frame to click (is the window manager running?)"
  read -r x y <<<"$at"
  # --sync waits for the pointer to move: a move to where it already is (the
  # same button closed in the run before) would wait for many seconds.
  eval "$(xdotool getmouselocation --shell 2>/dev/null)"
  [ "${X:-}" = "$x" ] && [ "${Y:-}" = "$y" ] || xdotool mousemove --sync "$x" "$y"
  xdotool sleep 0.1 click 1
}
press_alt_f4() {
  focus_window "$1" || fail "window $1 never took the input focus for Alt+F4"
  xdotool key --clearmodifiers alt+F4
}
request_close() {
  "$QM_BIN/tests/x_close_window" "$1" || fail "window $1 did not take the close request"
}

# Fails when log $1 holds a sanitizer's report ($2 names the run).
no_sanitizer_report() {
  if grep -Eq 'ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:' "$1"; then
    cat "$1" >&2
    fail "$2: a sanitizer reported an error"
  fi
}
