#!/usr/bin/env bash
# `quillmarch-tern run 40114` (RepiPack), 40112 and 40113 (LostPassage) on
# generated archives: every member exact with the completion box and exit 0;
# a member named "..\x" refused and listed, the rest exact, no completion box,
# exit 1; a file that is no archive: nothing written, no box, exit 1.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
samples="$QM_BIN/tests/pack_samples"
done_box='[Quillmarch Tern] 処理を完了しました'

check() {  # id kind input-name
  local id=$1 kind=$2 input=$3 dir="$work/$1"
  mkdir -p "$dir"
  "$samples" "$kind" "$dir"
  cp "$dir/good.dat" "$dir/$input"

  mkdir "$dir/out"
  local out rc
  out=$("$qt" run "$id" --input "$dir/$input" --output "$dir/out/") || fail "$id: exit $? on a good archive: $out"
  [ "$out" = "$done_box" ] || fail "$id: boxes on a good archive: $out"
  diff -r "$dir/expected" "$dir/out" >&2 || fail "$id: members differ"

  mkdir "$dir/sub" "$dir/sub/out"
  set +e
  out=$("$qt" run "$id" --input "$dir/hostile.dat" --output "$dir/sub/out/" 2>"$dir/stderr")
  rc=$?
  set -e
  [ $rc -eq 1 ] || fail "$id: exit $rc with a refused member: $out"
  grep -Fxq "$done_box" <<<"$out" && fail "$id: completion box with a refused member"
  grep -Fq '..\x' <<<"$out" || fail "$id: the refused member is not listed: $out"
  diff -r "$dir/expected" "$dir/sub/out" >&2 || fail "$id: the other members differ"
  [ "$(ls -A "$dir/sub")" = out ] || fail "$id: written beside the output folder: $(ls -A "$dir/sub")"

  mkdir "$dir/none"
  set +e
  out=$("$qt" run "$id" --input "$dir/other.dat" --output "$dir/none/" 2>"$dir/stderr")
  rc=$?
  set -e
  [ $rc -eq 1 ] || fail "$id: exit $rc on a file that is no archive"
  [ -z "$out" ] || fail "$id: boxes on a file that is no archive: $out"
  [ -z "$(ls -A "$dir/none")" ] || fail "$id: wrote $(ls -A "$dir/none")"
  [ -s "$dir/stderr" ] || fail "$id: no reason on standard error"
}

check 40114 repipack clover.dat
check 40112 lostpassage data.ac4
check 40113 lostpassage data.ac2
echo ok
