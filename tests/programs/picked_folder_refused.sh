#!/usr/bin/env bash
# A picked output folder that cannot be made is said once, with its reason,
# whatever the cause and whether it shows when the run starts (a symbolic link
# that leads nowhere) or only when the first file makes the folder (/sys refuses
# it with EPERM, /proc with ENOENT): one line, no member line, nothing made,
# status 1, no completion box. The GIFT command (40253) and the CD-DA command
# (40131) go through the same door, and so do the sound header commands
# (40129, .px files kept as WAVE or made Ogg Vorbis).
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"

export QUILLMARCH_HOME="$work/home"
"$QM_BIN/tests/pack_samples" gift "$work/s" >/dev/null
"$QM_BIN/tests/cd_samples" "$work/cd" >/dev/null
ln -s "$work/nowhere" "$work/dangling"
mkdir "$work/px"
for n in a b; do head -c 1044 /dev/urandom >"$work/px/$n.px"; done

# The rows: name|picked folder|its reason|what it needs. Names under /sys and
# /proc that nothing there holds.
pseudo="qm-picked-$$"
rows=(
  "a link that leads nowhere|$work/dangling|リンクの先がありません|"
  "below a link that leads nowhere|$work/dangling/a/b|リンクの先がありません|"
  "under /sys|/sys/$pseudo/out|書き込みが許可されていません|sysfs"
  "under /proc|/proc/$pseudo/out|ファイルまたはフォルダが見つかりません|proc"
)

# Why the file system of ROOT (sysfs or proc) cannot be had here, or nothing.
unavailable() {
  local want=$1 root=/${1/sysfs/sys}
  if [ "$(id -u)" != 0 ]; then
    echo "not root: $root is refused as a folder that may not be written"
  elif [ "$(stat -f -c %T "$root" 2>/dev/null)" != "$want" ]; then
    echo "no $want at $root"
  elif [ ! -w "$root" ]; then
    echo "$root is read-only here"
  elif [ -e "$root/$pseudo" ]; then
    echo "$root/$pseudo exists"
  fi
}

box='[QuillmarchTern] 次のファイルは書き出せませんでした\n'
for row in "${rows[@]}"; do
  IFS='|' read -r name picked reason needs <<<"$row"
  if [ -n "$needs" ]; then
    why=$(unavailable "$needs")
    if [ -n "$why" ]; then
      echo "skipped ($name): $why"
      continue
    fi
  fi
  line="$picked: 保存先フォルダを作れません（$reason）"

  # Every member of the archive would go there.
  status=0
  out=$("$qt" run 40253 --input "$work/s/good.pak" --output "$picked" 2>"$work/err.txt") || status=$?
  [ "$status" = 1 ] || fail "$name: 40253 exited $status: $out"
  [ "$out" = "$box$line" ] || fail "$name: 40253 did not say it once: $out"

  # The CD's tracks likewise, after the drive's two boxes and the Ogg Vorbis question.
  status=0
  out=$(QUILLMARCH_FAKE_CD="$work/cd/disc.txt" "$qt" run 40131 --input /dev/sr0 --output "$picked" --answer no \
    2>"$work/err.txt") || status=$?
  [ "$status" = 1 ] || fail "$name: 40131 exited $status: $out"
  [ "$(wc -l <<<"$out")" = 4 ] || fail "$name: 40131 showed more than the drive's boxes, its question and the one line: $out"
  [ "$(tail -n 1 <<<"$out")" = "$box$line" ] || fail "$name: 40131 did not say it once: $out"

  for ogg in no yes; do
    status=0
    out=$("$qt" run 40129 --input "$work/px" --output "$picked" --answer "$ogg" 2>"$work/err.txt") || status=$?
    [ "$status" = 1 ] || fail "$name: 40129 ($ogg) exited $status: $out"
    [ "$(tail -n 1 <<<"$out")" = "$box$line" ] || fail "$name: 40129 ($ogg) did not say it once: $out"
  done

  [ ! -e "$work/nowhere" ] || fail "$name: the link's target was made"
  [ ! -e "/sys/$pseudo" ] && [ ! -e "/proc/$pseudo" ] || fail "$name: a folder was made"
done

# A member refused for its own name is still named when the folder fails only at
# the first file (the run had begun): beside the one line, never for each member.
if why=$(unavailable sysfs) && [ -n "$why" ]; then
  echo "skipped (a refused name beside /sys): $why"
else
  picked="/sys/$pseudo/out"
  status=0
  out=$("$qt" run 40253 --input "$work/s/hostile.pak" --output "$picked" 2>"$work/err.txt") || status=$?
  [ "$status" = 1 ] || fail "refused name: exited $status: $out"
  [ "$(wc -l <<<"$out")" = 1 ] || fail "refused name: more than the run's one box: $out"
  grep -Fq '..\x: 保存先フォルダの外を指す名前です' <<<"$out" || fail "refused name: not named: $out"
  [ "$(grep -o '保存先フォルダを作れません' <<<"$out" | wc -l)" = 1 ] || fail "refused name: the folder not said once: $out"
  ! grep -Fq '書き出せません（' <<<"$out" || fail "refused name: a member listed for the folder: $out"
  [ ! -e "/sys/$pseudo" ] || fail "refused name: a folder was made"
fi
echo ok
