#!/usr/bin/env bash
# The built runner headless: a small game to breakapp ends with 0 and writes
# its system file, a broken pack index takes the fatal box and 1, and usage
# errors end with 2 and the reason on stderr.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
vespra="$QM_BIN/runner/vespra"

mkdir -p "$work/game/unpack" "$work/save" "$work/broken"
printf 'openplaymcicdda(2, 0, 1)\r\nwait(30)\r\nbreakapp()\r\n' > "$work/game/unpack/script.txt"
printf '10 show value start_script\n' > "$work/run.events"
"$vespra" --headless --base_dir "$work/game" --save_dir "$work/save" --run-ms 1000 --events "$work/run.events" \
  --clock-date 2024-01-02T03:04:05 --dump-at "0:$work/first.png" > "$work/out" 2> "$work/err" ||
  fail "the game did not end with 0: $(cat "$work/err")"
expected='[audio] cd open /dev/sr0
[audio] wave stop
[audio] cd play 2 0 notify
[value] start_script string script.txt
[window] closed 32
[audio] cd stop
[audio] cd close
[audio] wave stop'
[ "$(cat "$work/out")" = "$expected" ] || fail "unexpected output: $(cat "$work/out")"
grep -q '<date>2024-01-02</date>' "$work/save/vespra.vxr" || fail "vespra.vxr was not written with the pinned date"
[ "$(head -c 8 "$work/first.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the dump is no PNG"

printf 'not an index' > "$work/broken/Lump.cpn"
set +e
"$vespra" --headless --base_dir "$work/broken" --save_dir "$work/broken" --run-ms 10 > "$work/out" 2> "$work/err"
rc=$?
set -e
[ $rc -eq 1 ] || fail "a broken Lump.cpn ended with $rc, not 1"
[ "$(cat "$work/out")" = '[vespra] 例外発生:generic error' ] || fail "unexpected fatal output: $(cat "$work/out")"
[ ! -e "$work/broken/vespra.vxr" ] || fail "the fatal path wrote vespra.vxr"

while IFS='|' read -r args reason; do
  set +e
  # shellcheck disable=SC2086
  "$vespra" --headless $args > "$work/out" 2> "$work/err"
  rc=$?
  set -e
  [ $rc -eq 2 ] || fail "'$args' ended with $rc, not 2"
  grep -Fq -- "$reason" "$work/err" || fail "'$args' did not say '$reason': $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "'$args' printed: $(cat "$work/out")"
done <<ROWS
--base_dir $work/game|--run-ms is needed
--run-ms 10 --tick-ms -1|bad --tick-ms -1
--run-ms 10 --clock-date 2024-13-01T00:00:00|bad --clock-date
--run-ms 10 --frames 3|unknown option --frames
ROWS

# Without /proc the runner cannot know its own folder: unless both folders are
# given it says so, naming both options, ends with 1, and neither reads nor
# writes anything in "/". The sanitizers cannot read their options or check
# for leaks there, so only runs that end with 1 are made here; the run with
# both folders is in tests/runner.
hide_proc() { unshare -rm sh -c 'mount -t tmpfs none /proc && exec "$@"' sh "$@"; }
if hide_proc sh -c '[ ! -e /proc/self/exe ]' 2>/dev/null; then
  in_root=(/vespra.vxr /flag.vxr /data.vxr)
  mkdir -p "$work/no-proc"
  while IFS='|' read -r args; do
    set +e
    # shellcheck disable=SC2086
    hide_proc "$vespra" --headless --run-ms 10 $args > "$work/out" 2> "$work/err"
    rc=$?
    set -e
    [ $rc -eq 1 ] || fail "without /proc, '$args' ended with $rc, not 1: $(cat "$work/err")"
    grep -Fq 'このプログラムのあるフォルダが分かりません（/proc/self/exe を読めません）' "$work/err" &&
      grep -Fq -- '--base_dir' "$work/err" && grep -Fq -- '--save_dir' "$work/err" ||
      fail "without /proc, '$args' did not say why: $(cat "$work/err")"
    [ -z "$(ls -A "$work/no-proc")" ] || fail "without /proc, '$args' wrote $(ls -A "$work/no-proc")"
    for f in "${in_root[@]}"; do [ ! -e "$f" ] || fail "without /proc, '$args' wrote $f"; done
  done <<ROWS

--base_dir $work/game
--save_dir $work/no-proc
ROWS
else
  echo "note: no mount namespace to hide /proc in; the runs without it are in tests/runner"
fi
