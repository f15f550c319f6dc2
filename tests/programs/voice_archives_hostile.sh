#!/usr/bin/env bash
# Hostile CAPF (219), .sar (40045) and voice .sar (40046) archives run through
# `quillmarch-tern run` with the sanitizers' allocation cap: every run ends
# (timeout as guard) with exit 0 or 1, writes nothing outside its output folder,
# and every file it writes that is not a WAVE it decoded is made of input bytes.
set -euo pipefail
work="$QM_BIN/test-tmp/program/voice_archives_hostile"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="max_allocation_size_mb=256:exitcode=99:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=98:print_stacktrace=1"

python3 - "$QM_BIN/converter/quillmarch-tern" "$work" <<'PY'
import bz2, os, shutil, struct, subprocess, sys
prog, work = sys.argv[1], sys.argv[2]

def wpd(ops):
    bits, nib, byt, wrd, high = 0, bytearray(), bytearray(), bytearray(), False
    for i, (c, x) in enumerate(ops):
        bits |= c << (3 * i)
        if c == 0: wrd += struct.pack('<h', x)
        elif c in (1, 2) or c in (5, 6):
            y = x if c in (1, 2) else x >> 8
            if not high: nib.append(y & 15)
            else: nib[-1] |= (y & 15) << 4
            high = not high
            if c in (5, 6): byt.append(x & 255)
        else: byt.append(x)
    opb = bits.to_bytes((3 * len(ops) + 7) // 8, 'little')
    at = 84 + len(opb)
    head = b' DPW' + struct.pack('<II', 1, 2) + bytes(12) + struct.pack('<I', 2 * 40) + bytes(40)
    return head + struct.pack('<IIII', 16, at - 68, at + len(nib) - 68, at + len(nib) + len(byt) - 68) + opb + nib + byt + wrd

def capf(members, count=None):
    index, data, off = bytearray(), bytearray(), 32 + 40 * len(members)
    for name, b in members:
        index += struct.pack('<II', off + len(data), len(b)) + name[:32].ljust(32, b'\0')
        data += b
    n = len(members) if count is None else count
    return b'CAPF' + bytes(8) + struct.pack('<I', n) + bytes(16) + index + data

def sar(members, count=None):
    base = sum(len(p) + 9 for p, _ in members) + 6
    head, data = struct.pack('>HI', len(members) if count is None else count, base), b''
    for p, b in members:
        head += p + b'\0' + struct.pack('>II', len(data), len(b))
        data += b
    return head + data

def patch(b, at, fmt, v):
    b = bytearray(b); b[at:at + struct.calcsize(fmt)] = struct.pack(fmt, v); return bytes(b)

voice = wpd([(0, 100), (1, 5), (7, 30), (4, 200), (5, 0xABC), (7, 5)])
cap_members = [(b'a.wpd', voice), (b'sub\\b.wpd', voice), (b'raw.bin', bytes(range(90)))]
cap = capf(cap_members)
e = 32
cases = {219: [], 40045: [], 40046: []}
cases[219] += [cap[:n] for n in list(range(0, 140, 9)) + list(range(140, len(cap), 97))]
cases[219] += [bytes(cap[:i]) + b'\xff' + bytes(cap[i + 1:]) for i in range(4, 32 + 120, 13)]
cases[219] += [patch(cap, 12, '<I', 0xFFFFFFFF), capf([], 65535)[:100].ljust(100, b'\0'),
               patch(cap, e, '<I', 0xFFFFFFF0), patch(cap, e + 4, '<I', 0xFFFFFFFF),
               patch(patch(cap, e, '<I', 0x80000000), e + 4, '<I', 0x80000010),
               capf([(b'x' * 32, voice), (b'..\\x.wpd', voice), (b'\\x.wpd', voice), (b'C:x.wpd', voice)]),
               capf([(b'long.wpd', patch(voice[:100].ljust(100, b'\0'), 24, '<I', 0xFFFFFFFF))])]
for k in range(4):
    cases[219].append(capf([(b'a.wpd', patch(voice, 68 + 4 * k, '<I', 0xFFFFFFF0))]))

plain = [(b'\0\0A\\one.bin', bytes(range(200))), (b'A\\two.bin', b'second member'), (b'abc\0de.txt', b'x' * 40)]
s = sar(plain)
cases[40045] += [s[:n] for n in list(range(0, 70, 5)) + list(range(70, len(s), 61))]
cases[40045] += [bytes(s[:i]) + b'\xff' + bytes(s[i + 1:]) for i in range(0, 60, 7)]
cases[40045] += [patch(s, 0, '>H', 65535)[:40], patch(s, 2, '>I', 0xFFFFFFF0), b'\0\x01\0\0\0\0abcdefgh',
                 sar([(b'..\\x.bin', b'1'), (b'\\x.bin', b'2'), (b'C:x.bin', b'3'), (b'ok\\y.bin', b'4')])]
idx = 6 + len(b'\0\0A\\one.bin') + 1
cases[40045] += [patch(s, idx, '>I', 0xFFFFFFFF), patch(s, idx + 4, '>I', 0xFFFFFFFF),
                 patch(s, idx, '>I', 0x7FFFFFFF)]

wave = b'RIFF' + struct.pack('<I', 36 + 400) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 22050, 44100, 2, 16) + b'data' + struct.pack('<I', 400) + os.urandom(400)
nbz = b'NBZ\0' + bz2.compress(wave)
cases[40046] += [sar([(b'v\\a.nbz', nbz[:n])]) for n in range(0, len(nbz), max(1, len(nbz) // 8))]
cases[40046] += [sar([(b'v\\g.nbz', b'NBZ\0' + os.urandom(300))]), sar([(b'v\\h.nbz', b'NBZ\0BZh9' + os.urandom(300))]),
                 sar([(b'v\\i.nbz', nbz[:4] + b'BZh9' + nbz[8:])] * 2)]

def check(job):
    cid, i, data = job
    problems = []
    d = os.path.join(work, '%d_%d' % (cid, i))
    os.makedirs(os.path.join(d, 'out'))
    inp = os.path.join(d, 'in.dat')
    open(inp, 'wb').write(data)
    try:
        r = subprocess.run([prog, 'run', str(cid), '--input', inp, '--output', os.path.join(d, 'out') + '/'],
                           capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return ['%d #%d: timed out' % (cid, i)]
    if r.returncode not in (0, 1):
        problems.append('%d #%d: exit %d\n%s' % (cid, i, r.returncode, r.stderr.decode(errors='replace')[-2000:]))
    if sorted(os.listdir(d)) != ['in.dat', 'out']:
        problems.append('%d #%d: written outside: %s' % (cid, i, os.listdir(d)))
    for root, _, files in os.walk(os.path.join(d, 'out')):
        for f in files:
            b = open(os.path.join(root, f), 'rb').read()
            decoded = cid == 219 and f.endswith('wav') or cid == 40046 and f.endswith('.wav')
            if not decoded and b not in data:
                problems.append('%d #%d: %s is not made of input bytes' % (cid, i, f))
    shutil.rmtree(d)
    return problems

from concurrent.futures import ThreadPoolExecutor
jobs = [(cid, i, data) for cid, variants in cases.items() for i, data in enumerate(variants)]
with ThreadPoolExecutor(4) as pool:
    found = [p for ps in pool.map(check, jobs) for p in ps]
for p in found: print(p)
bad = len(found)
print('%d variants, %d problems' % (sum(len(v) for v in cases.values()), bad))
sys.exit(1 if bad else 0)
PY
echo "ok"
