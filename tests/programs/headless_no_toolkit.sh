#!/usr/bin/env bash
# The headless roads load no window toolkit: the dynamic loader's own list of
# the files it mapped (LD_DEBUG=files, written to a file of its own so the
# programs' output stays as it is) names no libwx or libgtk for the converter's
# menu and extraction, wardpress's compress and expand and vespra's headless
# run on the sample game the build makes, nor the fonts or the sound device
# where the road draws and plays nothing. And the window road, with its window
# program gone, says so in words and ends with 1.
set -euo pipefail
source "$(dirname "$0")/program_prologue.bash"
vespra="$QM_BIN/runner/vespra"
export QUILLMARCH_HOME="$work/home"

# Runs "$@" with the loader's list in $work/ld.NAME.PID; $status is its exit status.
traced() {
  local name=$1
  shift
  status=0
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld.$name" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
}
# Fails unless road NAME mapped the C library (the list is real) and none of
# the libraries after it; a file per process, the road's children included.
maps_none_of() {
  local name=$1
  shift
  local list
  list=$(cat "$work/ld.$name".* 2>/dev/null | sed -n 's/^[[:space:]]*[0-9]*:[[:space:]]*file=\([^ ]*\) .*/\1/p')
  grep -q '^libc\.so' <<<"$list" || fail "$name: no loader list: $(head -c 300 "$work/$name.err")"
  local lib
  for lib in "$@"; do
    if grep -q "^$lib" <<<"$list"; then fail "$name mapped $(grep "^$lib" <<<"$list" | head -1)"; fi
  done
}
toolkit=(libwx_ libgtk-3 libgdk-3)
fonts_and_sound=(libfreetype libfontconfig libSDL2)

traced menu "$qt" menu
[ "$status" = 0 ] || fail "menu: exit $status: $(cat "$work/menu.err")"
grep -q '^+ ' "$work/menu.out" || fail "menu printed no tree: $(head -c 300 "$work/menu.out")"
maps_none_of menu "${toolkit[@]}" "${fonts_and_sound[@]}"

python3 "$QM_SRC/scripts/gift_sample.py" "$work/sample.pak" "$work/expected" || fail "the sample writer failed"
mkdir "$work/out"
traced extract "$qt" run 40253 --input "$work/sample.pak" --output "$work/out"
[ "$status" = 0 ] || fail "extraction: exit $status: $(cat "$work/extract.out" "$work/extract.err")"
diff -r "$work/expected" "$work/out" >&2 || fail "extraction: the members differ from the sample's"
maps_none_of extract "${toolkit[@]}" "${fonts_and_sound[@]}"

mkdir "$work/cert"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "run 216 failed"
mkdir "$work/src" "$work/packed" "$work/unpacked"
head -c 100000 /dev/urandom >"$work/src/f"
cp "$work/src/f" "$work/orig"
traced compress "$wp" run 40001 --input "$work/src/f" --output "$work/packed" --certificate "$work/cert/qmp_gencert.crt"
[ "$status" = 0 ] || fail "compress: exit $status: $(cat "$work/compress.err")"
maps_none_of compress "${toolkit[@]}" "${fonts_and_sound[@]}"
rm "$work/src/f"
traced expand "$wp" run 40002 --input "$work/packed/f.bnd" --output "$work/unpacked" \
  --certificate "$work/cert/qmp_gencert.crt"
[ "$status" = 0 ] || fail "expand: exit $status: $(cat "$work/expand.err")"
cmp -s "$work/orig" "$work/src/f" || fail "expand: not restored byte for byte"
maps_none_of expand "${toolkit[@]}" "${fonts_and_sound[@]}"

# The build's sample game, copied: the runner writes its log beside the game.
cp -r "$QM_BIN/sample-game/game" "$work/game"
mkdir "$work/save"
traced play "$vespra" --headless --base_dir "$work/game" --save_dir "$work/save" --run-ms 1000 \
  --dump-at "500:$work/frame.png"
[ "$status" = 0 ] || fail "vespra --headless: exit $status: $(cat "$work/play.err")"
[ "$(head -c 8 "$work/frame.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "vespra --headless drew no frame"
maps_none_of play "${toolkit[@]}" libSDL2

# The converter's front alone, without its window program beside it.
mkdir "$work/alone"
cp "$qt" "$work/alone/quillmarch-tern"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$work/alone/quillmarch-tern" >"$work/alone.out" 2>"$work/alone.err" || status=$?
[ "$status" = 1 ] || fail "without its window program: exit $status"
[ "$(cat "$work/alone.err")" = "quillmarch-tern: ウィンドウのプログラムを起動できません: $work/alone/quillmarch-tern-window（見つかりません）" ] ||
  fail "without its window program: $(cat "$work/alone.err")"
[ ! -s "$work/alone.out" ] || fail "without its window program: printed $(cat "$work/alone.out")"
echo ok
