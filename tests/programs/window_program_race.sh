#!/usr/bin/env bash
# A front copied into a folder everyone may write (sticky, as /tmp is), while
# another user plants a link named like its window program (or like what that
# program's own link leads to) and removes it again, over and over: the front
# starts only what it checked, so the planted link's target (here /usr/bin/id,
# a program of root's) never runs as the front's user. Each start either
# starts the trusted window program or refuses with the reason in words. One
# planter, and four planting at once.
set -euo pipefail
source "$(dirname "$0")/program_prologue.bash"
export QUILLMARCH_HOME="$work/home"
unset DISPLAY WAYLAND_DISPLAY
# Many starts: a sanitized build's leak check at each exit would be most of their time.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
starts=${QM_RACE_STARTS:-40}

source "$(dirname "$0")/plant_as_nobody.bash"

# Plants TARGET at NAME and removes it, in N threads, until killed; READY is
# made once a link has stood there.
planter='
import os, sys, threading
target, name, n, ready = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
said = False
def plant():
    global said
    while True:
        try:
            os.symlink(target, name)
            if not said:
                said = True
                open(ready, "w").close()
        except OSError:
            pass
        try:
            os.unlink(name)
        except OSError:
            pass
for _ in range(n - 1):
    threading.Thread(target=plant, daemon=True).start()
plant()
'

# Row: layout | the name the links are planted at | starts each round | the
# reasons a start may give ("trusted": the trusted program ran) | the reason
# that shows a start met the planted link. Where the trusted program stands,
# no link can be planted: those starts are fewer. A front that looks at the
# name and then opens it again starts the planted program in about half of
# the starts behind root's link and in one of ten or twenty alone: enough
# starts that such a front fails here.
owner_words="リンクの所有者（ユーザー番号 $nobody）が root でもこのプログラムの所有者（ユーザー番号 0）でもありません"
rows=(
  "beside its window program|W|$((starts / 6))|trusted|"
  "alone|W|$starts|見つかりません;$owner_words|$owner_words"
  "beside a link of root's to a missing file|W.real|$((starts / 2))|見つかりません;普通のファイルではありません|普通のファイルではありません"
)

rounds=0
total=0
for front in "$qt" "$wp" "$QM_BIN/runner/vespra"; do
  name=$(basename "$front")
  for row in "${rows[@]}"; do
    IFS='|' read -r layout at count allowed met <<<"$row"
    dir="$shared/$name.$rounds"
    mkdir "$dir"
    chmod 1777 "$dir"
    cp "$front" "$dir/$name"
    w="$dir/$name-window"
    case "$layout" in
      beside\ its*) printf '#!/bin/sh\necho trusted\n' >"$w" && chmod 0755 "$w" ;;
      beside\ a\ link*) ln -s "$name-window.real" "$w" ;;
    esac
    planted="$dir/$name-window${at#W}"
    prefix="$name: ウィンドウのプログラムを起動できません: $w（"
    for threads in 1 4; do
      what="$name, $layout, $threads planting"
      rounds=$((rounds + 1))
      rm -f "$dir/planted"
      (cd / && PATH=/usr/bin:/bin exec setpriv --reuid=$nobody --regid=$nobody --clear-groups -- python3 -c "$planter" /usr/bin/id "$planted" "$threads" "$dir/planted") &
      nobody_pids+=("$!")
      # Under way once the other user's first link has stood (where one can).
      if [ "$allowed" != trusted ]; then
        for _ in $(seq 1 300); do [ -e "$dir/planted" ] && break || sleep 0.1; done
        [ -e "$dir/planted" ] || fail "$what: the planter never planted its link"
      fi

      # Read with builtins: a busy machine makes every extra process count.
      declare -A seen=()
      for ((i = 0; i < count; i++)); do
        status=0
        "$dir/$name" >"$work/out" 2>"$work/err" || status=$?
        out="" said=""
        IFS= read -r -d '' out <"$work/out" || true
        IFS= read -r -d '' said <"$work/err" || true
        [[ "$out" != *uid=* ]] || fail "$what: the planted link's program ran: $out"
        if [ "$allowed" = trusted ]; then
          [ "$status" = 0 ] && [ "$out" = $'trusted\n' ] && [ -z "$said" ] ||
            fail "$what: exit $status, printed \"$out\", said \"$said\""
          seen[trusted]=1
          continue
        fi
        [ "$status" = 1 ] && [ -z "$out" ] || fail "$what: exit $status, printed \"$out\""
        reason=${said#"$prefix"}
        reason=${reason%$'）\n'}
        [ "$said" = "$prefix$reason"$'）\n' ] && [[ ";$allowed;" == *";$reason;"* ]] || fail "$what: said \"$said\""
        seen[$reason]=1
      done
      total=$((total + count))
      kill "${nobody_pids[-1]}" 2>/dev/null || fail "$what: the planter ended early"
      wait "${nobody_pids[-1]}" 2>/dev/null || true
      unset 'nobody_pids[-1]'
      # A link the planter left behind is not the next round's.
      if [ -L "$planted" ] && [ "$(stat -c %u "$planted")" = "$nobody" ]; then rm -f "$planted"; fi
      # Only a start that met the planted link shows that the race was run.
      [ -z "$met" ] || [ -n "${seen[$met]:-}" ] || fail "$what: no start of $count met the planted link"
      echo "$what: $count starts: ${!seen[*]}"
      unset seen
    done
  done
done
echo "ok: $total starts in $rounds rounds, the planted program never ran"
