#!/usr/bin/env bash
# `quillmarch-tern run 40046` on a generated voice .sar: every .nbz member (block
# sizes 1 and 9, a WAVE over 65,536 bytes, "A.NBZ", two folders) becomes its
# WAVE and is gone; a damaged and a truncated one stay, are listed, and fail the
# run; a user's own .nbz in a member folder is left alone.
set -euo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work="$QM_BIN/test-tmp/program/run_40046"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import bz2, os, struct
def wave(n):
    data = os.urandom(2 * n)
    return b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 22050, 44100, 2, 16) + b'data' + struct.pack('<I', len(data)) + data
def nbz(content, level):
    return b'NBZ\0' + bz2.compress(content, level)
def sar(members):
    index = sum(len(p) + 9 for p, _ in members) + 6
    head, data = struct.pack('>HI', len(members), index), b''
    for p, b in members:
        head += p + b'\0' + struct.pack('>II', len(data), len(b))
        data += b
    return head + data
good = [(b'v\\a001.nbz', 'v/a001.wav', wave(100), 1), (b'v\\big.nbz', 'v/big.wav', wave(40000), 9),
        (b'v\\A.NBZ', 'v/A.wav', wave(7), 9), (b'w\\b001.nbz', 'w/b001.wav', wave(500), 5)]
damaged = bytearray(nbz(wave(900), 9)); damaged[len(damaged) // 2] ^= 0x55
whole = nbz(wave(900), 9)
members = [(p, nbz(w, lv)) for p, _, w, lv in good] + [(b'w\\bad.nbz', bytes(damaged)), (b'w\\short.nbz', whole[:-12])]
os.makedirs('expected/v'); os.makedirs('expected/w'); os.makedirs('out/v')
for _, name, w, _ in good: open('expected/' + name, 'wb').write(w)
open('expected/w/bad.nbz', 'wb').write(bytes(damaged))
open('expected/w/short.nbz', 'wb').write(whole[:-12])
open('expected/v/mine.nbz', 'wb').write(b'my own file')
open('out/v/mine.nbz', 'wb').write(b'my own file')
open('voice.sar', 'wb').write(sar(members))
open('clean.sar', 'wb').write(sar([(p, nbz(w, lv)) for p, _, w, lv in good]))
PY

fail() { echo "$*" >&2; exit 1; }
status=0
out=$("$prog" run 40046 --input voice.sar --output out/ 2>err) || status=$?
[ "$status" -eq 1 ] || fail "exit $status, want 1: $out"
grep -Fq 'bad.nbz' <<<"$out" && grep -Fq 'short.nbz' <<<"$out" || fail "the box does not name bad.nbz and short.nbz: $out"
grep -Fq '処理を完了しました' <<<"$out" && fail "completion box shown: $out"
diff -r expected out || fail "files differ"
if LC_ALL=C grep -q $'\x1b' err; then fail "escape sequences on standard error"; fi

rm -rf out && mkdir out
status=0
out=$("$prog" run 40046 --input clean.sar --output out/ 2>/dev/null) || status=$?
[ "$status" -eq 0 ] && [ "$out" = "[Quillmarch Tern] 処理を完了しました" ] || fail "clean.sar: exit $status: $out"
rm -f expected/w/bad.nbz expected/w/short.nbz expected/v/mine.nbz
diff -r expected out || fail "clean.sar: files differ"
echo "ok"
