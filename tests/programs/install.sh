#!/usr/bin/env bash
# `cmake --install` into a prefix of the test's own puts the three fronts and
# their window programs side by side in bin/, mode 0755, and nothing else; and
# the installed programs run from there: each prints its usage, each front
# passes its own trust check and hands over to the window program beside it,
# the converter extracts a GIFT archive headless, and its `run 203` opens the
# compressor's window from the program it carries (the launch window test, run
# on the installed converter). DESTDIR puts the same under a staging folder.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
export QUILLMARCH_HOME="$work/home"

programs=(quillmarch-tern quillmarch-tern-window wardpress wardpress-window vespra vespra-window)
prefix="$work/prefix"
cmake --install "$QM_BIN" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"

# Exactly the six, where --prefix and GNUInstallDirs put them.
installed() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }
want=$(printf 'bin/%s\n' "${programs[@]}" | sort)
[ "$(installed "$prefix")" = "$want" ] || fail "installed: $(installed "$prefix")"
for p in "${programs[@]}"; do
  [ "$(stat -c '%F %a %u' "$prefix/bin/$p")" = "regular file 755 $(id -u)" ] ||
    fail "bin/$p is $(stat -c '%F %a %u' "$prefix/bin/$p")"
done
staged="$work/stage"
DESTDIR="$staged" cmake --install "$QM_BIN" --prefix /usr/local >"$work/install.log" 2>&1 ||
  fail "cmake --install with DESTDIR failed: $(cat "$work/install.log")"
[ "$(installed "$staged")" = "$(sed 's|^|usr/local/|' <<<"$want")" ] || fail "staged: $(installed "$staged")"
rm -rf "$staged"

# Each usage as the built program prints it.
for p in "${programs[@]}"; do
  case "$p" in *-window) continue ;; esac
  built=$(find "$QM_BIN/converter" "$QM_BIN/compressor" "$QM_BIN/runner" -maxdepth 1 -name "$p" -type f)
  status=0
  "$prefix/bin/$p" --help >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] && [ ! -s "$work/err" ] || fail "installed $p --help: exit $status: $(cat "$work/err")"
  "$built" --help | cmp -s - "$work/out" || fail "installed $p --help printed: $(cat "$work/out")"

  # The window road reaches the window program beside the front: it is that
  # program that finds no display, not the front that refuses it.
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$p" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" != 0 ] && grep -Fxq 'ウィンドウを開けません: ディスプレイがありません（DISPLAY が設定されていません）' "$work/err" ||
    fail "installed $p without a display: exit $status: $(cat "$work/err")"
done

# The main job's extraction by the installed converter.
python3 "$QM_SRC/scripts/gift_sample.py" "$work/sample.pak" "$work/expected" || fail "the sample writer failed"
status=0
"$prefix/bin/quillmarch-tern" run 40253 --input "$work/sample.pak" --output "$work/out-40253" >"$work/out" 2>"$work/err" ||
  status=$?
[ "$status" = 0 ] || fail "installed run 40253: exit $status: $(cat "$work/out" "$work/err")"
grep -Fxq '[Quillmarch Tern] 処理を完了しました' "$work/out" || fail "installed run 40253 printed: $(cat "$work/out")"
diff -r "$work/expected" "$work/out-40253" >&2 || fail "installed run 40253: the members differ from the sample's"

bash "$QM_SRC/tests/programs/launch_carried_window.sh" "$prefix/bin/quillmarch-tern" ||
  fail "run 203 of the installed converter"
echo "ok: installed into $prefix, each program ran from there"
