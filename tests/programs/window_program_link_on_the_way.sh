#!/usr/bin/env bash
# Root's link to a front's window program, in a folder everyone may write
# (sticky, as /tmp is), leads to it through a folder there; another user
# (nobody) has made a link in that folder's place, to a folder of other
# programs of root's. The front follows no link on the way: each front, with
# the target written relative and absolute, refuses with the reason in words
# and status 1, and what the planted link leads to never runs (a program of
# root's that leaves a mark, and /usr/bin/id). The same targets through a real
# folder start the program, so the refusals are for the link alone.
set -euo pipefail
source "$(dirname "$0")/program_prologue.bash"
export QUILLMARCH_HOME="$work/home"
unset DISPLAY WAYLAND_DISPLAY
source "$(dirname "$0")/plant_as_nobody.bash"

mark="$work/ran"
marker_program() {
  printf '#!/bin/sh\ntouch "%s"\n' "$mark" >"$1"
  chmod 0755 "$1"
}
others="$work/others"
mkdir "$others"
marker_program "$others/mark"

# Row: what the planted link leads to | the program's name there.
rows=("$others|mark" "/usr/bin|id")
n=0
for front in "$qt" "$wp" "$QM_BIN/runner/vespra"; do
  name=$(basename "$front")
  for form in relative absolute; do
    for row in "${rows[@]}"; do
      IFS='|' read -r to program <<<"$row"
      n=$((n + 1))
      what="$name, $form target, a planted link to $to"
      dir="$shared/$n"
      mkdir "$dir"
      chmod 1777 "$dir"
      cp "$front" "$dir/$name"
      real=$(realpath "$dir")
      target="d/$program"
      [ "$form" = relative ] || target="$real/$target"
      ln -s "$target" "$dir/$name-window"
      as_nobody ln -s "$to" "$dir/d"
      [ "$(stat -c %u "$dir/d")" = "$nobody" ] || fail "$what: the link is not nobody's"
      rm -f "$mark"
      status=0
      "$dir/$name" >"$work/out" 2>"$work/err" || status=$?
      [ ! -e "$mark" ] || fail "$what: the program the planted link leads to ran"
      ! grep -q 'uid=' "$work/out" || fail "$what: /usr/bin/id ran: $(cat "$work/out")"
      [ "$status" = 1 ] || fail "$what: exit $status: $(cat "$work/err")"
      expected="$name: ウィンドウのプログラムを起動できません: $real/$name-window（普通のファイルではありません）"
      [ "$(cat "$work/err")" = "$expected" ] || fail "$what: said \"$(cat "$work/err")\", not \"$expected\""
      [ ! -s "$work/out" ] || fail "$what: printed $(cat "$work/out")"
    done

    # The folder of root's that the link took the place of.
    n=$((n + 1))
    what="$name, $form target through a real folder"
    dir="$shared/$n"
    mkdir -p "$dir/d"
    chmod 1777 "$dir"
    cp "$front" "$dir/$name"
    real=$(realpath "$dir")
    marker_program "$dir/d/$name-window.real"
    target="d/$name-window.real"
    [ "$form" = relative ] || target="$real/$target"
    ln -s "$target" "$dir/$name-window"
    rm -f "$mark"
    "$dir/$name" >"$work/out" 2>"$work/err" || fail "$what: $(cat "$work/err")"
    [ -e "$mark" ] || fail "$what: the window program did not start"
  done
done
echo "ok: $n starts, no program behind a planted link ran"
