#!/usr/bin/env bash
# Standard error speaks one language, the boxes' own: runs that end in usage
# errors, damaged and cut archives, inputs of no format, left-over answers,
# unknown commands, picks not given, sounds whose stored sizes disagree, CD sectors that never
# read and drives that never answer, Ogg streams that do not decode and damaged
# compressed containers leave no English sentence there; nor do the notes a
# question box gets on standard output when it stops a run. Command syntax,
# program, format and file names are not sentences and are taken out before the
# check.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"

export QUILLMARCH_HOME="$work/home"
mkdir -p "$work/o" "$work/empty"
: >"$work/empty.ogg"
head -c 4096 /dev/zero >"$work/junk.lib"
# GIFT: a head that claims more records than the file holds, and one whose only member is cut.
head -c 40 /dev/zero >"$work/damaged.pak"
python3 - "$work/cut.pak" <<'EOF'
import struct, sys
rec = lambda name, off, size: name.ljust(52, b"\0") + struct.pack("<II", off, size) + bytes(4)
head = bytearray(64)
head[56:60] = struct.pack("<I", 2)
open(sys.argv[1], "wb").write(bytes(head) + rec(b"a.bin", 0, 1000) + bytes(10))
EOF

# Sounds whose stored sizes disagree with the data that follows, and folders without their files.
python3 - "$work" <<'EOF'
import struct, sys
w = sys.argv[1]
block = b'\x10\0\0\0' + struct.pack('<HHIIHH', 1, 2, 22050, 88200, 4, 16)
open(w + '/bgm.yav', 'wb').write(block[:20] + b'\0\0' + struct.pack('<I', 12345) + bytes(600))
open(w + '/se.pcm', 'wb').write(b'XPCM' + struct.pack('<I', 999) + b'\0' + block[1:] + bytes(600))
EOF
head -c 5000 /dev/zero >"$work/junk.ogg"
# A disc with a sector that never reads, a drive that never answers, a script that does not read.
cd_disc='drive\ntrack 1 0x14 0\ntrack 2 0x10 100\ntrack 3 0x10 107\nleadout 160\n'
printf "${cd_disc}fail 125 always\n" >"$work/bad.cd"
printf "${cd_disc}hang\n" >"$work/hang.cd"
printf 'drive 99\n' >"$work/broken.cd"

err="$work/err"
out="$work/out"
: >"$err"
: >"$out"
# say COMMAND...: runs it, whatever its status, and gathers its standard output and error.
say() { "$@" >>"$out" 2>>"$err" || true; }
say "$qt" run
say "$qt" run abc
say "$qt" run 9999
say "$qt" run 40253 --bogus x
say "$qt" run 40253 --input "$work/damaged.pak" --output "$work/o"
say "$qt" run 40253 --input "$work/cut.pak" --output "$work/o" --answer yes
say "$qt" run 40190 --input "$work/junk.lib" --output "$work/o"
say "$qt" run 40121 --input "$work/empty.ogg" --output "$work/o"
say "$qt" run 40060 --input "$work/empty" --output "$work/o"
say "$qt" run 40121 --input "$work/junk.ogg" --output "$work/o"
say "$qt" run 40230 --input "$work/bgm.yav" --output "$work/o"
say "$qt" run 40038 --input "$work/se.pcm" --output "$work/o"
say "$qt" run 40129 --input "$work/empty" --output "$work/o" --answer no
say "$qt" run 40109 --input "$work/empty" --output "$work/o"
say "$qt" run 191 --input "$work/empty" --output "$work/o"
for disc in bad hang broken; do
  say env QUILLMARCH_FAKE_CD="$work/$disc.cd" "$qt" run 40131 --input /dev/sr0 --output "$work/cd-$disc" --answer no
done
# Questions that stop the run: no answer, and an answer that does not fit.
say "$qt" run 40129 --input "$work/empty" --output "$work/o"
say "$qt" run 40129 --input "$work/empty" --output "$work/o" --answer ok
say "$wp" run
say "$wp" run 40003
# Picks the command line left out.
say "$qt" run 40253 --output "$work/o"
say "$wp" run 40001 --input "$work/empty.ogg" --output "$work/o"
# Containers: a wrong certificate, a changed byte in the middle, a header cut short.
mkdir -p "$work/cert" "$work/bnd" "$work/back"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "no certificate"
head -c 300000 /dev/urandom >"$work/data"
"$wp" run 40001 --input "$work/data" --output "$work/bnd" --certificate "$work/cert/qmp_gencert.crt" >/dev/null ||
  fail "compress failed"
head -c 257 /dev/urandom >"$work/other.crt"
cp "$work/bnd/data.bnd" "$work/middle.bnd"
printf '\x55' | dd of="$work/middle.bnd" bs=1 seek=150000 conv=notrunc status=none
head -c 30 "$work/bnd/data.bnd" >"$work/cut.bnd"
say "$wp" run 40002 --input "$work/bnd/data.bnd" --output "$work/back" --certificate "$work/other.crt"
for bnd in middle cut; do
  say "$wp" run 40002 --input "$work/$bnd.bnd" --output "$work/back" --certificate "$work/cert/qmp_gencert.crt"
done
cat "$err"

# The lines that must be there, so that the check below reads real runs.
grep -Fq 'a.bin: アーカイブが途中で終わっています' "$err" || fail "no cut member line"
grep -Fq '目次を読めません' "$err" || fail "no damaged index line"
grep -Fq 'どのボックスも受け取らなかった回答' "$err" || fail "no left-over answer line"
grep -Fq 'Ogg Vorbis のストリームがありません' "$err" || fail "no line for an input of no format"
grep -Fq 'junk.ogg: Ogg のビットストリームではありません' "$err" || fail "no reason for the Ogg box"
grep -Fq 'bgm.yav: データ長の欄は 12345' "$err" || fail "no line for the stored length kept"
grep -Fq 'se.pcm: 大きさの欄は 999' "$err" || fail "no line for the stored size replaced"
grep -Fq '*.px のファイルがありません' "$err" || fail "no line for a folder without .px files"
grep -Fq '*.pcm のファイルがありません' "$err" || fail "no line for a folder without .pcm files"
grep -Fq '*.str のファイルが' "$err" || fail "no line for a folder without .str files"
grep -Fq 'Track03.wav: セクタ 125 が読めません（その前の 18 セクタを書き出しました）' "$err" || fail "no bad sector line"
grep -Fq 'トラック 3 を読み込み中…' "$err" || fail "no progress line of the rip"
grep -Fq 'センスキー 3、追加センスコード 11/00' "$err" || fail "no line for a read command that failed"
grep -Fq '7 種類の読み込み命令のどれでもセクタ 100 を読めません' "$err" || fail "no line for a drive that never answers"
grep -Fq '1 行目: drive の後には装置の種類' "$err" || fail "no line for a drive script that does not read"
grep -Fq '証明書が違うか、ヘッダー（バイト 0 から' "$err" || fail "no reason for a wrong certificate"
grep -Eq 'middle\.bnd: バイト [0-9]+ からのデータが壊れています' "$err" || fail "no reason for a damaged container"
grep -Fq 'cut.bnd: ヘッダーが途中で終わっています' "$err" || fail "no reason for a cut container"
grep -Fqx 'quillmarch-tern: --input が指定されていません' "$err" || fail "no line for an input not given"
grep -Fqx 'wardpress: --certificate が指定されていません' "$err" || fail "no line for a certificate not given"

# What is not a sentence: paths and devices, file names, program and option
# names, the usage's syntax, a drive script's keyword and variable, format names.
rest=$(sed -e "s|$work[^ :）]*|PATH|g" -e 's|/dev/sr[0-9]*|PATH|g' \
  -e 's/quillmarch-tern\|wardpress\|QUILLMARCH_FAKE_CD//g' \
  -e 's/--[a-z]\+//g' \
  -e 's/[A-Za-z0-9_*-]*\.[a-z0-9]\{2,3\}\b//g' \
  -e 's/\b\(yes\|no\|ok\|cancel\|run\|menu\|ID\|PATH\|DIR\|FILE\|abc\|drive\)\b//g' \
  -e 's/OggVorbis\|\b\(Ogg\|Vorbis\|WAVE\|LibPack\|PCM\|bbm\|bin\)\b//g' "$err")
if grep -E '[A-Za-z]{3,}' <<<"$rest"; then fail "English on standard error (above)"; fi

# A question that stops a run says why after its answer, in the same language.
notes=$(grep -o ' -> [a-z]*.*$' "$out" | sed -e 's/^ -> [a-z]*//' -e 's/--answer//g')
grep -Fq '回答がないため' <<<"$notes" || fail "no note for a question without an answer: $(cat "$out")"
grep -Fq 'このボックスに合わない' <<<"$notes" || fail "no note for an answer that does not fit: $(cat "$out")"
if grep -E '[A-Za-z]{3,}' <<<"$notes"; then fail "English in the notes of the boxes (above)"; fi
echo "ok: standard error is in Japanese"
