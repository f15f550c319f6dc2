#!/usr/bin/env bash
# `quillmarch-tern run 219` as the user runs it, on voices that stress memory and
# on an archive that shrinks under the run:
# - a voice of repeat codes alone (a 256 MB WAVE from under 1 MB) between two
#   ordinary voices: all three exact, and the run's peak resident memory at most
#   64 MB above the same run on the two small voices alone (the sanitizers' own
#   baseline cancels out);
# - the archive truncated to a third once a few members are written: exit 1, no
#   signal, every member past the cut named as cut, every other one exact.
set -euo pipefail
source "$(dirname "$0")/program_prologue.bash"

python3 - "$qt" "$work" <<'PY'
import os, struct, subprocess, sys, time
prog, work = sys.argv[1], sys.argv[2]
problems = []

def wpd(ops):
    """A WPD member from (code, operand) pairs, and its WAVE file."""
    bits, nib, byt, wrd, high = 0, bytearray(), bytearray(), bytearray(), False
    v, out = 0, []
    for i, (c, x) in enumerate(ops):
        bits |= c << (3 * i)
        n = 1
        if c == 0: wrd += struct.pack('<h', x); v = x
        elif c in (1, 2):
            if not high: nib.append(x & 15)
            else: nib[-1] |= (x & 15) << 4
            high = not high
            v = v + x if c == 1 else v - x
        elif c in (3, 4): byt.append(x); v = v + x if c == 3 else v - x
        else: byt.append(x); n = x
        out.append(struct.pack('<H', (v * 8) & 0xFFFF) * n)
    data = b''.join(out)
    return member(bits.to_bytes((3 * len(ops) + 7) // 8, 'little'), nib, byt, wrd, len(data)), data

def member(opb, nib, byt, wrd, data_size):
    at = 84 + len(opb)
    head = b' DPW' + struct.pack('<II', 1, 2) + bytes(12) + struct.pack('<I', data_size) + bytes(40)
    head += struct.pack('<IIII', 16, at - 68, at + len(nib) - 68, at + len(nib) + len(byt) - 68)
    return head + opb + nib + byt + wrd

def wave(data_size):
    return b'RIFF' + struct.pack('<I', 36 + data_size) + b'WAVEfmt ' + \
        struct.pack('<IHHIIHH', 16, 1, 1, 22050, 44100, 2, 16) + b'data' + struct.pack('<I', data_size)

def repeats(value, count):
    """A literal, then `count` repeats of 255: every sample is value x 8."""
    opb = (((1 << (3 * count)) - 1) << 3).to_bytes((3 * (count + 1) + 7) // 8, 'little')
    samples = 1 + 255 * count
    return member(opb, b'', bytes([255]) * count, struct.pack('<h', value), 2 * samples), samples

def capf(members):
    index, data, off = bytearray(), bytearray(), 32 + 40 * len(members)
    for name, b in members:
        index += struct.pack('<II', off + len(data), len(b)) + name.ljust(32, b'\0')
        data += b
    return b'CAPF' + bytes(8) + struct.pack('<I', len(members)) + bytes(16) + index + data

def run(archive, out):
    """Exit status, standard error and peak resident memory (KB) of one run."""
    os.makedirs(out)
    with open(os.path.join(work, 'stderr'), 'wb') as err:
        p = subprocess.Popen([prog, 'run', '219', '--input', archive, '--output', out + '/'],
                             stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, open(os.path.join(work, 'stderr'), 'rb').read().decode(errors='replace'), usage.ru_maxrss

# ---- The repeat-code voice between two ordinary ones ----
a, wa = wpd([(0, 100), (1, 5), (7, 3), (4, 200), (3, 17)])
c, wc = wpd([(0, -300), (2, 9), (7, 40), (3, 255)])
big, big_samples = repeats(1234, 500_000)
small = os.path.join(work, 'small.pac')
open(small, 'wb').write(capf([(b'a.wpd', a), (b'c.wpd', c)]))
three = os.path.join(work, 'three.pac')
open(three, 'wb').write(capf([(b'a.wpd', a), (b'big.wpd', big), (b'c.wpd', c)]))

status, err, base_kb = run(small, os.path.join(work, 'small'))
if status != 0: problems.append('small.pac: exit %d\n%s' % (status, err))
status, err, peak_kb = run(three, os.path.join(work, 'three'))
if status != 0: problems.append('three.pac: exit %d\n%s' % (status, err))
if peak_kb - base_kb > 64 * 1024:
    problems.append('three.pac: peak %d KB, %d KB above the small run (limit 65536)' % (peak_kb, peak_kb - base_kb))
out = os.path.join(work, 'three')
if sorted(os.listdir(out)) != ['a.wav', 'big.wav', 'c.wav']: problems.append('three.pac wrote %s' % os.listdir(out))
for name, expected in [('a.wav', wave(len(wa)) + wa), ('c.wav', wave(len(wc)) + wc)]:
    if open(os.path.join(out, name), 'rb').read() != expected: problems.append('three.pac: %s differs' % name)
with open(os.path.join(out, 'big.wav'), 'rb') as f:
    if f.read(44) != wave(2 * big_samples): problems.append('three.pac: big.wav header differs')
    piece, left = struct.pack('<h', 1234 * 8) * (1 << 19), 2 * big_samples
    while left:
        want = piece[:min(len(piece), left)]
        if f.read(len(want)) != want:
            problems.append('three.pac: big.wav samples differ'); break
        left -= len(want)
    if f.read(1): problems.append('three.pac: big.wav too long')
os.remove(os.path.join(out, 'big.wav'))
print('repeat voice: peak %d KB, small run %d KB' % (peak_kb, base_kb))

# ---- The archive truncated to a third while the run goes on ----
members, expected, n = [], {}, 3000
for i in range(n):
    b, data = wpd([(0, i - 1500), (7, 200)] + [(1, i % 16), (7, 255)] * 40)
    name = 'v%04d.wpd' % i
    members.append((name.encode(), b))
    expected['v%04d.wav' % i] = wave(len(data)) + data
archive = capf(members)
shrinking = os.path.join(work, 'shrinking.pac')
open(shrinking, 'wb').write(archive)
cut_at = len(archive) // 3
out = os.path.join(work, 'shrinking')
os.makedirs(out)
# A fault must end the run as the signal it is, not as the sanitizer's report.
env = dict(os.environ, ASAN_OPTIONS=os.environ.get('ASAN_OPTIONS', '') + ':handle_sigbus=0')
with open(os.path.join(work, 'stderr'), 'wb') as err:
    p = subprocess.Popen([prog, 'run', '219', '--input', shrinking, '--output', out + '/'],
                         stdout=subprocess.DEVNULL, stderr=err, env=env)
    while p.poll() is None and sum(f.endswith('.wav') for f in os.listdir(out)) < 5: time.sleep(0.0005)
    cut_in_time = p.poll() is None
    os.truncate(shrinking, cut_at)
    status = p.wait()
err = open(os.path.join(work, 'stderr'), 'rb').read().decode(errors='replace')
if not cut_in_time: problems.append('shrinking.pac: the run ended before the cut')
if status != 1 or 'Sanitizer' in err: problems.append('shrinking.pac: exit %d (want 1, no signal)\n%s' % (status, err[-2000:]))
end = 32 + 40 * n
past_the_cut = 0
for name, b in members:
    end += len(b)
    shown, wav = name.decode(), name.decode()[:-3] + 'wav'
    path = os.path.join(out, wav)
    if end > cut_at:
        past_the_cut += 1
        if os.path.exists(path):
            problems.append('shrinking.pac: %s written from past the cut' % wav)
        if shown + ': アーカイブが途中で終わっています' not in err:
            problems.append('shrinking.pac: %s not named as cut' % shown)
    elif not os.path.exists(path) or open(path, 'rb').read() != expected[wav]:
        problems.append('shrinking.pac: %s missing or wrong' % wav)
print('shrinking archive: %d of %d members past the cut' % (past_the_cut, n))

for p in problems[:40]: print(p)
sys.exit(1 if problems else 0)
PY
echo "ok"
