#!/usr/bin/env bash
# The converter under openbox while a command runs under its busy dialog
# (CD-DA抽出 on the scripted drive, whose reads wait while a file of the
# test's stands, so the command runs for as long as the test needs), two
# rounds: the main window asked to close by its close button, by Alt+F4, by
# the close request and by a click on 終了(Q), and the busy dialog by its close
# button, by Alt+F4 and by the close request, all while the command runs.
# None of them ends the command or the program: once the drive answers, the
# tracks are written whole, the completion box comes, and the window is still
# there after it; closed then by its close button, the program ends with 0
# and no sanitizer's report.
#
# Rows, one test each: 1 2
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"

bin="$QM_BIN/converter/quillmarch-tern"
export QUILLMARCH_HOME="$work/home" HOME="$work/user"
mkdir -p "$HOME"
"$QM_BIN/tests/cd_samples" "$work/cd" >/dev/null || fail "the disc writer failed"
held="$work/drive held"
{
  cat "$work/cd/disc.txt"
  echo "hold $held"
} >"$work/held-disc.txt"
export QUILLMARCH_FAKE_CD="$work/held-disc.txt"
start_window_manager

rounds=$(table_rows)
for round in $rounds; do
  log="$work/converter.$round.log"
  out="$work/out.$round"
  mkdir "$out"
  : >"$held"
  "$bin" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window_of "$pid" "Quillmarch Tern") || { cat "$log" >&2; fail "round $round: no window"; }
  sleep 0.5
  # 抽出実行 > CD-DA抽出: the box naming the drives, the notice, the drive
  # pick, the folder pick, and No (the close button) to Ogg Vorbis.
  focus_window "$win" || fail "round $round: the main window never took the input focus"
  keys F10 Down Down Return
  box=$(new_window_of "$pid" "Quillmarch Tern" "$win") || { cat "$log" >&2; fail "round $round: no box naming the drives"; }
  close_dialog_by return "$box" || fail "round $round: the box naming the drives did not close"
  box=$(new_window_of "$pid" QuillmarchTern) || { cat "$log" >&2; fail "round $round: no notice"; }
  close_dialog_by return "$box" || fail "round $round: the notice did not close"
  drives=$(new_window_of "$pid" ターゲットドライブを選択) || { cat "$log" >&2; fail "round $round: no drive pick"; }
  close_dialog_by return "$drives" || fail "round $round: the drive pick did not close"
  folder=$(new_window_of "$pid" 保存先の指定) || { cat "$log" >&2; fail "round $round: no folder browser"; }
  type_pick "$folder" "$out/"
  ask=$(new_window_of "$pid" "Quillmarch Tern" "$win") || { cat "$log" >&2; fail "round $round: no Ogg Vorbis question"; }
  close_dialog_by button "$ask" || fail "round $round: the Ogg Vorbis question did not close"
  busy=$(new_window_of "$pid" "Quillmarch Tern" "$win") || { cat "$log" >&2; fail "round $round: no busy dialog"; }
  sleep 0.5
  for try in "button $win" "alt_f4 $win" "request $win" "quit $win" "button $busy" "alt_f4 $busy" "request $busy"; do
    read -r way target <<<"$try"
    which="the main window"
    if [ "$target" = "$busy" ]; then which="the busy dialog"; fi
    if [ "$way" = quit ]; then click_bar_label "$win" 4 4; else close_by "$way" "$target"; fi
    sleep 1
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "round $round: $way on $which ended the program while its command ran"; }
    shown "$busy" || fail "round $round: $way on $which took the busy dialog away while its command ran"
  done

  # The drive answers: the command runs to its end.
  rm "$held"
  for _ in $(seq 1 600); do
    shown "$busy" || break
    sleep 0.1
  done
  ! shown "$busy" || fail "round $round: the busy dialog stayed a minute after the drive answered"
  done_box=$(new_window_of "$pid" "Quillmarch Tern" "$win") || { cat "$log" >&2; fail "round $round: no completion box"; }
  close_dialog_by return "$done_box" || fail "round $round: the completion box did not close"
  [ "$(ls "$out" | tr '\n' ' ')" = "Track02.wav Track03.wav Track04.wav " ] || fail "round $round: the output folder holds: $(ls -A "$out")"
  for t in 02 03 04; do
    cmp -s "$out/Track$t.wav" "$work/cd/expected/Track$t.wav" || fail "round $round: Track$t.wav differs from the disc's track"
  done
  sleep 1
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "round $round: the program ended after the command that was running when it was asked to close"; }
  shown "$win" || fail "round $round: the main window is gone after the command"
  close_by button "$win"
  wait_exit "$pid" 20 || fail "round $round: the program still runs after its window was closed"
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "round $round: the program ended with $status"; }
  no_sanitizer_report "$log" "round $round"
  echo "ok: round $round"
done
echo "ok: closing the main window or the busy dialog while a command runs leaves both, round $rounds"
