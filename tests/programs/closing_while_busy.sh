#!/usr/bin/env bash
# The converter under openbox while a command runs under its busy dialog
# (Quillmarch Calcmeter, which measures for 40 s), two rounds: the main
# window asked to close by its close button, by Alt+F4, by the close request
# and by a click on 終了(Q), and the busy dialog by its close button, by Alt+F4
# and by the close request, all while the command runs. None of them ends the
# command or the program: the scores come, and the window is still there
# after their box; closed then by its close button, the program ends with 0
# and no sanitizer's report.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"

bin="$QM_BIN/converter/quillmarch-tern"
export QUILLMARCH_HOME="$work/home"
start_window_manager

for round in 1 2; do
  log="$work/converter.$round.log"
  "$bin" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window_of "$pid" "Quillmarch Tern") || { cat "$log" >&2; fail "round $round: no window"; }
  sleep 0.5
  # ﾊﾞｰｼﾞｮﾝ情報 > Quillmarch Calcmeter, and yes to its question.
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  keys F10 Right Right Down Down Down Return
  ask=$(new_window_of "$pid" "Quillmarch CPU Bench") || { cat "$log" >&2; fail "round $round: the benchmark asked nothing"; }
  close_dialog_by return "$ask" || fail "round $round: the benchmark's question did not close"
  busy=$(new_window_of "$pid" "Quillmarch Tern" "$win") || { cat "$log" >&2; fail "round $round: no busy dialog"; }
  sleep 0.5
  for try in "button $win" "alt_f4 $win" "request $win" "quit $win" "button $busy" "alt_f4 $busy" "request $busy"; do
    read -r way target <<<"$try"
    which="the main window"
    if [ "$target" = "$busy" ]; then which="the busy dialog"; fi
    if [ "$way" = quit ]; then click_bar_label "$win" 4 4; else close_by "$way" "$target"; fi
    sleep 1
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "round $round: $way on $which ended the program while its command ran"; }
    if named_window "Quillmarch CPU Bench" >/dev/null; then fail "round $round: the command ended before every way was tried"; fi
    shown "$busy" || fail "round $round: $way on $which took the busy dialog away while its command ran"
  done
  scores=
  # Up to a minute for the 40 s of measuring.
  for _ in 1 2 3; do
    scores=$(new_window_of "$pid" "Quillmarch CPU Bench") && break
  done
  [ -n "$scores" ] || { cat "$log" >&2; fail "round $round: no scores"; }
  close_dialog_by return "$scores" || fail "round $round: the scores' box did not close"
  sleep 1
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "round $round: the program ended after the command that was running when it was asked to close"; }
  shown "$win" || fail "round $round: the main window is gone after the command"
  close_by button "$win"
  wait_exit "$pid" 20 || fail "round $round: the program still runs after its window was closed"
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "round $round: the program ended with $status"; }
  no_sanitizer_report "$log" "round $round"
  echo "ok: round $round"
done
echo "ok: closing the main window or the busy dialog while a command runs leaves both, two rounds"
