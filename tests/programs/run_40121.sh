#!/usr/bin/env bash
# `quillmarch-tern run 40120` encodes a WAVE; `run 40121` decodes it back into
# out/a.wav, keeps the picked .ogg and exits 0; a "no" to the overwrite question exits 1.
set -euo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

le32() {
  local v=$1
  printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"
  printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
}
frames=11025
data=$((frames * 4))
{
  printf 'RIFF'; le32 $((data + 36)); printf 'WAVEfmt '; le32 16
  printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
  printf 'data'; le32 $data
  head -c $data /dev/urandom
} > a.wav

fail() { echo "$*" >&2; exit 1; }

mkdir ogg out
out=$("$prog" run 40120 --input "$work/a.wav" --output "$work/ogg/") || fail "40120 failed: $out"
grep -q '^\[Quillmarch Tern\] .*変換完了' <<<"$out" || fail "40120: no report in: $out"
[ -s ogg/a.ogg ] || fail "40120 wrote no ogg/a.ogg"
cp ogg/a.ogg a.ogg

out=$("$prog" run 40121 --input "$work/a.ogg" --output "$work/out/") || fail "40121 failed: $out"
grep -Fxq '[Quillmarch Tern] 処理を完了しました' <<<"$out" || fail "40121: no completion box in: $out"
[ -f a.ogg ] || fail "40121 removed the picked a.ogg"
[ "$(stat -c %s out/a.wav)" -eq $((44 + data)) ] || fail "out/a.wav has $(stat -c %s out/a.wav) bytes, not $((44 + data))"
[ "$(head -c 4 out/a.wav)" = RIFF ] || fail "out/a.wav is not a RIFF file"

before=$(md5sum < out/a.wav)
set +e
out=$("$prog" run 40121 --input "$work/a.ogg" --output "$work/out/" --answer no)
rc=$?
set -e
[ $rc -eq 1 ] || fail "answering no exited $rc: $out"
grep -Fq 'は、既に存在しています' <<<"$out" || fail "no overwrite question in: $out"
grep -Fq '[QuillmarchTern] ファイルに問題があります' <<<"$out" || fail "no refusal box in: $out"
[ "$(md5sum < out/a.wav)" = "$before" ] || fail "out/a.wav changed after answering no"
[ "$(ls -A out)" = a.wav ] || fail "leftovers in out/: $(ls -A out)"
echo ok
