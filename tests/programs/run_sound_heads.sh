#!/usr/bin/env bash
# The sound header commands from the command line: 40129 and 40128 on .px
# files (plain, a short one listed, Ogg Vorbis through ogginfo and oggdec),
# 40230 on a .yav and 191 on a read-only .str tree, each output checked byte
# for byte against a header built here.
set -euo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work="$QM_BIN/test-tmp/program/run_sound_heads"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "$*" >&2; exit 1; }
question='[QuillmarchTern] OggVorbis形式で圧縮しますか？\n圧縮すると、ファイルサイズは約５分の１になります\n圧縮の際に、サンプリングレートを自動的に44100Hzに変換します'
done_box='[Quillmarch Tern] 処理を完了しました'

python3 - <<'PY'
import os, struct
def header(ch, rate, d):
    return b'RIFF' + struct.pack('<I', 36 + d) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, ch, rate, rate * ch * 2, ch * 2, 16) + b'data' + struct.pack('<I', d)
def px(samples): return os.urandom(44) + samples
os.makedirs('px/sub'); os.makedirs('expected'); os.makedirs('short')
a = px(os.urandom(4000)); b = px(b'')
open('px/a.px', 'wb').write(a); open('px/B.PX', 'wb').write(b); open('px/sub/c.px', 'wb').write(px(b'1234'))
open('expected/a.wav', 'wb').write(header(2, 22050, len(a) - 44) + a[44:])
open('expected/B.wav', 'wb').write(header(2, 22050, 0))
open('short/good.px', 'wb').write(a); open('short/short.px', 'wb').write(os.urandom(10))
# One second of a tone for the encoder.
import math
tone = b''.join(struct.pack('<hh', int(8000 * math.sin(i / 10)), int(8000 * math.sin(i / 7))) for i in range(22050))
os.makedirs('tone'); open('tone/a.px', 'wb').write(px(tone))
# .yav: 0x10, three zeros, the PCM block, two unused bytes, the stored length, the samples.
y = os.urandom(600)
yav = b'\x10\0\0\0' + struct.pack('<HHIIHH', 1, 2, 22050, 88200, 4, 16) + b'\xab\xcd' + struct.pack('<I', 12345) + y
open('bgm.yav', 'wb').write(yav)
open('expected.yav.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(yav) + 10) + b'WAVEfmt \x10' + yav[1:20] + b'data' + yav[22:])
# .str: 32 bytes of head, then the samples bit-inverted; two subfolders with one name.
os.makedirs('str/a.str'); os.makedirs('str/b.str'); os.makedirs('expected_str/a.str'); os.makedirs('expected_str/b.str')
for sub in ('a.str', 'b.str'):
    s = os.urandom(999)
    open('str/%s/x.str' % sub, 'wb').write(os.urandom(32) + bytes(v ^ 0xFF for v in s))
    open('expected_str/%s/x.wav' % sub, 'wb').write(header(1, 22050, len(s)) + s)
PY

# 40129 without Ogg: a.px and B.PX, nothing for sub/.
status=0
out=$("$prog" run 40129 --input px/ --output out/ --answer no 2>err) || status=$?
[ "$status" -eq 0 ] || fail "40129: exit $status: $out"
[ "$out" = "$question -> no"$'\n'"$done_box" ] || fail "40129: boxes: $out"
diff -r expected out || fail "40129: files differ"
grep -Fq 'Convert:' err || fail "40129: no progress line on standard error"

# 40128 on one file alike.
rm -rf out
out=$("$prog" run 40128 --input px/a.px --output out/ --answer no 2>/dev/null) || fail "40128: exit $?: $out"
cmp -s expected/a.wav out/a.wav || fail "40128: out/a.wav differs"
[ "$(ls out)" = "a.wav" ] || fail "40128: $(ls out)"

# A short file beside a good one: the good one is written, the short one listed.
rm -rf out
status=0
out=$("$prog" run 40129 --input short/ --output out/ --answer no 2>/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "short: exit $status: $out"
[ "$(grep -c '^\[QuillmarchTern\] 次のファイルは書き出せませんでした' <<<"$out")" -eq 1 ] || fail "short: no failure box: $out"
grep -Fq 'short.px' <<<"$out" || fail "short: the box does not name short.px: $out"
grep -Fq '処理を完了しました' <<<"$out" && fail "short: completion box shown: $out"
cmp -s expected/a.wav out/good.wav || fail "short: out/good.wav differs"

# With Ogg: only a.ogg is made; a user's a.wav stays as it was.
rm -rf out && mkdir out && echo mine > out/a.wav
status=0
out=$("$prog" run 40129 --input tone/ --output out/ --answer yes 2>/dev/null) || status=$?
[ "$status" -eq 0 ] && [ "$out" = "$question -> yes"$'\n'"$done_box" ] || fail "ogg: exit $status: $out"
[ "$(cat out/a.wav)" = mine ] || fail "ogg: the user's a.wav was touched"
[ "$(ls out | sort | tr '\n' ' ')" = "a.ogg a.wav " ] || fail "ogg: $(ls out)"
ogginfo out/a.ogg >/dev/null || fail "ogg: ogginfo refuses out/a.ogg"
oggdec -Q -o back.wav out/a.ogg
python3 - <<'PY' || fail "ogg: decoded stream"
import struct, sys
w = open('back.wav', 'rb').read()
ch, rate = struct.unpack('<HI', w[22:28])
frames = (len(w) - 44) // 4
want = 2 * 22050
print('channels', ch, 'rate', rate, 'frames', frames, 'want', want)
sys.exit(0 if ch == 2 and rate == 44100 and abs(frames - want) <= 64 else 1)
PY

# .yav: spliced, its stored length kept as it is, logged and named among the run's notes.
rm -rf out
out=$("$prog" run 40230 --input bgm.yav --output out/ 2>err) || fail "40230: exit $?: $out"
cmp -s expected.yav.wav out/bgm.wav || fail "40230: out/bgm.wav differs"
kept='bgm.yav: データ長の欄は 12345、続くデータからは 600 です（欄の値をそのまま書き出しました）'
grep -Fxq "quillmarch-tern: $kept" err || fail "40230: the stored length is not logged: $(cat err)"
[ "$out" = "[QuillmarchTern] 次のファイルは次のように書き出しました\n$kept"$'\n'"$done_box" ] ||
  fail "40230: boxes: $out"

# .str: a read-only tree mirrored below the output; the input is never written.
chmod -R a-w str
before=$(find str -printf '%p %T@ %s\n' | sort)
rm -rf out
out=$("$prog" run 191 --input str/ --output out/ 2>/dev/null) || fail "191: exit $?: $out"
[ "$out" = "$done_box" ] || fail "191: $out"
diff -r expected_str out || fail "191: files differ"
[ "$(find str -printf '%p %T@ %s\n' | sort)" = "$before" ] || fail "191: the input tree changed"
chmod -R u+w str

# An empty folder: nothing to do, no box, exit 1.
mkdir empty
status=0
out=$("$prog" run 191 --input empty/ --output out2/ 2>/dev/null) || status=$?
[ "$status" -eq 1 ] && [ -z "$out" ] || fail "191 empty: exit $status: $out"
echo "ok"
