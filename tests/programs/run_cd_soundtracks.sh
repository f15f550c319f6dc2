#!/usr/bin/env bash
# The soundtrack commands on the fake drive: one song or all, named by the menu
# labels; a data track stops the all-songs run; no drive writes nothing.
set -euo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "$*" >&2
  exit 1
}
# One drive; track 1 data, tracks 2..$1 audio of 10 sectors; track $2 (if any) data.
disc() {
  echo drive
  echo "track 1 0x14 0"
  for t in $(seq 2 "$1"); do
    if [ "$t" = "${2:-0}" ]; then c=0x14; else c=0x10; fi
    echo "track $t $c $((150 + 10 * (t - 2)))"
  done
  echo "leadout $((150 + 10 * ($1 - 1)))"
}
run() {
  status=0
  out=$(QUILLMARCH_FAKE_CD="$1" "$prog" run "$2" --output out/ 2>/dev/null) || status=$?
}
disc 20 >vespra.txt
disc 16 9 >yukitoke.txt
echo '# no drive' >empty.txt

run vespra.txt 40147
[ "$status" = 0 ] || fail "40147: exit $status: $out"
[ "$(ls out)" = "夕暮れの帰り道.wav" ] || fail "40147 wrote: $(ls out)"
[ "$(stat -c %s out/夕暮れの帰り道.wav)" = $((44 + 10 * 2352)) ] || fail "40147: size"
grep -Fxq '[Quillmarch Tern] 処理を完了しました' <<<"$out" || fail "40147: no completion box: $out"

rm -rf out
disc 16 >yukitoke_all.txt
run yukitoke_all.txt 40181
[ "$(ls out)" = "家路を急ぐ人々.wav" ] || fail "40181 wrote: $(ls out)"

rm -rf out
run vespra.txt 40132
[ "$status" = 0 ] || fail "40132: exit $status: $out"
[ "$(ls out | wc -l)" = 19 ] || fail "40132 wrote: $(ls out)"

rm -rf out
run yukitoke.txt 40169
[ "$status" = 1 ] || fail "40169: exit $status: $out"
[ "$(ls out | wc -l)" = 7 ] || fail "40169 wrote: $(ls out)"
grep -Fxq '[QuillmarchTern] 指定のデータは音楽データではありません' <<<"$out" || fail "40169: $out"
! grep -Fq '処理を完了しました' <<<"$out" || fail "40169: completion box: $out"

rm -rf out
run empty.txt 40147
[ "$status" = 1 ] || fail "no drive: exit $status: $out"
grep -Fxq '[QuillmarchTern] CD未検出です' <<<"$out" || fail "no drive: $out"
[ -z "$(ls out)" ] || fail "no drive wrote: $(ls out)"
echo ok
