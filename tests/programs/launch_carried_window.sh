#!/usr/bin/env bash
# The program the converter really carries: `quillmarch-tern run 203` writes
# it as "wardpak.dll" into the private launch folder, where it stands alone,
# starts it, and the compressor's window ("MENU") opens from that file. Once
# the window is closed, the converter's run ends without "ProcessError" and
# the file is gone. The converter is the built one, or the one named as the
# argument (an installed one).
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

qt="${1:-$QM_BIN/converter/quillmarch-tern}"
close_window="$QM_BIN/tests/x_close_window"
export QUILLMARCH_HOME="$work/home"
launched="$work/home/system/launch/wardpak.dll"

"$qt" run 203 >"$work/out" 2>"$work/err" &
pid=$!
pids+=("$pid")
win=$(wait_window_of "$pid" MENU) || { cat "$work/out" "$work/err" >&2; fail "run 203 opened no window titled MENU"; }
# The window is that of the launched file, in a process of the converter's.
shown=$(xdotool getwindowpid "$win")
[ "$(readlink "/proc/$shown/exe")" = "$launched" ] || fail "the window is shown by $(readlink "/proc/$shown/exe")"
[ "$(ps -o ppid= -p "$shown" | tr -d ' ')" = "$pid" ] || fail "the window's process is not the converter's child"
[ "$(ls -A "$work/home/system/launch")" = wardpak.dll ] || fail "the launch folder holds: $(ls -A "$work/home/system/launch")"
[ "$(stat -c %a "$work/home/system/launch")" = 700 ] || fail "the launch folder is not private"
kill -0 "$pid" 2>/dev/null || fail "the converter did not wait for the program"

"$close_window" "$win" || fail "the compressor's window did not take the close request"
wait_exit "$pid" 30 || fail "the converter's run did not end once the window was closed"
[ -z "$(ls -A "$work/home/system/launch")" ] || fail "left in the launch folder: $(ls -A "$work/home/system/launch")"
grep -Fq '[QuillmarchTern] 対象ファイルに対して圧縮と暗号化を行ないます。' "$work/out" ||
  fail "no description box in: $(cat "$work/out")"
if grep -Fq ProcessError "$work/out"; then fail "ProcessError after the compressor ran: $(cat "$work/out" "$work/err")"; fi
echo "ok: run 203 opened the carried compressor's window, waited for it and deleted it"
