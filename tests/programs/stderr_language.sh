#!/usr/bin/env bash
# Standard error speaks one language, the boxes' own: runs that end in usage
# errors, damaged and cut archives, inputs of no format, left-over answers and
# unknown commands leave no English sentence there. Command syntax, program,
# format and file names are not sentences and are taken out before the check.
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

err="$work/err"
: >"$err"
# say COMMAND...: runs it, whatever its status, and gathers its standard error.
say() { "$@" >/dev/null 2>>"$err" || true; }
say "$qt" run
say "$qt" run abc
say "$qt" run 9999
say "$qt" run 40253 --bogus x
say "$qt" run 40253 --input "$work/damaged.pak" --output "$work/o"
say "$qt" run 40253 --input "$work/cut.pak" --output "$work/o" --answer yes
say "$qt" run 40190 --input "$work/junk.lib" --output "$work/o"
say "$qt" run 40121 --input "$work/empty.ogg" --output "$work/o"
say "$qt" run 40060 --input "$work/empty" --output "$work/o"
say "$wp" run
say "$wp" run 40003
cat "$err"

# The lines that must be there, so that the check below reads real runs.
grep -Fq 'a.bin: アーカイブが途中で終わっています' "$err" || fail "no cut member line"
grep -Fq '目次を読めません' "$err" || fail "no damaged index line"
grep -Fq 'どのボックスも受け取らなかった回答' "$err" || fail "no left-over answer line"
grep -Fq 'Ogg Vorbis のストリームがありません' "$err" || fail "no line for an input of no format"

# What is not a sentence: paths, program and option names, the usage's syntax, format names.
rest=$(sed -e "s|$work[^ :）]*|PATH|g" \
  -e 's/quillmarch-tern\|wardpress//g' \
  -e 's/--[a-z]\+//g' \
  -e 's/\b\(yes\|no\|ok\|cancel\|run\|menu\|ID\|PATH\|DIR\|FILE\|abc\)\b//g' \
  -e 's/\b\(Ogg\|Vorbis\|WAVE\|LibPack\|PCM\|bbm\|bin\)\b//g' "$err")
if grep -E '[A-Za-z]{3,}' <<<"$rest"; then fail "English on standard error (above)"; fi
echo "ok: standard error is in Japanese"
