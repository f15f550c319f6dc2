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

# For a part of a test that runs as another user, where root's reach would
# hide what an ordinary user meets. `folder_for_nobody` makes $nobody_dir, a
# folder of the test's own under /tmp that every user may enter and read
# (0755), removed on exit: the build tree may lie in a folder only its owner
# may enter, so the test copies in what that user needs, programs too. It
# returns 1 with the reason in $why where nobody cannot be had; the test then
# says "...: skipped ($why)". `as_nobody CMD...` runs CMD in that folder as
# nobody when this is root, as this user otherwise (an ordinary user is
# refused what nobody is).
folder_for_nobody() {
  nobody_dir=$(mktemp -d /tmp/qm-nobody-XXXXXX) || {
    why="cannot make a folder under /tmp"
    return 1
  }
  trap 'rm -rf "$work" "$nobody_dir"' EXIT
  chmod 0755 "$nobody_dir"
  # A sanitized program reads its leak suppressions as the user it runs as.
  cp "$QM_SRC/tests/lsan.supp" "$nobody_dir/.lsan.supp"
  as_nobody true 2>/dev/null || {
    why="cannot become nobody"
    return 1
  }
  as_nobody test -r "$nobody_dir/.lsan.supp" || {
    why="nobody cannot reach $nobody_dir"
    return 1
  }
}
as_nobody() {
  local lsan=${LSAN_OPTIONS:-}
  lsan=${lsan//"$QM_SRC/tests/lsan.supp"/"$nobody_dir/.lsan.supp"}
  if [ "$(id -u)" = 0 ]; then
    (cd "$nobody_dir" && LSAN_OPTIONS=$lsan setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@")
  else
    (cd "$nobody_dir" && LSAN_OPTIONS=$lsan "$@")
  fi
}
