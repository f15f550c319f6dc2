#!/usr/bin/env bash
# The real window on a private X server: the process started becomes
# quillmarch-tern-window, whose window appears at the top right with its
# menu, a second start is refused while the first runs, and a start after the
# first was killed outright works.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

bin="$QM_BIN/converter/quillmarch-tern"

"$bin" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
win=$(wait_window "Quillmarch Tern") || fail "no window titled \"Quillmarch Tern\""
shown_by_window_program "$win" "$first" quillmarch-tern-window || fail "the window is not quillmarch-tern-window's in the process started"
sleep 0.3
import -window root "$art/window.png"
[ -s "$art/window.png" ] || fail "no screenshot"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" -eq 300 ] || fail "window is $WIDTH wide, not 300"
[ "$X" -eq $((1280 - 300)) ] && [ "$Y" -eq 0 ] || fail "window at $X,$Y, not at the top right"
[ "$HEIGHT" -le 60 ] || fail "window is $HEIGHT tall: more than caption and menu"

# The second start: its box, answered with Return, then exit 0; the first runs on.
"$bin" >"$work/second.log" 2>&1 &
second=$!
pids+=("$second")
box=$(wait_window QuillmarchTern) || fail "no box from the second start"
answer_box_until_gone "$second" "$box" || fail "Return did not close the second start's box"
status=0
wait "$second" || status=$?
grep -qx '\[QuillmarchTern\] 2重起動は出来ません' "$work/second.log" || { cat "$work/second.log" >&2; fail "second start did not say 2重起動は出来ません"; }
[ "$status" -eq 0 ] || { cat "$work/second.log" >&2; fail "second start exited $status"; }
kill -0 "$first" 2>/dev/null || fail "the first instance is gone"
named_window "Quillmarch Tern" >/dev/null || fail "the first window is gone"

# A lock file that does not open: an error box naming it and why, status 1.
# Row: what | the start's environment | the lock file | the reason
mkdir -p -m 700 "$work/broken/Quillmarch_Tern.lock"
: >"$work/afile"
while IFS='|' read -r what environment lock reason; do
  # shellcheck disable=SC2086
  env $environment "$bin" </dev/null >"$work/broken.log" 2>&1 &
  broken=$!
  pids+=("$broken")
  box=$(wait_window QuillmarchTern) || fail "$what: no box from a start whose lock file does not open"
  answer_box_until_gone "$broken" "$box" || fail "$what: Return did not close the lock file's box"
  status=0
  wait "$broken" || status=$?
  grep -Fqx "[QuillmarchTern] ロックファイルを開けません（$reason）\n$lock" "$work/broken.log" ||
    { cat "$work/broken.log" >&2; fail "$what: no box naming the lock file and why"; }
  [ "$status" -eq 1 ] || { cat "$work/broken.log" >&2; fail "$what: a start whose lock file does not open exited $status"; }
done <<ROWS
a folder in its place|XDG_RUNTIME_DIR=$work/broken|$work/broken/Quillmarch_Tern.lock|フォルダです
a data folder under a file|-u XDG_RUNTIME_DIR QUILLMARCH_HOME=$work/afile/home|$work/afile/home/Quillmarch_Tern.lock|フォルダではないものがパスの途中にあります
ROWS

# kill -9 leaves no lock behind: the next start gets its window.
kill -9 "$first"
wait "$first" 2>/dev/null || true
"$bin" >"$work/third.log" 2>&1 &
third=$!
pids+=("$third")
wait_window "Quillmarch Tern" >/dev/null || { cat "$work/third.log" >&2; fail "no window after the first was killed"; }
grep -q '2重起動' "$work/third.log" && fail "third start was refused"
kill "$third"
wait "$third" 2>/dev/null || true
echo "ok: window, single instance, lock files that do not open, restart after kill -9 (screenshot: $art/window.png)"
