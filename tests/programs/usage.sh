#!/usr/bin/env bash
# Each program's usage is a block of the README's command lines, printed on
# standard output by --help and -h with status 0 (no display needed), and on
# standard error after the reason, with status 2, for an option it does not
# know or one without its value. Words that are no option still go on to the
# window as before. A pick that `run` was not given is named on standard error.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
vespra="$QM_BIN/runner/vespra"
unset DISPLAY WAYLAND_DISPLAY

# The fenced blocks of the README's "Command lines" section, each ended by a NUL.
python3 - "$QM_SRC/README.md" >"$work/blocks" <<'EOF'
import sys
section = open(sys.argv[1], encoding="utf-8").read().split("\n## Command lines\n", 1)[1].split("\n## ", 1)[0]
parts = section.split("```\n")
sys.stdout.write("".join(parts[i] + "\0" for i in range(1, len(parts), 2)))
EOF
in_readme() { python3 -c 'import sys; sys.exit(0 if open(sys.argv[2]).read() in open(sys.argv[1]).read().split("\0") else 1)' "$work/blocks" "$1"; }

# program | its name on standard error | an unknown option's command line | the reason
while IFS='|' read -r program name args reason; do
  [ -n "$program" ] || continue
  for help in --help -h; do
    status=0
    "$program" $help >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] || fail "$name $help ended with $status"
    [ ! -s "$work/err" ] || fail "$name $help wrote to standard error: $(cat "$work/err")"
    in_readme "$work/out" || fail "$name $help printed no block of the README's command lines: $(cat "$work/out")"
  done
  cp "$work/out" "$work/usage"
  status=0
  # shellcheck disable=SC2086
  "$program" $args >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "$name $args ended with $status, not 2"
  [ ! -s "$work/out" ] || fail "$name $args wrote to standard output: $(cat "$work/out")"
  { echo "$name: $reason"; cat "$work/usage"; } >"$work/want"
  cmp -s "$work/want" "$work/err" || fail "$name $args said: $(cat "$work/err")"
done <<ROWS
$qt|quillmarch-tern|--bogus|知らないオプションです: --bogus
$wp|wardpress|-x|知らないオプションです: -x
$wp|wardpress|somefile --bogus|知らないオプションです: --bogus
$vespra|vespra|--base_dir $work --bogus|unknown option --bogus
$vespra|vespra|--headless --run-ms 5 --bogus 1|unknown option --bogus
$vespra|vespra|--base_dir|--base_dir needs a value
$vespra|vespra|--base_dir $work --save_dir|--save_dir needs a value
$vespra|vespra|--headless --run-ms 5 --SAVE_DIR|--SAVE_DIR needs a value
$vespra|vespra|--headless --run-ms 5 --save_dir $work --base_dir|--base_dir needs a value
ROWS

# A pick the command line leaves out is a cancel, as in the window: its box and
# status 1, and one line on standard error naming the option that was not given.
export QUILLMARCH_HOME="$work/home"
mkdir -p "$work/o"
: >"$work/in.pak"
"$qt" run 216 --output "$work/o" >/dev/null || fail "no certificate"
crt="$work/o/qmp_gencert.crt"
# program | its name on standard error | the command line | the box | the option named
while IFS='|' read -r program name args box option; do
  [ -n "$program" ] || continue
  status=0
  # shellcheck disable=SC2086
  "$program" $args >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$name $args ended with $status, not 1"
  [ "$(cat "$work/out")" = "$box" ] || fail "$name $args showed: $(cat "$work/out")"
  [ "$(cat "$work/err")" = "$name: $option が指定されていません" ] || fail "$name $args said: $(cat "$work/err")"
done <<ROWS
$qt|quillmarch-tern|run 40253 --output $work/o|[QuillmarchTern] ファイルに問題があります|--input
$qt|quillmarch-tern|run 40253 --input $work/in.pak|[QuillmarchTern] 保存先が不正です|--output
$qt|quillmarch-tern|run 40060 --output $work/o|[QuillmarchTern] ファイルのパスが無効です|--input
$qt|quillmarch-tern|run 40253|[QuillmarchTern] ファイルに問題があります|--input
$wp|wardpress|run 40001 --output $work/o --certificate $crt|[err] input file err!|--input
$wp|wardpress|run 40001 --input $work/in.pak --certificate $crt|[err] output path err!|--output
$wp|wardpress|run 40001 --input $work/in.pak --output $work/o|[err] cert file err!|--certificate
$wp|wardpress|run 40002|[err] input file err!|--input
ROWS

# A word that is no option is ignored as before: these go on to open their window.
status=0
"$wp" somefile >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] && grep -q "ウィンドウを開けません" "$work/err" || fail "wardpress somefile: $status, $(cat "$work/err")"
status=0
"$vespra" --base_dir "$work" somefile >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] && grep -q "no window can be opened" "$work/err" || fail "vespra with a word: $status, $(cat "$work/err")"
echo "ok: usage of the three programs"
