# Sourced after program_prologue.bash by the tests where another user (nobody)
# plants links beside fronts that root starts: only root can do both. Gives
# $nobody, `as_nobody CMD...`, and $shared: a folder everyone may write
# (sticky, as /tmp is), removed at exit with what the test started as nobody
# (the pids in $nobody_pids). Where nobody cannot be had the test says why it
# skipped and ends.
if [ "$(id -u)" != 0 ]; then
  echo "skipped (only root can plant links as another user, nobody, and start the fronts as root)"
  exit 0
fi
nobody=65534
as_nobody() { (cd / && PATH=/usr/bin:/bin exec setpriv --reuid=$nobody --regid=$nobody --clear-groups -- "$@"); }

# The shared folder must be one the other user can reach: here when it can
# (the test's own folder opened to passing through), else under /tmp, as the
# build tree may sit in a folder only its owner may enter.
chmod 0711 "$work"
shared=""
outside=""
nobody_pids=()
trap 'for p in "${nobody_pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work" ${outside:+"$outside"}' EXIT
for base in "$work" /tmp; do
  d=$(mktemp -d "$base/shared.XXXXXX")
  chmod 1777 "$d"
  if as_nobody test -w "$d"; then
    shared=$d
    [ "$base" = "$work" ] || outside=$d
    break
  fi
  rm -rf "$d"
done
if [ -z "$shared" ]; then
  echo "skipped (user $nobody can reach neither $work nor /tmp to plant links there)"
  exit 0
fi
[ "$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)" != 1 ] ||
  echo "note: fs.protected_symlinks is on, so the kernel too keeps root from following the planted links"
