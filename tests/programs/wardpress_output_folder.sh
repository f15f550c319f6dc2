#!/usr/bin/env bash
# wardpress makes a missing output folder as the converter makes its picked
# folder: at the file it writes, with the folders above it that are missing; a
# run refused before it writes makes none; a folder that cannot be made is said
# in its "err" box's few words, and on standard error with the folder and why.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"

export QUILLMARCH_HOME="$work/home"
mkdir -p "$work/cert" "$work/src"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "run 216 failed"
crt="$work/cert/qmp_gencert.crt"
head -c 70000 /dev/urandom >"$work/src/song.wav"
cp "$work/src/song.wav" "$work/orig"

done_box='[Wardpress256] 処理を完了しました'
# Runs wardpress; sets $out, $status and $err.
wp_run() {
  status=0
  out=$("$wp" run "$@" 2>"$work/err.txt") || status=$?
  err=$(cat "$work/err.txt")
}

# Compress into a folder two levels below one that exists.
wp_run 40001 --input "$work/src/song.wav" --output "$work/new/a/b" --certificate "$crt"
[ "$status" = 0 ] || fail "compress: exit $status: $out $err"
[ "$out" = "$done_box" ] || fail "compress: boxes: $out"
[ -s "$work/new/a/b/song.bnd" ] || fail "compress: no song.bnd in the made folder"

# Expand into another such folder while the original stands: the .out lands there.
wp_run 40002 --input "$work/new/a/b/song.bnd" --output "$work/x/c/d" --certificate "$crt"
[ "$status" = 0 ] || fail "expand: exit $status: $out $err"
grep -Fq "$done_box" <<<"$out" || fail "expand: no completion box: $out"
cmp -s "$work/orig" "$work/x/c/d/song.out" || fail "expand: song.out is not the file"

# Expand into a third while the original's place is free: made, then the file goes home.
rm "$work/src/song.wav"
wp_run 40002 --input "$work/new/a/b/song.bnd" --output "$work/y/e/f" --certificate "$crt"
[ "$status" = 0 ] || fail "expand home: exit $status: $out $err"
grep -Fq "$done_box" <<<"$out" || fail "expand home: no completion box: $out"
cmp -s "$work/orig" "$work/src/song.wav" || fail "expand home: not restored"
[ -d "$work/y/e/f" ] && [ -z "$(ls -A "$work/y/e/f")" ] || fail "expand home: the folder is not there, empty"

# Runs refused before they write make no folder.
head -c 257 /dev/urandom >"$work/wrong.crt"
wp_run 40001 --input "$work/src/song.wav" --output "$work/r1/a" --certificate "$work/no.crt"
[ "$status" = 1 ] || fail "missing certificate: exit $status"
wp_run 40002 --input "$work/new/a/b/song.bnd" --output "$work/r2/a" --certificate "$work/wrong.crt"
[ "$status" = 1 ] || fail "wrong certificate: exit $status"
wp_run 40001 --input "$work/src/none.wav" --output "$work/r3/a" --certificate "$crt"
[ "$status" = 1 ] || fail "missing input: exit $status"
for r in r1 r2 r3; do
  [ ! -e "$work/$r" ] || fail "a refused run made $r"
done

# Folders that cannot be made: the box, and standard error with the folder and why.
echo x >"$work/file"
ln -s "$work/nowhere" "$work/dangling"
pseudo="qm-picked-$$"
rows=(
  "below a file|$work/file/out|フォルダではないものがパスの途中にあります|"
  "a link that leads nowhere|$work/dangling|リンクの先がありません|"
  "under /sys|/sys/$pseudo/out|書き込みが許可されていません|sys"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name picked reason needs <<<"$row"
  if [ "$needs" = sys ]; then
    if [ "$(id -u)" != 0 ] || [ "$(stat -f -c %T /sys 2>/dev/null)" != sysfs ] || [ ! -w /sys ] ||
      [ -e "/sys/$pseudo" ]; then
      echo "skipped ($name): not root, or no writable sysfs at /sys"
      continue
    fi
  fi
  for id in 40001 40002; do
    input="$work/src/song.wav"
    [ "$id" = 40002 ] && input="$work/new/a/b/song.bnd"
    wp_run "$id" --input "$input" --output "$picked" --certificate "$crt"
    [ "$status" = 1 ] || fail "$name, $id: exit $status: $out"
    [ "$out" = '[err] outnput file err!' ] || fail "$name, $id: boxes: $out"
    [ "$err" = "wardpress: $picked: 保存先フォルダを作れません（$reason）" ] || fail "$name, $id: standard error: $err"
  done
done
[ ! -e "$work/nowhere" ] && [ ! -e "/sys/$pseudo" ] || fail "a folder was made"
echo ok
