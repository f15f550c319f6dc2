#!/usr/bin/env bash
# `quillmarch-tern run 40045` (and 40047, 40226) on a generated .sar: members in
# their folders, byte for byte; progress on standard error only, without escape
# sequences. A missing archive and one cut inside a path end with their boxes.
set -euo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work="$QM_BIN/test-tmp/program/run_40045"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import os, struct, random
random.seed(7)
members = [(b'\0\0A\\one.bin', 'A/one.bin', os.urandom(300)),
           (b'A\\two.bin', 'A/two.bin', os.urandom(70000)),
           (b'B\\sub\\three.txt', 'B/sub/three.txt', b'x'),
           (b'abc\0de.txt', 'abcde.txt', b'hello'),
           (b'\x95\x5c\\kanji.bin', '表/kanji.bin', b'12345')]
index = sum(len(p) + 9 for p, _, _ in members) + 6
head, data = struct.pack('>HI', len(members), index), b''
for p, name, b in members:
    head += p + b'\0' + struct.pack('>II', len(data), len(b))
    data += b
    os.makedirs(os.path.dirname('expected/' + name) or 'expected', exist_ok=True)
    open('expected/' + name, 'wb').write(b)
open('a.sar', 'wb').write(head + data)
open('cut.sar', 'wb').write((head + data)[:14])
PY

fail() { echo "$*" >&2; exit 1; }
for id in 40045 40047 40226; do
  rm -rf out && mkdir out
  status=0
  out=$("$prog" run $id --input a.sar --output out/ 2>err) || status=$?
  [ "$status" -eq 0 ] || fail "$id: exit $status: $out"
  [ "$out" = "[Quillmarch Tern] 処理を完了しました" ] || fail "$id: standard output is not just the completion box: $out"
  diff -r expected out || fail "$id: files differ"
  grep -Fxq 'Total:5 Files' err || fail "$id: no Total line on standard error"
  if LC_ALL=C grep -q $'\x1b' err; then fail "$id: escape sequences on standard error"; fi
done

status=0
out=$("$prog" run 40045 --input missing.sar --output out/ 2>/dev/null) || status=$?
[ "$status" -eq 1 ] && [ "$out" = "[Error!] File Not Found!" ] || fail "missing: exit $status: $out"

rm -rf out && mkdir out
status=0
out=$(timeout 20 "$prog" run 40045 --input cut.sar --output out/ 2>/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "cut.sar: exit $status (124 is the timeout)"
[ "$out" = "[QuillmarchTern] ファイルに問題があります" ] || fail "cut.sar: $out"
[ -z "$(ls -A out)" ] || fail "cut.sar: files written"
echo "ok"
