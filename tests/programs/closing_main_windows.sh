#!/usr/bin/env bash
# The converter's and the compressor's main windows closed every way a user
# closes them, two rounds each: without a window manager by the close request
# a session manager sends; under openbox by a real click on the frame's close
# button, by Alt+F4 and, for the converter, by a click on 終了(Q) on its menu
# bar. The converter's splash asked to close (Alt+F4, the close request)
# stays its time and the main window follows it. Each start ends with status
# 0, with no sanitizer's report, its lock free again and nothing left in its
# temporary folder.
#
# A row is manager-program-way ("splash-" first in a way: the splash is asked
# to close that way, then the main window is closed by the close request or
# its button).
# Rows, one test each: none-converter-request none-wardpress-request none-converter-splash-request openbox-converter-button openbox-converter-alt_f4 openbox-converter-quit openbox-wardpress-button openbox-wardpress-alt_f4 openbox-converter-splash-alt_f4 openbox-converter-splash-request
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"

export QUILLMARCH_HOME="$work/home"
lock="$XDG_RUNTIME_DIR/Quillmarch_Tern.lock"

close_row() {
  local manager=$1 program=$2 way=$3 round=$4 bin title log pid win splash closing
  row="$program, $way, $manager, round $round"
  case $program in
    converter) bin="$QM_BIN/converter/quillmarch-tern" title="Quillmarch Tern" ;;
    wardpress) bin="$QM_BIN/compressor/wardpress" title=MENU ;;
  esac
  log="$work/$program.$way.$round.log"
  "$bin" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  if [[ $way == splash-* ]]; then
    # The splash is the process's first window; the main one waits behind it.
    splash=
    for _ in $(seq 1 600); do
      splash=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) || true
      [ -n "$splash" ] && break
      sleep 0.1
    done
    [ -n "$splash" ] || { cat "$log" >&2; fail "$row: no splash"; }
    [ -z "$(xdotool getwindowname "$splash")" ] || fail "$row: the first window is \"$(xdotool getwindowname "$splash")\", not the splash"
    sleep 0.3
    close_by "${way#splash-}" "$splash"
    sleep 0.5
    shown "$splash" || fail "$row: the splash went at once"
    win=$(wait_window_of "$pid" "$title") || { cat "$log" >&2; fail "$row: no main window after the splash was asked to close"; }
    closing=request
    if [ "$manager" = openbox ]; then closing=button; fi
  else
    win=$(wait_window_of "$pid" "$title") || { cat "$log" >&2; fail "$row: no window titled $title"; }
    closing=$way
  fi
  # Settled in its corner, as a user finds it.
  sleep 0.5
  if [ "$closing" = quit ]; then
    click_bar_label "$win" 4 4
  else
    close_by "$closing" "$win"
  fi
  wait_exit "$pid" 20 || { cat "$log" >&2; fail "$row: the program still runs 20 s after its window was closed"; }
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "$row: the program ended with status $status, not 0"; }
  no_sanitizer_report "$log" "$row"
  [ -z "$(ls -A "$QUILLMARCH_HOME/temp" 2>/dev/null)" ] || fail "$row: left in the temporary folder: $(ls -A "$QUILLMARCH_HOME/temp")"
  if [ "$program" = converter ]; then
    flock -n "$lock" true || fail "$row: the lock is still held"
  fi
  echo "ok: $row"
}

rows=$(table_rows)
managed=
for r in $rows; do
  IFS=- read -r manager program way <<<"$r"
  if [ "$manager" = openbox ] && [ -z "$managed" ]; then
    start_window_manager
    managed=1
  fi
  for round in 1 2; do close_row "$manager" "$program" "$way" "$round"; done
done
echo "ok: the main windows closed every way asked, two rounds"
