#!/usr/bin/env bash
# The converter's boxes of its own under openbox, each closed by its frame's
# close button, by Alt+F4 and by Esc, two rounds: a second start's box closes
# (as OK) and that start ends with 0, saying 2重起動は出来ません; the About box
# stays until its OK, and the main window under it stays too. The first start is then closed by its close button and
# ends with 0; no start leaves a sanitizer's report.
#
# Rows, one test each: button alt_f4 escape
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"

bin="$QM_BIN/converter/quillmarch-tern"
export QUILLMARCH_HOME="$work/home"
start_window_manager

"$bin" >"$work/first.log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(wait_window_of "$pid" "Quillmarch Tern") || { cat "$work/first.log" >&2; fail "no window"; }
sleep 0.5

ways=$(table_rows)
for round in 1 2; do
  for way in $ways; do
    row="$way, round $round"
    log="$work/second.$way.$round.log"
    "$bin" >"$log" 2>&1 &
    second=$!
    pids+=("$second")
    box=$(new_window_of "$second" QuillmarchTern) || { cat "$log" >&2; fail "$row: no box from the second start"; }
    close_dialog_by "$way" "$box" || fail "$row: $way did not close the second start's box"
    wait_exit "$second" 20 || fail "$row: the second start still runs after its box closed"
    [ "$status" -eq 0 ] || { cat "$log" >&2; fail "$row: the second start ended with $status"; }
    grep -qx '\[QuillmarchTern\] 2重起動は出来ません' "$log" || { cat "$log" >&2; fail "$row: the second start did not say 2重起動は出来ません"; }
    no_sanitizer_report "$log" "$row, the second start"

    # ﾊﾞｰｼﾞｮﾝ情報 > バージョン情報
    focus_window "$win" || fail "$row: the main window never took the input focus"
    keys F10 Right Right Down Return
    about=$(new_window_of "$pid" バージョン情報) || { cat "$work/first.log" >&2; fail "$row: the About box did not open"; }
    sleep 0.3
    close_by "$way" "$about"
    # The main window under it, while it is open. (Alt+F4 and Esc reach the
    # box, which has the focus: the close request stands in for them.)
    if [ "$way" = button ]; then close_by button "$win"; else close_by request "$win"; fi
    sleep 1
    shown "$about" || fail "$row: $way closed the About box"
    kill -0 "$pid" 2>/dev/null || { cat "$work/first.log" >&2; fail "$row: closing the main window under the About box ended the program"; }
    close_dialog_by return "$about" || fail "$row: OK did not close the About box"
    kill -0 "$pid" 2>/dev/null || { cat "$work/first.log" >&2; fail "$row: the first start ended"; }
    echo "ok: $row"
  done
done

close_by button "$win"
wait_exit "$pid" 20 || fail "the first start still runs after its window was closed"
[ "$status" -eq 0 ] || { cat "$work/first.log" >&2; fail "the first start ended with $status"; }
no_sanitizer_report "$work/first.log" "the first start"
echo "ok: a second start's box and the About box closed by $ways, two rounds"
