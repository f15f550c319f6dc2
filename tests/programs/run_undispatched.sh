#!/usr/bin/env bash
# Ids without a body do nothing under `quillmarch-tern run`: no box, no pick, exit 1.
set -uo pipefail
prog="$QM_BIN/converter/quillmarch-tern"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/in.bin"

for id in 40127 40244 12345; do
  out=$("$prog" run "$id" --input "$work/in.bin" --output "$work")
  status=$?
  if [ "$status" -ne 1 ]; then
    echo "id $id: exit $status, expected 1" >&2
    exit 1
  fi
  if [ -n "$out" ]; then
    echo "id $id: printed: $out" >&2
    exit 1
  fi
  if [ "$(ls -A "$work")" != "in.bin" ]; then
    echo "id $id: wrote into the output folder" >&2
    exit 1
  fi
done
echo "ok"
