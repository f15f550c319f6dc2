#!/usr/bin/env bash
# `quillmarch-tern run 200` on a generated Studio e･go! Type-6 archive: the files
# land in their folders (a folder without files is not made); a .dat without
# "PAK0" is refused with its box, nothing written, exit 1.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
cd "$work"

# Folders "empty" (no file), "cg" (two files), "se" (one), then one file no folder covers.
python3 - <<'PY'
import struct
folders = [("empty", []), ("cg", [("a.bmp", b"A" * 300), ("b.bmp", b"B" * 70000)]), ("se", [("c.wav", b"C" * 5)])]
loose = [("readme.txt", b"plain text\n")]
files, firsts = [], []
for _, fs in folders:
    firsts.append(len(files)); files += fs
firsts.append(len(files)); files += loose
index = 16 + 8 * len(firsts) + 16 * len(files) + sum(1 + len(n) for n, _ in folders) + sum(1 + len(n) for n, _ in files)
out = bytearray(b"PAK0" + bytes(4) + struct.pack("<II", len(firsts), len(files)))
for f in firsts: out += bytes(4) + struct.pack("<I", f)
at = index
for _, body in files: out += struct.pack("<II", at, len(body)) + bytes(8); at += len(body)
for n, _ in folders: out += bytes([len(n)]) + n.encode()
for n, _ in files: out += bytes([len(n)]) + n.encode()
for _, body in files: out += body
open("data.dat", "wb").write(out)
PY

mkdir out
out=$("$qt" run 200 --input data.dat --output out/) || fail "200 failed: $out"
grep -Fxq '[Quillmarch Tern] 処理を完了しました' <<<"$out" || fail "no completion box in: $out"
[ "$(cd out && find . | sort | tr '\n' ' ')" = ". ./cg ./cg/a.bmp ./cg/b.bmp ./readme.txt ./se ./se/c.wav " ] ||
  fail "out/ holds: $(cd out && find . | sort | tr '\n' ' ')"
[ "$(stat -c %s out/cg/b.bmp)" -eq 70000 ] || fail "out/cg/b.bmp has $(stat -c %s out/cg/b.bmp) bytes"

rm -rf out && mkdir out
printf 'PAK1 not this format' > other.dat
set +e
out=$("$qt" run 200 --input other.dat --output out/)
rc=$?
set -e
[ $rc -eq 1 ] || fail "refused archive exited $rc: $out"
grep -Fxq '[QuillmarchTern] Studio e・go! Type-6フォーマットではありません' <<<"$out" || fail "no refusal in: $out"
[ -z "$(ls -A out)" ] || fail "written despite the refusal: $(ls -A out)"
echo ok
