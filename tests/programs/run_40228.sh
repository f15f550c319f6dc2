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
echo "ok"
