#!/usr/bin/env bash
# The runner's save folder in its real window, on a private X server: one
# missing two levels deep is made before the game's window opens, and the
# system file lands in it when the game ends; one under a file is refused at the
# start in a box over no game window, and once that is answered the runner
# ends with 1, having named the folder and the reason on standard error.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

vespra="$QM_BIN/runner/vespra"
"$QM_BIN/tests/window_game" "$work/g" || fail "the fixture writer failed"

"$vespra" --base_dir "$work/g/game" --save_dir "$work/new/deeper" >"$work/made.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_window_of "$pid" "ヴェスプラ" >/dev/null || { cat "$work/made.log" >&2; fail "no game window"; }
[ -d "$work/new/deeper" ] || fail "the game's window is open and the save folder was not made"
# The game ends itself at breakapp, ten seconds in.
wait_exit "$pid" 40 || fail "the game did not end at breakapp"
[ "$status" -eq 0 ] || { cat "$work/made.log" >&2; fail "with a missing save folder the runner ended with $status"; }
[ -s "$work/new/deeper/vespra.vxr" ] || fail "no vespra.vxr in the made save folder"
echo "ok: a missing save folder is made, and the system file written into it"

printf 'not a folder' >"$work/plain"
"$vespra" --base_dir "$work/g/game" --save_dir "$work/plain/sub" >"$work/refused.out" 2>"$work/refused.err" &
pid=$!
pids+=("$pid")
box=$(wait_window_of "$pid" "ヴェスプラ") || { cat "$work/refused.err" >&2; fail "no box for the save folder under a file"; }
# The game's window would be the default 800 x 600 screen; a box is far smaller.
eval "$(xdotool getwindowgeometry --shell "$box")"
[ "$WIDTH" -lt 800 ] && [ "$HEIGHT" -lt 600 ] || fail "the window shown is ${WIDTH}x$HEIGHT: the game's, not a box"
import -window root "$art/save_folder_refused.png"
answer_box_until_gone "$pid" "$box" || fail "Return did not close the refusal box"
wait_exit "$pid" 20 || fail "the runner did not end after its refusal box"
[ "$status" -eq 1 ] || { cat "$work/refused.err" >&2; fail "after the refusal box the runner ended with $status, not 1"; }
want="vespra: セーブのフォルダを作成できません: $work/plain/sub/（フォルダではないものがパスの途中にあります）"
grep -Fqx "$want" "$work/refused.err" && [ "$(grep -c '^vespra: ' "$work/refused.err")" = 1 ] ||
  fail "standard error: $(cat "$work/refused.err")"
[ "$(cat "$work/plain")" = 'not a folder' ] || fail "the file in the way changed"
echo "ok: a save folder under a file is refused in a box, status 1 (screenshot: $art/save_folder_refused.png)"
