#!/usr/bin/env bash
# `quillmarch-tern run 203` writes the carried program as "wardpak.dll" into the
# system folder, starts it, waits for it and deletes it; a launch whose range is
# empty shows "ProcessError" and starts nothing, and so does one whose program
# cannot run, fails or is killed, its file deleted all the same. (The real
# carried program's own start is launch_carried_window.sh.)
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
append="$QM_BIN/converter/qm_append_programs"

# A converter that carries a small program of our own in the compressor's range.
cat > "$work/marker.sh" <<'PROG'
#!/bin/sh
[ -f "$0" ] && printf '%s\n' "$0" > "$QM_LAUNCH_MARKER"
PROG
cp "$qt" "$work/qt"
"$append" "$work/qt" 40059= 40158= 40188= 40241= 199= "203=$work/marker.sh" 0= 222= 40251= || fail "append failed"

export QUILLMARCH_HOME="$work/home" QM_LAUNCH_MARKER="$work/marker"
out=$("$work/qt" run 203) || true
grep -Fq '[QuillmarchTern] 対象ファイルに対して圧縮と暗号化を行ないます。' <<<"$out" || fail "no description box in: $out"
[ -f "$work/marker" ] || fail "the carried program did not run: $out"
ran=$(cat "$work/marker")
case "$ran" in
  "$work/home/system/"*/wardpak.dll) ;;
  *) fail "ran from $ran" ;;
esac
[ ! -e "$ran" ] || fail "wardpak.dll was not deleted"
grep -Fq ProcessError <<<"$out" && fail "ProcessError after a good launch"

rm -f "$work/marker"
out=$("$work/qt" run 40188) || true
grep -Fxq '[QuillmarchTern] ProcessError' <<<"$out" || fail "empty range: no ProcessError in: $out"
[ ! -e "$work/marker" ] || fail "empty range started something"

# Carried programs that do not end well: each shows "ProcessError" once, after
# the description box, and leaves no file behind.
printf '\177ELF\002\001' >"$work/cut"
{ cat "$work/marker.sh"; echo 'exit 3'; } >"$work/exit3.sh"
{ cat "$work/marker.sh"; echo 'kill -9 $$'; } >"$work/killed.sh"
for row in "cut:no" "exit3.sh:yes" "killed.sh:yes"; do
  name=${row%%:*} runs=${row##*:}
  rm -f "$work/marker"
  cp "$qt" "$work/qt"
  "$append" "$work/qt" "203=$work/$name" || fail "$name: append failed"
  out=$("$work/qt" run 203) || true
  [ "$(grep -c '^\[QuillmarchTern\] ' <<<"$out")" = 2 ] && grep -Fxq '[QuillmarchTern] ProcessError' <<<"$out" ||
    fail "$name: not the description box and ProcessError: $out"
  if [ "$runs" = yes ]; then [ -f "$work/marker" ] || fail "$name: the carried program did not run"; fi
  [ -z "$(ls -A "$work/home/system/launch")" ] || fail "$name: left $(ls -A "$work/home/system/launch")"
done

# The build itself appends the compressor behind the converter: its window
# program, byte for byte, in the range of 203.
[ "$(tail -c 8 "$qt")" = QMCARRY1 ] || fail "the built converter has no footer"
python3 - "$qt" "$QM_BIN/compressor/wardpress-window" <<'PY' || fail "203 does not carry wardpress-window"
import struct, sys
data = open(sys.argv[1], "rb").read()
count, _ = struct.unpack_from("<IQ", data, len(data) - 20)
records = len(data) - 20 - 20 * count
ranges = {}
for i in range(count):
    cid, off, size = struct.unpack_from("<IQQ", data, records + 20 * i)
    ranges[cid] = data[off:off + size]
sys.exit(0 if ranges.get(203) == open(sys.argv[2], "rb").read() else 1)
PY
echo ok
