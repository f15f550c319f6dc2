#!/usr/bin/env bash
# `quillmarch-tern run 40228` turns a regrips sound into a WAVE: every byte b as 255 - b.
set -euo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bytes() { od -An -v -tu1 "$1" | tr -s ' \n' '\n' | sed '/^$/d'; }

# Sizes around the copier's 8,192-byte step.
for size in 1 8191 8192 8193 20000; do
  rm -rf "$work/out"
  mkdir -p "$work/out"
  head -c "$size" /dev/urandom > "$work/x.wrg"
  out=$("$prog" run 40228 --input "$work/x.wrg" --output "$work/out/")
  if ! grep -Fxq '[Quillmarch Tern] 処理を完了しました' <<<"$out"; then
    echo "size $size: no completion box in: $out" >&2
    exit 1
  fi
  if ! cmp -s <(bytes "$work/x.wrg" | awk '{ print 255 - $1 }') <(bytes "$work/out/x.wav"); then
    echo "size $size: out/x.wav is not 255 - b of the input" >&2
    exit 1
  fi
done

# An output folder that does not exist is made; one that cannot be made, or
# that refuses writes, ends the run with its reason and exit 1.
head -c 100 /dev/urandom > "$work/x.wrg"
out=$("$prog" run 40228 --input "$work/x.wrg" --output "$work/new/out/") || {
  echo "missing output folder: exit $? with: $out" >&2
  exit 1
}
[ -f "$work/new/out/x.wav" ] || { echo "missing output folder: x.wav not written" >&2; exit 1; }

# expect_failure NAME TEXT OUTPUT [RUNNER...]: exit 1 and a box holding TEXT.
expect_failure() {
  local name=$1 text=$2 output=$3 rc
  shift 3
  set +e
  out=$("$@" "$prog" run 40228 --input "$work/x.wrg" --output "$output")
  rc=$?
  set -e
  if [ "$rc" != 1 ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "$name: exit $rc, no box saying $text in: $out" >&2
    exit 1
  fi
}
printf x > "$work/file"
expect_failure "output below a file" "保存先フォルダを作れません" "$work/file/out/"

# A read-only folder: root writes through permissions, so it is a read-only
# mount in a mount namespace of its own where that is allowed.
mkdir -p "$work/ro"
if [ "$(id -u)" != 0 ]; then
  chmod a-w "$work/ro"
  expect_failure "read-only output" "x.wav: 書き出せません（書き込みが許可されていません）" "$work/ro/"
  chmod u+w "$work/ro"
elif unshare -m true 2>/dev/null; then
  expect_failure "read-only output" "x.wav: 書き出せません（書き込みが許可されていません）" "$work/ro/" \
    unshare -m sh -c 'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && exec "$@"' "$work/ro"
else
  echo "read-only output: skipped (no mount namespace here)"
fi
[ -z "$(ls -A "$work/ro")" ] || { echo "read-only output: something was written" >&2; exit 1; }
echo "ok"
