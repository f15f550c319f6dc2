# Sourced by the program tests (after `set -euo pipefail`): the built programs,
# a scratch folder of the test's own under the build's test-tmp, removed on
# exit, and `fail`, which ends the test with its message.
qt="$QM_BIN/converter/quillmarch-tern"
wp="$QM_BIN/compressor/wardpress"
mkdir -p "$QM_BIN/test-tmp"
work=$(mktemp -d "$QM_BIN/test-tmp/$(basename "$0" .sh).XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}
