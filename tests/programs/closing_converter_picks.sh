#!/usr/bin/env bash
# A command's dialogs in the converter under openbox, each closed by its
# frame's close button, by Alt+F4 and by Esc, two rounds: in regrips-wav, the
# file dialog and then the folder browser closed count as cancelled picks (the
# command ends with its box, which closes as OK, and nothing is written); a
# run to its end shows the completion box, which closes as OK, and leaves the
# whole file written. The program is then closed by its close button and ends
# with 0, with no sanitizer's report.
#
# A row is way-round.
# Rows, one test each: button-1 alt_f4-1 escape-1 button-2 alt_f4-2 escape-2
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"

bin="$QM_BIN/converter/quillmarch-tern"
export QUILLMARCH_HOME="$work/home" HOME="$work/user"
mkdir -p "$HOME" "$work/in"
head -c 70001 /dev/urandom >"$work/in/a.wrg"
"$bin" run 40228 --input "$work/in/a.wrg" --output "$work/expected" >/dev/null || fail "headless regrips-wav failed"

start_window_manager

# 抽出実行 > ゲームデータ > REQUEST RELEASE! > regrips-wav; its file dialog.
open_regrips() {
  focus_window "$win" || fail "$row: the main window never took the input focus"
  keys F10 Down Right Down Down Right Down Return
  pick=$(new_window_of "$pid" 抽出対象ファイルの指定) || { cat "$log" >&2; fail "$row: regrips-wav opened no file dialog"; }
}
# The command's box (caption "QuillmarchTern") closed $way; the program goes on.
close_command_box() {
  local box
  box=$(new_window_of "$pid" QuillmarchTern) || { cat "$log" >&2; fail "$row: $1 showed no box"; }
  named_window 展開後の保存先を指定 >/dev/null && fail "$row: $1 went on to the next pick"
  close_dialog_by "$way" "$box" || fail "$row: $way did not close the box after $1"
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "$row: the converter ended after $1"; }
}

rows=$(table_rows)
for r in $rows; do
  IFS=- read -r way round <<<"$r"
  row="$way, round $round"
  log="$work/converter.$way.$round.log"
  out="$work/out.$way.$round"
  "$bin" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window_of "$pid" "Quillmarch Tern") || { cat "$log" >&2; fail "$row: no window"; }
  sleep 0.5

  open_regrips
  close_dialog_by "$way" "$pick" || fail "$row: $way did not close the file dialog"
  close_command_box "the file dialog closed"

  open_regrips
  type_pick "$pick" "$work/in/a.wrg"
  folder=$(new_window_of "$pid" 展開後の保存先を指定) || { cat "$log" >&2; fail "$row: no folder browser"; }
  close_dialog_by "$way" "$folder" || fail "$row: $way did not close the folder browser"
  close_command_box "the folder browser closed"
  [ -z "$(find "$work" -name a.wav -not -path "$work/expected/*")" ] || fail "$row: a cancelled pick wrote $(find "$work" -name a.wav)"

  open_regrips
  type_pick "$pick" "$work/in/a.wrg"
  folder=$(new_window_of "$pid" 展開後の保存先を指定) || { cat "$log" >&2; fail "$row: no folder browser"; }
  type_pick "$folder" "$out/"
  done_box=$(new_window_of "$pid" "Quillmarch Tern" "$win") || { cat "$log" >&2; fail "$row: no completion box"; }
  close_dialog_by "$way" "$done_box" || fail "$row: $way did not close the completion box"
  [ "$(ls -A "$out")" = a.wav ] || fail "$row: the output folder holds: $(ls -A "$out")"
  cmp -s "$out/a.wav" "$work/expected/a.wav" || fail "$row: a.wav differs from the one written headless"
  rm -r "$out"

  close_by button "$win"
  wait_exit "$pid" 20 || fail "$row: the converter still runs after its window was closed"
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "$row: the converter ended with $status"; }
  no_sanitizer_report "$log" "$row"
  echo "ok: $row"
done
echo "ok: the converter's file dialog, folder browser and command boxes closed, rows: $rows"
