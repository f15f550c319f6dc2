#!/usr/bin/env bash
# Each program's headless run ended by SIGINT, SIGTERM and SIGHUP while a part
# file of its run is in the output folder (gdb stops it where the part file
# of a file it replaces is about to take the old one's place, and delivers
# the signal there): the run ends by that signal (status 128+N), no part file
# is left, and the file it was replacing is still the old one, whole.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
source "$QM_SRC/tests/programs/interrupt.bash"
vespra="$QM_BIN/runner/vespra"
export QUILLMARCH_HOME="$work/home"

# The converter: the main job's GIFT archive, its members written ahead on threads.
python3 "$QM_SRC/scripts/gift_sample.py" "$work/sample.pak" "$work/expected" >/dev/null
"$qt" run 40253 --input "$work/sample.pak" --output "$work/members" >/dev/null || fail "the converter's first run failed"
diff -r "$work/expected" "$work/members" >/dev/null || fail "the converter's first run wrote other members"

# The compressor: a container made once.
mkdir -p "$work/cert" "$work/bnd" "$work/back"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "no certificate"
crt="$work/cert/qmp_gencert.crt"
head -c 1000000 /dev/urandom >"$work/f.dat"
"$wp" run 40001 --input "$work/f.dat" --output "$work/bnd" --certificate "$crt" >/dev/null || fail "the first compress failed"
cp "$work/bnd/f.bnd" "$work/f.bnd.before"

# The runner: a game that ends at once, and a system file that lacks a setting
# (as one of an older version would), so that each run writes it again.
mkdir -p "$work/game/unpack" "$work/save"
printf 'wait(30)\r\nbreakapp()\r\n' >"$work/game/unpack/script.txt"
"$vespra" --headless --base_dir "$work/game" --save_dir "$work/save" --run-ms 1000 >/dev/null 2>&1 ||
  fail "the game's first run failed"
grep -v 'name="effect_step"' "$work/save/vespra.vxr" >"$work/vespra.vxr.before"
cp "$work/vespra.vxr.before" "$work/save/vespra.vxr"

# program | signal | its folder | the run (words split) | what shows the old file whole
rows="converter|INT|$work/members|$qt run 40253 --input $work/sample.pak --output $work/members|diff -r $work/expected $work/members
converter|TERM|$work/members|$qt run 40253 --input $work/sample.pak --output $work/members|diff -r $work/expected $work/members
converter|HUP|$work/members|$qt run 40253 --input $work/sample.pak --output $work/members|diff -r $work/expected $work/members
wardpress|INT|$work/bnd|$wp run 40001 --input $work/f.dat --output $work/bnd --certificate $crt --answer yes|cmp $work/f.bnd.before $work/bnd/f.bnd
wardpress|TERM|$work/bnd|$wp run 40001 --input $work/f.dat --output $work/bnd --certificate $crt --answer yes|cmp $work/f.bnd.before $work/bnd/f.bnd
wardpress|HUP|$work/bnd|$wp run 40001 --input $work/f.dat --output $work/bnd --certificate $crt --answer yes|cmp $work/f.bnd.before $work/bnd/f.bnd
vespra|INT|$work/save|$vespra --headless --base_dir $work/game --save_dir $work/save --run-ms 1000|cmp $work/vespra.vxr.before $work/save/vespra.vxr
vespra|TERM|$work/save|$vespra --headless --base_dir $work/game --save_dir $work/save --run-ms 1000|cmp $work/vespra.vxr.before $work/save/vespra.vxr
vespra|HUP|$work/save|$vespra --headless --base_dir $work/game --save_dir $work/save --run-ms 1000|cmp $work/vespra.vxr.before $work/save/vespra.vxr"

while IFS='|' read -r program sig folder run whole; do
  row="$program, SIG$sig"
  number=$(kill -l "$sig")
  # shellcheck disable=SC2086
  start_interrupted "SIG$sig" "$folder" $run
  finish_interrupted
  [ -s "$at_stop" ] || { cat "$gdb_log" >&2; fail "$row: the run was not stopped while a part file was there"; }
  left=$(find "$folder" -name '*.part-*')
  [ -z "$left" ] || fail "$row: the interrupted run left $left"
  [ "$status" -eq $((128 + number)) ] || { cat "$gdb_log" >&2; fail "$row: the run ended with $status, not $((128 + number))"; }
  $whole >/dev/null || fail "$row: the file the run was replacing is not the old one"
  echo "ok: $row: $(basename "$(head -1 "$at_stop")") was there, the run ended with $status and left no part file"
done <<<"$rows"

# The container the interrupted runs were replacing still gives the file back.
"$wp" run 40002 --input "$work/bnd/f.bnd" --output "$work/back" --certificate "$crt" >/dev/null || fail "the container does not expand"
cmp -s "$work/back/f.out" "$work/f.dat" || fail "the container does not expand to the file"
echo "ok: runs ended by SIGINT, SIGTERM and SIGHUP leave no part file, in each program"
