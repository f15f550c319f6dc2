#!/usr/bin/env bash
# A named pipe given as input (or as certificate) is refused at once, with a box
# and exit 1: nothing waits for a writer that never comes. A missing input is
# named with its reason.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"

export QUILLMARCH_HOME="$work/home"
mkdir -p "$work/o" "$work/cert"
mkfifo "$work/p"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "run 216 failed"
crt="$work/cert/qmp_gencert.crt"
printf 'abc' >"$work/plain"

# expect_refusal NAME COMMAND...: ends within the timeout, exit 1, one box on standard output.
expect_refusal() {
  local name=$1 rc out
  shift
  set +e
  out=$(timeout 10 "$@")
  rc=$?
  set -e
  [ "$rc" = 1 ] || fail "$name: exit $rc (124 is the timeout)"
  grep -q '^\[' <<<"$out" || fail "$name: no box in: $out"
  echo "$name: $out"
}

expect_refusal "40253 pipe" "$qt" run 40253 --input "$work/p" --output "$work/o"
expect_refusal "40001 pipe input" "$wp" run 40001 --input "$work/p" --output "$work/o" --certificate "$crt"
expect_refusal "40001 pipe certificate" "$wp" run 40001 --input "$work/plain" --output "$work/o" --certificate "$work/p"
expect_refusal "40002 pipe certificate" "$wp" run 40002 --input "$work/plain" --output "$work/o" --certificate "$work/p"
[ -z "$(ls -A "$work/o")" ] || fail "something was written: $(ls -A "$work/o")"

# expect_reason NAME TEXT COMMAND...: ends within the timeout, exit 1, and a box gives TEXT.
expect_reason() {
  local name=$1 text=$2 rc out
  shift 2
  set +e
  out=$(timeout 10 "$@")
  rc=$?
  set -e
  [ "$rc" = 1 ] || fail "$name: exit $rc (124 is the timeout)"
  grep -qF -- "$text" <<<"$out" || fail "$name: no box saying $text in: $out"
  echo "$name: $out"
}

# The converters and carvers, which read their inputs themselves: a pipe is
# refused before they start, a missing input is named.
for id in 40120 40121 40099 40228 194 201 40022 40117 224; do
  expect_reason "$id pipe" "p: 開けません（普通のファイルではありません）" \
    "$qt" run "$id" --input "$work/p" --output "$work/o" --always yes
  expect_reason "$id missing input" "absent.dat: 開けません（ファイルまたはフォルダが見つかりません）" \
    "$qt" run "$id" --input "$work/absent.dat" --output "$work/o" --always yes
done
[ -z "$(ls -A "$work/o")" ] || fail "something was written: $(ls -A "$work/o")"
echo ok
