#!/usr/bin/env bash
# `quillmarch-tern run 219` on generated CAPF archives: WPD voices become exact
# WAVE files, other members stay as stored, a name leaving the folder is listed
# and fails the run; a wrong magic is quiet, a cut index is a damaged file.
set -euo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work="$QM_BIN/test-tmp/program/run_219"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import os, struct

def wpd(ops, ops_last=False):
    """A WPD member from (code, operand) pairs, and the samples it decodes to."""
    bits = 0
    nib, byt, wrd = bytearray(), bytearray(), bytearray()
    high = [False]
    def nibble(x):
        if not high[0]: nib.append(x & 15)
        else: nib[-1] |= (x & 15) << 4
        high[0] = not high[0]
    v, out = 0, []
    for i, (c, x) in enumerate(ops):
        bits |= c << (3 * i)
        n = 1
        if c == 0: wrd += struct.pack('<h', x); v = x
        elif c in (1, 2): nibble(x); v = v + x if c == 1 else v - x
        elif c in (3, 4): byt.append(x); v = v + x if c == 3 else v - x
        elif c in (5, 6): nibble(x >> 8); byt.append(x & 255); v = v + x if c == 5 else v - x
        else: byt.append(x); n = x
        out += [struct.pack('<h', ((v * 8) & 0xFFFF) - (0x10000 if (v * 8) & 0x8000 else 0))] * n
    opb = bits.to_bytes((3 * len(ops) + 7) // 8, 'little')
    at = 84
    op_at = at if not ops_last else None
    if not ops_last: at += len(opb)
    ni, by = at, at + len(nib)
    wo = by + len(byt)
    if ops_last: op_at = wo + len(wrd)
    head = b' DPW' + struct.pack('<II', 1, 2) + bytes(12) + struct.pack('<I', 2 * len(out)) + bytes(40)
    head += struct.pack('<IIII', op_at - 68, ni - 68, by - 68, wo - 68)
    body = (opb if not ops_last else b'') + nib + byt + wrd + (opb if ops_last else b'')
    data = b''.join(out)
    wave = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 22050, 44100, 2, 16)
    return head + body, wave + b'data' + struct.pack('<I', len(data)) + data

def capf(members, magic=b'CAPF'):
    index, data = bytearray(), bytearray()
    off = 32 + 40 * len(members)
    for name, b in members:
        index += struct.pack('<II', off + len(data), len(b)) + name.ljust(32, b'\0')
        data += b
    return magic + bytes(8) + struct.pack('<I', len(members)) + bytes(16) + index + data

v1, w1 = wpd([(0, 100), (1, 5), (7, 3), (4, 200)])
v2, w2 = wpd([(5, 0xABC), (6, 0xABC), (7, 255), (0, -300)], ops_last=True)
v3, w3 = wpd([(0, 8191), (1, 1), (7, 0), (3, 7)])
other = bytes(range(200))
members = [(b'v1.wpd', v1), (b'other.wpd', other), (b'empty.wpd', b''), (b'ab', v2), (b'sub\\v3.wpd', v3)]
os.makedirs('expected/sub')
for name, b in [('v1.wav', w1), ('other.wpd', other), ('empty.wpd', b''), ('ab.wav', w2), ('sub/v3.wav', w3)]:
    open('expected/' + name, 'wb').write(b)
open('clean.pac', 'wb').write(capf(members))
open('v.pac', 'wb').write(capf(members + [(b'..\\x.wpd', v1)]))
open('wrong.pac', 'wb').write(capf(members, b'PACK'))
open('cut.pac', 'wb').write(capf(members)[:32 + 40 * 3])
PY

fail() { echo "$*" >&2; exit 1; }
run() { # id input output → sets out, status
  status=0
  out=$("$prog" run 219 --input "$1" --output "$2" 2>"$work/stderr") || status=$?
}

mkdir -p out1
run v.pac out1/
[ "$status" -eq 1 ] || fail "v.pac: exit $status, want 1"
grep -Fq '..\x.wpd' <<<"$out" || fail "v.pac: no box naming ..\\x.wpd in: $out"
grep -Fq '処理を完了しました' <<<"$out" && fail "v.pac: completion box shown: $out"
diff -r expected out1 || fail "v.pac: files differ"
[ ! -e x.wpd ] && [ ! -e x.wav ] || fail "v.pac: written outside out1/"

mkdir -p out2
run clean.pac out2/
[ "$status" -eq 0 ] || fail "clean.pac: exit $status, want 0: $out"
grep -Fxq '[Quillmarch Tern] 処理を完了しました' <<<"$out" || fail "clean.pac: no completion box: $out"
diff -r expected out2 || fail "clean.pac: files differ"
if LC_ALL=C grep -q $'\x1b' <<<"$out"; then fail "clean.pac: escape sequences on stdout"; fi

mkdir -p out3
run wrong.pac out3/
[ "$status" -eq 1 ] || fail "wrong.pac: exit $status"
[ -z "$out" ] || fail "wrong.pac: boxes shown: $out"
[ -s stderr ] || fail "wrong.pac: no reason on standard error"
[ -z "$(ls -A out3)" ] || fail "wrong.pac: files written"

mkdir -p out4
run cut.pac out4/
[ "$status" -eq 1 ] || fail "cut.pac: exit $status"
grep -Fxq '[QuillmarchTern] ファイルに問題があります' <<<"$out" || fail "cut.pac: no damaged-file box: $out"
[ -z "$(ls -A out4)" ] || fail "cut.pac: files written"
echo "ok"
