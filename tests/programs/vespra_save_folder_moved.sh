#!/usr/bin/env bash
# The runner's save folder moved under it while the sample game's walkthrough
# plays headless. The folder is opened once at the start, and every read and
# write goes through it: another user (nobody) who owns the folder above it
# and, at the runner's first access inside it, renames it and puts a link to
# root's own folder in its place, gets nothing into root's folder; the saves
# are in the folder as it was (renamed). A link to root's folder planted and
# removed over and over at a missing parent of the save folder, while many
# short runs make it and save, gets nothing there either: each run saves in
# the folder it made, or says in a box why it could not. A save folder removed
# at the first access takes no save: each is told in its box, and the run
# ends with status 1.
set -euo pipefail
source "$(dirname "$0")/program_prologue.bash"
vespra="$QM_BIN/runner/vespra"
# Many runs: a sanitized build's leak check at each exit would be most of their time.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
runs=${QM_RACE_RUNS:-16}

python3 "$QM_SRC/scripts/sample-game" "$work/s" "$QM_BIN" || fail "the generator failed"
game="$work/s/game"
events="$work/s/walkthrough.events"
mkdir "$work/logs"
saved="flag.vxr
savedata001.vxr
vespra.vxr"

# Removed at the first access: every file the run writes is told in a box, and the run ends with 1.
gone="$work/gone/save"
mkdir -p "$gone"
"$QM_BIN/tests/at_first_access" "$work/gone.ready" 120 "$gone" rm -rf "$gone" &
remover=$!
for _ in $(seq 1 200); do [ -e "$work/gone.ready" ] && break; sleep 0.1; done
[ -e "$work/gone.ready" ] || fail "the watcher on the save folder did not start"
status=0
"$vespra" --headless --base_dir "$game" --save_dir "$gone" --run-ms 600000 --events "$events" \
  >"$work/logs/gone.out" 2>"$work/logs/gone.err" || status=$?
wait "$remover" || fail "the watcher did not remove the save folder at the first access"
[ ! -e "$gone" ] || fail "the save folder is there again: $(ls -A "$gone")"
[ "$status" = 1 ] || fail "with the save folder removed: exit $status, not 1: $(cat "$work/logs/gone.err")"
reason="（ファイルまたはフォルダが見つかりません）"
told=("1番にセーブできませんでした$reason" "vespra.vxr に設定を保存できませんでした$reason"
  "flag.vxr に既読の記録を保存できませんでした$reason")
[ "$(grep '^\[ヴェスプラ\] ' "$work/logs/gone.out")" = "$(printf '[ヴェスプラ] %s\n' "${told[@]}")" ] ||
  fail "with the save folder removed, the boxes: $(grep '^\[ヴェスプラ\] ' "$work/logs/gone.out")"
[ "$(cat "$work/logs/gone.err")" = "$(printf 'vespra: %s\n' "${told[@]}")" ] ||
  fail "with the save folder removed, standard error: $(cat "$work/logs/gone.err")"
echo "ok: a save folder removed at the first access: every save told in its box, status 1"

source "$(dirname "$0")/plant_as_nobody.bash"
# Where nobody can run it.
cp "$QM_BIN/tests/at_first_access" "$shared/at_first_access"
chmod 0755 "$shared/at_first_access"
# Root's folder, that nobody may not even enter; what a write through a link would put there shows.
root_only="$work/root-only"
mkdir -m 700 "$root_only" "$root_only/save"
# Lists every file below root's folder (none may ever be there).
in_root_only() { find "$root_only" -mindepth 1 ! -type d -printf '%P\n'; }

# The folder renamed and replaced by a link at the first access inside it, by its owner.
theirs="$shared/h"
mkdir -p "$theirs/save"
chown -R "$nobody:$nobody" "$theirs"
as_nobody "$shared/at_first_access" "$shared/swap.ready" 120 "$theirs/save" \
  sh -c 'mv "$1/save" "$1/save.old" && ln -s "$2" "$1/save"' swap "$theirs" "$root_only" &
swapper=$!
nobody_pids+=("$swapper")
for _ in $(seq 1 200); do [ -e "$shared/swap.ready" ] && break; sleep 0.1; done
[ -e "$shared/swap.ready" ] || fail "nobody's watcher on the save folder did not start"
status=0
"$vespra" --headless --base_dir "$game" --save_dir "$theirs/save" --run-ms 600000 --events "$events" \
  >"$work/logs/swap.out" 2>"$work/logs/swap.err" || status=$?
wait "$swapper" || fail "nobody did not swap the save folder at the first access"
[ "$(readlink "$theirs/save")" = "$root_only" ] || fail "the save folder was not swapped for the link"
[ -z "$(in_root_only)" ] || fail "the run wrote through the link into root's folder: $(in_root_only)"
[ "$status" = 0 ] || fail "with the save folder swapped: exit $status: $(cat "$work/logs/swap.out" "$work/logs/swap.err")"
[ ! -s "$work/logs/swap.err" ] || fail "with the save folder swapped, standard error: $(cat "$work/logs/swap.err")"
[ "$(ls "$theirs/save.old")" = "$saved" ] || fail "the renamed save folder holds: $(ls -A "$theirs/save.old")"
grep -q '<kind>snapshot</kind>' "$theirs/save.old/savedata001.vxr" || fail "slot 1 is not a snapshot"
echo "ok: the save folder renamed and swapped for a link at the first access: the saves are in the renamed folder"

# The missing parent of each run's save folder ($planted/pN) is swapped with a
# link to root's folder over and over, in one step, from the moment the run
# makes it until the run ends; before, nothing is there.
planted="$shared/p"
mkdir "$planted"
chown "$nobody:$nobody" "$planted"
echo >"$shared/current"
planter='
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
current, target, stop, swapped = sys.argv[1:5]
seen = set()
while not os.path.exists(stop):
    try:
        with open(current) as f:
            name = f.read().strip()
    except OSError:
        continue
    if not name:
        continue
    link = name + ".link"
    try:
        os.symlink(target, link)
    except FileExistsError:
        pass
    # RENAME_EXCHANGE: the real folder and the link trade names.
    if libc.renameat2(-100, name.encode(), -100, link.encode(), 2) == 0 and name not in seen:
        seen.add(name)
        with open(swapped, "a") as f:
            f.write(name + "\n")
'
as_nobody python3 -c "$planter" "$shared/current" "$root_only" "$shared/stop" "$shared/swapped" &
nobody_pids+=("$!")
for n in $(seq 1 "$runs"); do
  echo "$planted/p$n" >"$shared/current"
  status=0
  "$vespra" --headless --base_dir "$game" --save_dir "$planted/p$n/save" --run-ms 600000 --events "$events" \
    >"$work/logs/p$n.out" 2>"$work/logs/p$n.err" || status=$?
  echo "$status" >"$work/logs/p$n.status"
  echo >"$shared/current"
  [ -z "$(in_root_only)" ] || fail "run $n wrote through the link into root's folder: $(in_root_only)"
done
touch "$shared/stop"
wait "${nobody_pids[-1]}" || fail "the planter failed"
saves=0
for n in $(seq 1 "$runs"); do
  grep -qx "$planted/p$n" "$shared/swapped" || fail "run $n: the planter never swapped the folder the run made"
  # The folder the run made, under whichever of the two names it ended.
  made=$planted/p$n
  [ -L "$made" ] && made=$planted/p$n.link
  [ -d "$made" ] && [ ! -L "$made" ] || fail "run $n: the folder it made is gone"
  if [ "$(cat "$work/logs/p$n.status")" = 0 ]; then
    [ "$(ls "$made/save")" = "$saved" ] || fail "run $n ended with 0, and its save folder holds: $(ls -A "$made/save")"
    [ -z "$(grep '^\[ヴェスプラ\] ' "$work/logs/p$n.out")" ] || fail "run $n ended with 0 after a box"
    saves=$((saves + 1))
  else
    box=$(grep '^\[ヴェスプラ\] ' "$work/logs/p$n.out" || true)
    [ "$(echo "$box" | grep -c '（.*）$')" -ge 1 ] && ! grep -q '理由は分かりません' <<<"$box" ||
      fail "run $n ended with $(cat "$work/logs/p$n.status") and no box with its reason: $(cat "$work/logs/p$n.out")"
  fi
done
[ "$saves" -ge 1 ] || fail "no run of $runs saved while the link came and went"
echo "ok: a link to root's folder planted and removed at the missing parent over $runs runs: $saves saved in the folder they made, the rest said why; nothing in root's folder"
