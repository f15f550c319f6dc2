#!/usr/bin/env bash
# `quillmarch-tern run 203` writes the carried program as "wardpak.dll" into the
# system folder, starts it, waits for it and deletes it; a launch whose range is
# empty shows "ProcessError" and starts nothing.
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

# The build itself appends the compressor behind the converter.
[ "$(tail -c 8 "$qt")" = QMCARRY1 ] || fail "the built converter has no footer"
echo ok
