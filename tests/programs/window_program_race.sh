#!/usr/bin/env bash
# A front copied into a folder everyone may write (sticky, as /tmp is), while
# another user plants a link named like its window program (or like what that
# program's own link leads to) and removes it again, over and over: the front
# starts only what it checked, so the planted link's target (here /usr/bin/id,
# a program of root's) never runs as the front's user. So too where root's
# link leads through a folder that the other user keeps swapping with a link
# to /usr/bin. Each start either starts the trusted window program or refuses
# with the reason in words. One planter, and four planting at once.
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

# Makes NAME a folder of its own holding a program named like TARGET that says
# it ran, and beside it NAME.other, a link to TARGET's folder, and swaps the
# two, in N threads, until killed; READY is made once the link has stood at NAME.
swapper='
import ctypes, os, sys, threading
target, name, n, ready = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
folder, prog = os.path.split(target)
other = name + ".other"
os.mkdir(name)
with open(os.path.join(name, prog), "w") as f:
    f.write("#!/bin/sh\necho uid=planted\n")
os.chmod(os.path.join(name, prog), 0o755)
os.symlink(folder, other)
libc = ctypes.CDLL(None, use_errno=True)
def swap():
    # In one step where the file system can, else in three (NAME missing in between).
    if libc.renameat2(-100, name.encode(), -100, other.encode(), 2) != 0:
        try:
            os.rename(name, name + ".was")
            os.rename(other, name)
            os.rename(name + ".was", other)
        except OSError:
            pass
swap()
open(ready, "w").close()
def run():
    while True:
        swap()
for _ in range(n - 1):
    threading.Thread(target=run, daemon=True).start()
run()
'

# Row: layout | the name the links are planted at (d: the folder swapped on
# the way) | starts each round | the
# reasons a start may give ("trusted": the trusted program ran) | the reason
# that shows a start met the planted link. Where the trusted program stands,
# no link can be planted: those starts are fewer. A front that looks at the
# name and then opens it again starts the planted program in about half of
# the starts behind root's link and in one of ten or twenty alone: enough
# starts that such a front fails here.
owner_words="リンクの所有者（ユーザー番号 $nobody）が root でもこのプログラムの所有者（ユーザー番号 0）でもありません"
others_program="所有者（ユーザー番号 $nobody）が root でもこのプログラムの所有者（ユーザー番号 0）でもありません"
rows=(
  "beside its window program|W|$((starts / 6))|trusted|"
  "alone|W|$starts|見つかりません;$owner_words|$owner_words"
  "beside a link of root's to a missing file|W.real|$((starts / 2))|見つかりません;普通のファイルではありません|普通のファイルではありません"
  "behind a link of root's through a swapped folder|d|$((starts / 2))|$others_program;普通のファイルではありません;見つかりません|普通のファイルではありません"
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
      behind\ a\ link*) ln -s "$at/id" "$w" ;;
    esac
    case "$at" in
      W*) planted="$dir/$name-window${at#W}" ;;
      *) planted="$dir/$at" ;;
    esac
    prefix="$name: ウィンドウのプログラムを起動できません: $w（"
    for threads in 1 4; do
      what="$name, $layout, $threads planting"
      rounds=$((rounds + 1))
      rm -f "$dir/planted"
      plant=$planter
      [ "$at" = d ] && plant=$swapper
      (cd / && PATH=/usr/bin:/bin exec setpriv --reuid=$nobody --regid=$nobody --clear-groups -- python3 -c "$plant" /usr/bin/id "$planted" "$threads" "$dir/planted") &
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
      # What the planter left behind is not the next round's.
      for left in "$planted" "$planted.other" "$planted.was"; do
        if [ -e "$left" ] || [ -L "$left" ] && [ "$(stat -c %u "$left")" = "$nobody" ]; then rm -rf "$left"; fi
      done
      # Only a start that met the planted link shows that the race was run.
      [ -z "$met" ] || [ -n "${seen[$met]:-}" ] || fail "$what: no start of $count met the planted link"
      echo "$what: $count starts: ${!seen[*]}"
      unset seen
    done
  done
done
echo "ok: $total starts in $rounds rounds, the planted program never ran"
