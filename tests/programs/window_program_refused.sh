#!/usr/bin/env bash
# Each front starts the window program beside it only when that is a program
# of root's or of the front's owner that nobody else may write. Every other
# thing in its place is refused: one line naming the full path and the reason
# in words, status 1, and nothing is run. A front that cannot know its own
# folder (no /proc) says so.
set -euo pipefail
source "$(dirname "$0")/program_prologue.bash"
export QUILLMARCH_HOME="$work/home"

# The program that must not run: it leaves a mark.
marker_program() {
  printf '#!/bin/sh\ntouch "%s"\n' "$work/ran" >"$1"
  chmod "${2:-0755}" "$1"
}
nobody=$(id -u nobody 2>/dev/null || echo 65534)
me=$(id -u)

# Row: name, what to put at PROGRAM, the reason.
rows=(
  "group|marker_program \$p 0775|グループが書き換えられます（モード 0775）"
  "others|marker_program \$p 0757|他のユーザーが書き換えられます（モード 0757）"
  "everyone|marker_program \$p 0777|グループと他のユーザーが書き換えられます（モード 0777）"
  "not a program|printf 'no program\\n' >\$p; chmod 0755 \$p|実行できる形式のプログラムではありません"
  "link loop|ln -s \$(basename \$p) \$p|リンクが循環しています"
  "folder|mkdir \$p|フォルダです"
)
if [ "$me" = 0 ]; then
  rows+=(
    "another user's|marker_program \$p; chown $nobody \$p|所有者（ユーザー番号 $nobody）が root でもこのプログラムの所有者（ユーザー番号 0）でもありません"
    "another user's link|marker_program \$p.real; ln -s \$(basename \$p).real \$p; chown -h $nobody \$p|リンクの所有者（ユーザー番号 $nobody）が root でもこのプログラムの所有者（ユーザー番号 0）でもありません"
  )
else
  echo "another user's window program: skipped (only root can give a file away)"
fi

n=0
for front in "$qt" "$wp" "$QM_BIN/runner/vespra"; do
  name=$(basename "$front")
  for row in "${rows[@]}"; do
    IFS='|' read -r what make reason <<<"$row"
    n=$((n + 1))
    dir="$work/f$n"
    mkdir "$dir"
    cp "$front" "$dir/$name"
    p="$dir/$name-window"
    eval "$make"
    rm -f "$work/ran"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$dir/$name" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "$name, $what: exit $status: $(cat "$work/err")"
    expected="$name: ウィンドウのプログラムを起動できません: $p（$reason）"
    [ "$(cat "$work/err")" = "$expected" ] || fail "$name, $what: said \"$(cat "$work/err")\", not \"$expected\""
    [ ! -s "$work/out" ] || fail "$name, $what: printed $(cat "$work/out")"
    [ ! -e "$work/ran" ] || fail "$name, $what: the window program ran"
  done

  # The same front beside a window program it trusts starts it (with the
  # front's arguments), so the rows above were refused for their reason only.
  mkdir "$work/good-$name"
  cp "$front" "$work/good-$name/$name"
  marker_program "$work/good-$name/$name-window"
  rm -f "$work/ran"
  env -u DISPLAY -u WAYLAND_DISPLAY "$work/good-$name/$name" >"$work/out" 2>"$work/err" ||
    fail "$name beside a trusted window program: $(cat "$work/err")"
  [ -e "$work/ran" ] || fail "$name did not start a trusted window program"

  # A folder named with control characters is named escaped: the line never drives the terminal.
  odd="$work/odd"$'\e]0;x\a\n'"$name"
  mkdir "$odd"
  cp "$front" "$odd/$name"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$odd/$name" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "$name in an oddly named folder: exit $status: $(cat -v "$work/err")"
  expected="$name: ウィンドウのプログラムを起動できません: $work/odd\\x1b]0;x\\x07\\x0a$name/$name-window（見つかりません）"
  [ "$(cat "$work/err")" = "$expected" ] || fail "$name in an oddly named folder said \"$(cat -v "$work/err")\""
done

# Without /proc the front does not know its own folder, and says so. (A
# sanitized build's runtime reads its options from /proc too, so it cannot be
# told to keep quiet there: its own lines, "==PID==...", are left aside.)
if [ "$me" = 0 ] && unshare -m true 2>/dev/null; then
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY \
    unshare -m sh -c 'mount -t tmpfs none /proc && exec "$@"' sh "$qt" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "no /proc: exit $status: $(cat "$work/err")"
  said=$(grep -v '^==[0-9]*==' "$work/err" || true)
  expected="quillmarch-tern: ウィンドウのプログラムを起動できません: quillmarch-tern-window（このプログラムのあるフォルダが分かりません（/proc/self/exe を読めません））"
  [ "$said" = "$expected" ] || fail "no /proc: said \"$said\""
else
  echo "no /proc: skipped (no mount namespace here)"
fi
echo "ok: $n refusals"
