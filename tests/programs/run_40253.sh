#!/usr/bin/env bash
# The main job as a test: a generated GIFT archive extracted by `quillmarch-tern run 40253`.
set -euo pipefail
out=$(bash "$QM_SRC/scripts/main-job" "$QM_BIN")
echo "$out"
grep -Fxq '[Quillmarch Tern] 処理を完了しました' <<<"$out"
grep -Fxq 'every member matches the sample'"'"'s bytes' <<<"$out"
echo "ok"
