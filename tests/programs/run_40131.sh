#!/usr/bin/env bash
# `quillmarch-tern run 40131` on the fake drive ($QUILLMARCH_FAKE_CD): every
# audio track as TrackNN.wav, or .ogg, and the runs that end with "不明なエラー".
set -euo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$QM_BIN/tests/cd_samples" .

fail() {
  echo "$*" >&2
  exit 1
}
# Runs the command; sets $out and $status.
run() {
  status=0
  out=$(QUILLMARCH_FAKE_CD="$disc" "$prog" run 40131 "$@" 2>err.txt) || status=$?
}
has_line() { grep -Fxq -- "$1" <<<"$out" || fail "no line \"$1\" in: $out"; }
names() { (cd "$1" && ls | tr '\n' ' '); }
frames() { python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' "$1"; }

drive_text='[Quillmarch Tern] CDROMドライブは、[ /dev/sr0 ]です'
notice='[QuillmarchTern] 現在ターゲットドライブは、ドライブレター (C:\等)の最も若いCD-ROMドライブに限定されます\n但し、通常のCDリッパー機能ではドライブを選択できます(Ver3.002以降)\nさらに、｢OggVorbis｣形式への圧縮も自動で実行することが可能です\n但し、Windows95/98/Me限定の機能です\nWindowsNT/2000/XPでは制御方式が違うため、現在サポートしていません。'
done_box='[Quillmarch Tern] 処理を完了しました'
unknown='[Quillmarch Tern] 不明なエラー'

# WAVE files, byte for byte.
disc=disc.txt
run --input /dev/sr0 --output out/ --answer no
[ "$status" = 0 ] || fail "exit $status: $out"
[ "$(sed -n 1p <<<"$out")" = "$drive_text" ] || fail "first box: $out"
[ "$(sed -n 2p <<<"$out")" = "$notice" ] || fail "second box: $out"
[ "$(tail -n 1 <<<"$out")" = "$done_box" ] || fail "last box: $out"
[ "$(names out)" = "Track02.wav Track03.wav Track04.wav " ] || fail "files: $(names out)"
for t in 02 03 04; do
  cmp -s out/Track$t.wav expected/Track$t.wav || fail "out/Track$t.wav differs"
done
[ "$(stat -c %s out/Track02.wav) $(stat -c %s out/Track03.wav) $(stat -c %s out/Track04.wav)" = "16508 61196 63548" ] ||
  fail "sizes"

# Ogg Vorbis: only the .ogg files stay.
rm -rf out
run --input /dev/sr0 --output out/ --answer yes
[ "$status" = 0 ] || fail "ogg: exit $status: $out"
[ "$(names out)" = "Track02.ogg Track03.ogg Track04.ogg " ] || fail "ogg files: $(names out)"
for f in 02:4116 03:15288 04:15876; do
  oggdec -Q -o "dec${f%%:*}.wav" "out/Track${f%%:*}.ogg"
  [ "$(frames "dec${f%%:*}.wav")" = "${f#*:}" ] || fail "Track${f%%:*}.ogg: $(frames "dec${f%%:*}.wav") frames"
done

# An existing Track03.ogg that the user keeps: it and Track03.wav stay, the run fails.
rm -rf out && mkdir out && echo older >out/Track03.ogg
run --input /dev/sr0 --output out/ --answer yes --answer no
[ "$status" = 1 ] || fail "kept ogg: exit $status: $out"
has_line "$unknown"
[ "$(cat out/Track03.ogg)" = older ] || fail "Track03.ogg was replaced"
cmp -s out/Track03.wav expected/Track03.wav || fail "Track03.wav not kept whole"
[ "$(names out)" = "Track02.ogg Track03.ogg Track03.wav Track04.ogg " ] || fail "kept ogg files: $(names out)"
grep -Fq 'Track03.ogg: ' <<<"$out" || fail "the failure list does not name Track03.ogg: $out"
! grep -Fxq "$done_box" <<<"$out" || fail "completion box after a failure: $out"

# A sector that never reads, at the start of a batch of reads and inside one:
# track 3 up to it, track 4 whole, and the sector named in the box and on
# standard error alike.
for c in 120:13:Track03.cut.wav 125:18:Track03.cut125.wav; do
  IFS=: read -r sector kept expected <<<"$c"
  { cat disc.txt; echo "fail $sector always"; } >bad.txt
  disc=bad.txt
  rm -rf out
  run --input /dev/sr0 --output out/ --answer no
  [ "$status" = 1 ] || fail "read error at $sector: exit $status: $out"
  has_line "$unknown"
  cmp -s out/Track03.wav "expected/$expected" || fail "Track03.wav is not the $kept sectors before $sector"
  cmp -s out/Track04.wav expected/Track04.wav || fail "Track04.wav differs"
  line="Track03.wav: セクタ $sector が読めません（その前の $kept セクタを書き出しました）"
  grep -Fq "\\n$line" <<<"$out" || fail "the failure list does not name sector $sector of Track03.wav: $out"
  grep -Fxq "quillmarch-tern: $line" err.txt || fail "no log line for sector $sector: $(cat err.txt)"
done

# A drive that is not listed, and a disc without audio.
printf 'drive\ntrack 1 0x14 0\nleadout 160\n' >data.txt
for c in "disc.txt /dev/sr9" "data.txt /dev/sr0"; do
  disc=${c% *}
  rm -rf out
  run --input "${c#* }" --output out/ --answer no
  [ "$status" = 1 ] || fail "$c: exit $status: $out"
  has_line '[QuillmarchTern] CD-ROMには対応してません'
  [ "$(tail -n 1 <<<"$out")" = "$unknown" ] || fail "$c: last box: $out"
  [ -z "$(names out)" ] || fail "$c: files written: $(names out)"
done
echo ok
