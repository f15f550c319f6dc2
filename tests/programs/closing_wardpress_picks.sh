#!/usr/bin/env bash
# The compressor's dialogs under openbox, each closed by its frame's close
# button, by Alt+F4 and by Esc, two rounds: in 圧縮（256bit）, the main window
# asked to close while the file dialog is open stays; the file dialog
# and then the folder browser closed count as cancelled picks (the command
# ends with its "err" box, which closes as OK, and nothing is written); a run
# to its end shows the completion box, which closes as OK, and leaves a whole
# container that expands to the file. The program is then closed by its close
# button and ends with 0, with no sanitizer's report.
#
# A row is way-round.
# Rows, one test each: button-1 alt_f4-1 escape-1 button-2 alt_f4-2 escape-2
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"

bin="$QM_BIN/compressor/wardpress"
export QUILLMARCH_HOME="$work/home" HOME="$work/user"
mkdir -p "$HOME" "$work/in" "$work/cert"
head -c 70001 /dev/urandom >"$work/in/a.dat"
"$QM_BIN/converter/quillmarch-tern" run 216 --output "$work/cert" >/dev/null || fail "no certificate"
cert="$work/cert/qmp_gencert.crt"

start_window_manager

# 圧縮（256bit）, the first label on the bar; its file dialog.
open_compress() {
  click_bar_label "$win" 2 1
  pick=$(new_window_of "$pid" 対象ファイルの指定) || { cat "$log" >&2; fail "$row: 圧縮（256bit） opened no file dialog"; }
}
# The command's "err" box closed $way; the program goes on.
close_err_box() {
  local box
  box=$(new_window_of "$pid" err) || { cat "$log" >&2; fail "$row: $1 showed no box"; }
  close_dialog_by "$way" "$box" || fail "$row: $way did not close the box after $1"
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "$row: wardpress ended after $1"; }
}

rows=$(table_rows)
for r in $rows; do
  IFS=- read -r way round <<<"$r"
  row="$way, round $round"
  log="$work/wardpress.$way.$round.log"
  out="$work/out.$way.$round"
  mkdir "$out" "$work/back.$way.$round"
  "$bin" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window_of "$pid" MENU) || { cat "$log" >&2; fail "$row: no window"; }
  sleep 0.5

  open_compress
  # The main window under the open dialog, asked to close, stays. (The
  # dialog covers its close button and has the keys: only the close request
  # reaches it.)
  close_by request "$win"
  sleep 1
  shown "$pick" && shown "$win" || fail "$row: the close request to the main window took a window away while the file dialog was open"
  close_dialog_by "$way" "$pick" || fail "$row: $way did not close the file dialog"
  close_err_box "the file dialog closed"

  open_compress
  type_pick "$pick" "$work/in/a.dat"
  folder=$(new_window_of "$pid" 出力先の指定) || { cat "$log" >&2; fail "$row: no folder browser"; }
  close_dialog_by "$way" "$folder" || fail "$row: $way did not close the folder browser"
  close_err_box "the folder browser closed"
  [ -z "$(find "$work" -name a.bnd)" ] || fail "$row: a cancelled pick wrote $(find "$work" -name a.bnd)"

  open_compress
  type_pick "$pick" "$work/in/a.dat"
  folder=$(new_window_of "$pid" 出力先の指定) || { cat "$log" >&2; fail "$row: no folder browser"; }
  type_pick "$folder" "$out/"
  pick=$(new_window_of "$pid" 対象ファイルの指定) || { cat "$log" >&2; fail "$row: no certificate pick"; }
  type_pick "$pick" "$cert"
  done_box=$(new_window_of "$pid" Wardpress256) || { cat "$log" >&2; fail "$row: no completion box"; }
  close_dialog_by "$way" "$done_box" || fail "$row: $way did not close the completion box"
  [ "$(ls -A "$out")" = a.bnd ] || fail "$row: the output folder holds: $(ls -A "$out")"
  "$bin" run 40002 --input "$out/a.bnd" --output "$work/back.$way.$round" --certificate "$cert" >"$work/expand.log" 2>&1 ||
    { cat "$work/expand.log" >&2; fail "$row: a.bnd does not expand"; }
  cmp -s "$work/back.$way.$round/a.out" "$work/in/a.dat" || fail "$row: a.bnd does not expand to the file"
  find "$work" -name a.bnd -delete

  close_by button "$win"
  wait_exit "$pid" 20 || fail "$row: wardpress still runs after its window was closed"
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "$row: wardpress ended with $status"; }
  no_sanitizer_report "$log" "$row"
  echo "ok: $row"
done
echo "ok: the compressor's file dialog, folder browser and boxes closed, rows: $rows"
