#!/usr/bin/env bash
# The boxes without an icon that the programs show on their own roads, on a
# private X server: a cancelled file pick in the converter (PNG → BMP) and in
# the compressor (圧縮（256bit）) each shows its box, and the program goes on
# and ends with 0; the runner without its start script shows "script error"
# over no window, closed by Return, by Esc or by its close box, and ends with 1
# after naming the script and the folder on standard error.
#
# Rows, one test each: converter wardpress runner
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"

close_window="$QM_BIN/tests/x_close_window"

# The converter: ファイル変換 > PNG ⇔ BMP > PNG → BMP, its file pick cancelled.
road_converter() {
  "$QM_BIN/converter/quillmarch-tern" >"$work/converter.log" 2>&1 &
  qt=$!
  pids+=("$qt")
  win=$(wait_window "Quillmarch Tern") || fail "no converter window"
  sleep 0.5
  focus_window "$win" || fail "the converter's window never took the input focus"
  keys F10 Right Down Down Right Return
  pick=$(wait_window "抽出対象ファイルの指定") || { cat "$work/converter.log" >&2; fail "PNG → BMP opened no file dialog"; }
  close_dialog_by escape "$pick" || fail "Esc did not cancel the converter's file dialog"
  box=$(wait_window_of "$qt" QuillmarchTern) || { cat "$work/converter.log" >&2; fail "the cancelled pick showed no box"; }
  import -window root "$art/cancelled_pick.png"
  close_dialog_by return "$box" || fail "Return did not close the cancelled pick's box"
  sleep 0.5
  kill -0 "$qt" 2>/dev/null || { cat "$work/converter.log" >&2; fail "the converter ended with the cancelled pick's box"; }
  named_window "Quillmarch Tern" >/dev/null || fail "the converter's window is gone"
  focus_window "$win" || fail "the converter's window never took the input focus again"
  keys F10 Left Return
  wait_exit "$qt" 20 || fail "終了 did not end the converter"
  [ "$status" -eq 0 ] || { cat "$work/converter.log" >&2; fail "the converter ended with $status"; }
  echo "ok: converter, cancelled file pick"
}

# The compressor: 圧縮（256bit） at the left end of its bar, its file pick cancelled.
road_wardpress() {
  "$QM_BIN/compressor/wardpress" >"$work/wardpress.log" 2>&1 &
  wp=$!
  pids+=("$wp")
  win=$(wait_window MENU) || fail "no wardpress window"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --sync $((X + 20)) $((Y + 12)) mousedown 1 sleep 0.05 mouseup 1
  pick=$(wait_window "対象ファイルの指定") || { cat "$work/wardpress.log" >&2; fail "圧縮（256bit） opened no file dialog"; }
  close_dialog_by escape "$pick" || fail "Esc did not cancel the compressor's file dialog"
  box=$(wait_window_of "$wp" err) || { cat "$work/wardpress.log" >&2; fail "the cancelled pick showed no box"; }
  close_dialog_by return "$box" || fail "Return did not close \"input file err!\""
  sleep 0.5
  kill -0 "$wp" 2>/dev/null || { cat "$work/wardpress.log" >&2; fail "wardpress ended with its box"; }
  "$close_window" "$win" || fail "the compressor's window does not take the close box"
  wait_exit "$wp" 20 || fail "the close box did not end wardpress"
  [ "$status" -eq 0 ] || { cat "$work/wardpress.log" >&2; fail "wardpress ended with $status"; }
  echo "ok: wardpress, cancelled file pick"
}

# The runner with no start script, its alert closed three ways.
road_runner() {
  mkdir -p "$work/empty" "$work/save"
  for closing in return escape request; do
    "$QM_BIN/runner/vespra" --base_dir "$work/empty" --save_dir "$work/save" >"$work/vespra.log" 2>"$work/vespra.err" &
    pid=$!
    pids+=("$pid")
    box=$(wait_window_of "$pid" ヴェスプラ) || { cat "$work/vespra.err" >&2; fail "no \"script error\" alert"; }
    close_dialog_by "$closing" "$box" || fail "$closing did not close the alert"
    wait_exit "$pid" 20 || fail "$closing did not close the alert"
    [ "$status" -eq 1 ] || { cat "$work/vespra.err" >&2; fail "after the alert closed by $closing the runner ended with $status, not 1"; }
    want="vespra: script error: the start script \"script.txt\" is not in the game data of \"$work/empty/\": it has no Lump.cpn, and neither of its folders unpack and unpack2 holds it"
    grep -Fqx "$want" "$work/vespra.err" || { cat "$work/vespra.err" >&2; fail "standard error does not name the script and the folder"; }
  done
  echo "ok: vespra, the \"script error\" alert closed by Return, Esc and its close box"
}

roads=$(table_rows)
for road in $roads; do "road_$road"; done
