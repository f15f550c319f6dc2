#!/usr/bin/env bash
# The window tests make toolkit assertions fatal, and that path is real: one
# deliberate assertion ends its program with 70 and is written to standard
# error and to the file the environment names; without the variable it is
# told and the program goes on.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

show="$QM_BIN/tests/box_window_show"
# As every window test has it from x_windows.bash.
[ -n "${QM_FATAL_TOOLKIT_ASSERTS:-}" ] || fail "x_windows.bash sets no QM_FATAL_TOOLKIT_ASSERTS"
status=0
"$show" assert >"$work/assert.log" 2>"$work/assert.err" || status=$?
[ "$status" -eq 70 ] || { cat "$work/assert.err" >&2; fail "a deliberate assertion ended with $status, not 70"; }
grep -q "went on" "$work/assert.log" && fail "the program went on after a fatal assertion"
grep -q "a deliberate assertion" "$QM_FATAL_TOOLKIT_ASSERTS" || fail "the assertion was not written to $QM_FATAL_TOOLKIT_ASSERTS"
grep -q "a deliberate assertion" "$work/assert.err" || fail "the assertion was not written to standard error"
# This one was meant; any other fails the test at its end.
rm "$QM_FATAL_TOOLKIT_ASSERTS"
# Outside the tests it is told and the program goes on.
status=0
env -u QM_FATAL_TOOLKIT_ASSERTS "$show" assert >"$work/assert.log" 2>"$work/assert.err" || status=$?
[ "$status" -eq 0 ] && grep -qx "went on" "$work/assert.log" || fail "without the variable the assertion ended the program ($status)"
grep -q "a deliberate assertion" "$work/assert.err" || fail "without the variable the assertion was not told"
echo "ok: a deliberate toolkit assertion is fatal in the window tests, and told elsewhere"
