#!/usr/bin/env bash
# The runner's save folder in its real window, on a private X server: one
# missing two levels deep is made before the game's window opens, and the
# system file lands in it when the game ends. One under a file, one on a
# read-only mount and another user's (the runner started as nobody) are each
# refused at the start in a box over no game window, and once that is answered
# the runner ends with 1, having named the folder and the reason on standard
# error. A save folder removed while the game plays takes none of the files
# the end writes: each is told in its box, and the runner ends with 1.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing_game.bash"

"$QM_BIN/tests/window_game" "$work/g" || fail "the fixture writer failed"

"$vespra" --base_dir "$work/g/game" --save_dir "$work/new/deeper" >"$work/made.log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(wait_window_of "$pid" "ヴェスプラ") || { cat "$work/made.log" >&2; fail "no game window"; }
[ -d "$work/new/deeper" ] || fail "the game's window is open and the save folder was not made"
# Enter answers the game's click wait, and it ends itself at breakapp.
answer_box_until_gone "$pid" "$win" || fail "the game did not end at breakapp within 20 s of Enter"
wait_exit "$pid" 20 || fail "the game did not end at breakapp"
[ "$status" -eq 0 ] || { cat "$work/made.log" >&2; fail "with a missing save folder the runner ended with $status"; }
[ -s "$work/new/deeper/vespra.vxr" ] || fail "no vespra.vxr in the made save folder"
echo "ok: a missing save folder is made, and the system file written into it"

# Runs "$@" (a start of the runner on save folder $2) as case $1: a box over no
# game window, answered by Return, then status 1 and one line on standard error,
# $3. The box is kept as $art/save_folder_$1.png.
expect_refused() {
  local name=$1 folder=$2 want=$3 box
  shift 3
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  pids+=("$pid")
  box=$(wait_window_of "$pid" "ヴェスプラ") || { cat "$work/$name.err" >&2; fail "$name: no box for $folder"; }
  # The game's window would be the default 800 x 600 screen; a box is far smaller.
  eval "$(xdotool getwindowgeometry --shell "$box")"
  [ "$WIDTH" -lt 800 ] && [ "$HEIGHT" -lt 600 ] || fail "$name: the window shown is ${WIDTH}x$HEIGHT: the game's, not a box"
  import -window root "$art/save_folder_$name.png"
  answer_box_until_gone "$pid" "$box" || fail "$name: Return did not close the refusal box"
  wait_exit "$pid" 20 || fail "$name: the runner did not end after its refusal box"
  [ "$status" -eq 1 ] || { cat "$work/$name.err" >&2; fail "$name: after the refusal box the runner ended with $status, not 1"; }
  grep -Fqx "$want" "$work/$name.err" && [ "$(grep -c '^vespra: ' "$work/$name.err")" = 1 ] ||
    fail "$name: standard error: $(cat "$work/$name.err")"
  echo "ok: $name: refused in a box, status 1 (screenshot: $art/save_folder_$name.png)"
}

printf 'not a folder' >"$work/plain"
expect_refused refused "$work/plain/sub" \
  "vespra: セーブのフォルダを作成できません: $work/plain/sub/（フォルダではないものがパスの途中にあります）" \
  "$vespra" --base_dir "$work/g/game" --save_dir "$work/plain/sub"
[ "$(cat "$work/plain")" = 'not a folder' ] || fail "the file in the way changed"

# A read-only bind mount over the folder, in a mount namespace of the runner's own.
mkdir "$work/read-only"
if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
  expect_refused read_only "$work/read-only" \
    "vespra: セーブのフォルダに書き込めません: $work/read-only/（書き込みが許可されていません）" \
    unshare -m --propagation private sh -c \
    'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' \
    mount "$work/read-only" "$vespra" --base_dir "$work/g/game" --save_dir "$work/read-only"
  [ -z "$(ls -A "$work/read-only")" ] || fail "read_only: the folder holds $(ls -A "$work/read-only")"
else
  echo "skipped (read-only mount: only root may mount, in a mount namespace of its own)"
fi

# Root's folder, which nobody may read but not write; nobody reaches the game through the work folder.
mkdir -m 0755 "$work/roots"
chmod 0711 "$work"
nobody=65534
as_nobody() { (cd / && PATH=/usr/bin:/bin exec setpriv --reuid=$nobody --regid=$nobody --clear-groups -- "$@"); }
if [ "$(id -u)" != 0 ]; then
  echo "skipped (another user's folder: only root can start the runner as nobody)"
elif ! as_nobody test -x "$vespra" -a -r "$work/g/game/unpack/script.txt"; then
  echo "skipped (another user's folder: nobody cannot reach the built runner or the game)"
else
  mkdir -m 0700 "$work/run-nobody"
  chown "$nobody:$nobody" "$work/run-nobody"
  expect_refused theirs "$work/roots" \
    "vespra: セーブのフォルダに書き込めません: $work/roots/（書き込みが許可されていません）" \
    env XDG_RUNTIME_DIR="$work/run-nobody" HOME=/ setpriv --reuid=$nobody --regid=$nobody --clear-groups -- \
    "$vespra" --base_dir "$work/g/game" --save_dir "$work/roots"
  [ -z "$(ls -A "$work/roots")" ] || fail "theirs: the folder holds $(ls -A "$work/roots")"
fi

# The box: titled ヴェスプラ as the game window is, but not that window.
box_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    [ "$w" != "${win:-}" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "ヴェスプラ" ] && { echo "$w"; return 0; }
  done
  return 1
}

# Saved, the save folder removed, played on and closed: the end has the system
# file and the read flags to write, and neither can be.
start_game removed
save_slot_1
expect_saved removed
rm -rf "$game/save"
play_on removed
request_close "$win"
boxes=()
for _ in $(seq 1 80); do
  kill -0 "$pid" 2>/dev/null || break
  if box=$(box_window); then
    [[ " ${boxes[*]} " == *" $box "* ]] || boxes+=("$box")
    [ "${#boxes[@]}" -gt 1 ] || import -window root "$art/save_folder_removed.png"
    timeout 2 xdotool windowfocus --sync "$box" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers Return 2>/dev/null || true
  fi
  sleep 0.5
done
expect_end removed 1
[ "${#boxes[@]}" -eq 2 ] || fail_seen "removed: ${#boxes[@]} boxes shown at the end, not 2"
reason="（ファイルまたはフォルダが見つかりません）"
grep -Fqx "vespra: vespra.vxr に設定を保存できませんでした$reason" "$game.log" &&
  grep -Fqx "vespra: flag.vxr に既読の記録を保存できませんでした$reason" "$game.log" ||
  { cat "$game.log" >&2; fail "removed: standard error does not tell both files"; }
[ ! -e "$game/save" ] || fail "removed: the save folder is there again: $(ls -A "$game/save")"
echo "ok: a save folder removed while the game plays: both files told in their boxes, status 1 (screenshot: $art/save_folder_removed.png)"
