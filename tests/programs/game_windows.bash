# Sourced by the window tests of the game runner, after x_windows.bash: the
# steps they share (what a failure keeps, waiting, what the game's log says it
# ran, whether the game is shown, keys to the game window).
vespra="$QM_BIN/runner/vespra"

# A failure keeps what the screen showed and what the game wrote.
test_name=$(basename "$0" .sh)
fail_seen() {
  import -window root "$art/$test_name.png" 2>/dev/null || true
  xdotool getwindowgeometry "${win:-}" >&2 2>/dev/null || true
  tr -d '\r' <"$game/game/data.vxr" >&2 2>/dev/null || true
  cat "$game.log" >&2 2>/dev/null || true
  fail "$* (screen: $art/$test_name.png)"
}

# Runs "$@" every 0.1 s until it succeeds, for up to 20 s.
wait_for() {
  for _ in $(seq 1 200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# The number of times the script ran a command line (e.g. "mouseclickwait : 0 "):
# the log file names each one (not while the log goes to its window).
ran() { grep -ac "^$1"$'\r'"\$" "$game/game/data.vxr" 2>/dev/null || true; }
ran_once() { [ "$(ran "$1")" -ge 1 ]; }
ran_twice() { [ "$(ran "$1")" -ge 2 ]; }
# The window shows the game's background (above its message window).
shows_game() {
  import -window "$win" -crop 1x1+400+100 -depth 8 txt:- 2>/dev/null | grep -q '(40,60,90)'
}
# Keys to the game window.
keys_to_game() {
  focus_window "$win" || fail_seen "the game window never took the input focus"
  xdotool key --clearmodifiers --delay 50 "$@"
}

