#!/usr/bin/env bash
# `quillmarch-tern run 40119` on a generated wind bgm.pak (every byte negated):
# the two stereo Ogg members become whole WAVE files, the 21 others come out as
# plain bytes; an archive whose sixth entry is empty keeps the first five and exits 1.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
cd "$work"

# Two short stereo tones, encoded by the reference encoder.
python3 - <<'PY'
import math, struct, wave
for n, (f, frames) in enumerate([(440, 22050), (660, 30000)], 1):
    with wave.open(f"b0{n}.src.wav", "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<hh", int(8000 * math.sin(2 * math.pi * f * i / 44100)),
                                           int(6000 * math.sin(2 * math.pi * f * 1.5 * i / 44100)))
                               for i in range(frames)))
PY
oggenc -Q -o b01.ogg b01.src.wav
oggenc -Q -o b02.ogg b02.src.wav
oggdec -Q -o b01.ref.wav b01.ogg
oggdec -Q -o b02.ref.wav b02.ogg

# The archive: a 451-byte index of 23 entries (length, name, size, offset from byte 451),
# then the members; `entries` limits how many entries the index holds.
make_pak() {
  python3 - "$1" "$2" <<'PY'
import os, struct, sys
out, entries = sys.argv[1], int(sys.argv[2])
members = [("b01.ogg", open("b01.ogg", "rb").read()), ("b02.ogg", open("b02.ogg", "rb").read())]
members += [(f"m{i:02d}.dat", bytes((i * 37 + k) % 256 for k in range(i * 5))) for i in range(21)]
os.makedirs("plain", exist_ok=True)
index, data = bytearray(4), bytearray()
for name, body in members[:entries]:
    index += struct.pack("<I", len(name) + 8) + name.encode() + struct.pack("<II", len(body), len(data))
    data += body
    open(os.path.join("plain", name), "wb").write(body)
assert len(index) <= 451
raw = bytes(index) + bytes(451 - len(index)) + bytes(data)
open(out, "wb").write(bytes((256 - b) % 256 for b in raw))
PY
}

data_bytes() { python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnchannels(), w.getnframes())' "$1"; }

make_pak bgm.pak 23
mkdir out
out=$("$qt" run 40119 --input bgm.pak --output out/ --always yes) || fail "40119 failed: $out"
echo "$out"
grep -Fq '[Quillmarch Tern] BGMファイルは[Ogg Vorbis]形式で保存されているため' <<<"$out" || fail "no info box in: $out"
grep -Fq 'この作業を実行するには出力先に[720MB]の空き領域を必要とします。' <<<"$out" || fail "no [720MB] in: $out"
grep -Fxq '[Quillmarch Tern] 処理を完了しました' <<<"$out" || fail "no completion box in: $out"
for n in 1 2; do
  [ -f out/b0$n.wav ] || fail "no out/b0$n.wav"
  [ ! -e out/b0$n.ogg ] || fail "out/b0$n.ogg left behind"
  [ "$(data_bytes out/b0$n.wav)" = "$(data_bytes b0$n.ref.wav)" ] ||
    fail "out/b0$n.wav: $(data_bytes out/b0$n.wav) (channels frames), oggdec: $(data_bytes b0$n.ref.wav)"
done
for f in plain/m*.dat; do
  cmp -s "$f" "out/${f#plain/}" || fail "out/${f#plain/} differs from the member's bytes"
done
[ "$(ls out | wc -l)" -eq 23 ] || fail "out/ holds $(ls out | wc -l) files, not 23"

# Only five entries where the archive's index must hold 23: damage after the fifth.
rm -rf out plain && mkdir out
make_pak short.pak 5
set +e
out=$("$qt" run 40119 --input short.pak --output out/ --always yes)
rc=$?
set -e
[ $rc -eq 1 ] || fail "damaged archive exited $rc: $out"
grep -Fxq '[QuillmarchTern] ファイルに問題があります' <<<"$out" || fail "no damage box in: $out"
! grep -Fq '処理を完了しました' <<<"$out" || fail "completion box after damage: $out"
[ "$(ls out | sort | tr '\n' ' ')" = "b01.wav b02.wav m00.dat m01.dat m02.dat " ] || fail "out/ holds: $(ls out)"
echo ok
