#!/usr/bin/env bash
# Each program started to open its window (the front hands its process to the
# window program) and ended by a signal while a part file of a file it
# replaces is in the folder (gdb stops it just before that file takes the old
# one's place): the converter by SIGHUP in regrips-wav, the compressor by
# SIGINT in 圧縮（256bit） answered yes to replacing, the runner by SIGTERM as
# its game ends and writes its system file. Each ends by that signal (status
# 128+N), with no part file left and the old file whole.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"
source "$(dirname "${BASH_SOURCE[0]}")/interrupt.bash"

export QUILLMARCH_HOME="$work/home" HOME="$work/user"
mkdir -p "$HOME" "$work/in" "$work/cert" "$work/bnd"
qt="$QM_BIN/converter/quillmarch-tern"
wp="$QM_BIN/compressor/wardpress"
vespra="$QM_BIN/runner/vespra"

# What each run replaces, written first without a window.
head -c 70001 /dev/urandom >"$work/in/a.wrg"
"$qt" run 40228 --input "$work/in/a.wrg" --output "$work/wav" >/dev/null || fail "headless regrips-wav failed"
cp "$work/wav/a.wav" "$work/a.wav.before"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "no certificate"
cert="$work/cert/qmp_gencert.crt"
head -c 70001 /dev/urandom >"$work/in/a.dat"
"$wp" run 40001 --input "$work/in/a.dat" --output "$work/bnd" --certificate "$cert" >/dev/null || fail "headless compress failed"
cp "$work/bnd/a.bnd" "$work/a.bnd.before"
# A game that ends at once, and a system file that lacks a setting (as one of
# an older version would), so that the game's end writes it again.
mkdir -p "$work/game/unpack" "$work/save"
printf 'wait(30)\r\nbreakapp()\r\n' >"$work/game/unpack/script.txt"
"$vespra" --headless --base_dir "$work/game" --save_dir "$work/save" --run-ms 1000 >/dev/null 2>&1 || fail "the game's first run failed"
grep -v 'name="effect_step"' "$work/save/vespra.vxr" >"$work/vespra.vxr.before"
cp "$work/vespra.vxr.before" "$work/save/vespra.vxr"

start_window_manager

# Checks the run of $1 stopped with signal $2 in folder $3 that held file $4,
# as $5 held it before.
check_interrupted() {
  local number
  number=$(kill -l "$2")
  finish_interrupted
  [ -s "$at_stop" ] || { cat "$gdb_log" >&2; fail "$1: the run was not stopped while a part file was there"; }
  left=$(find "$3" -name '*.part-*')
  [ -z "$left" ] || fail "$1: the interrupted run left $left"
  [ "$status" -eq $((128 + number)) ] || { cat "$gdb_log" >&2; fail "$1: the run ended with $status, not $((128 + number))"; }
  cmp -s "$5" "$3/$4" || fail "$1: $4 is not the old one"
  echo "ok: $1: $(basename "$(head -1 "$at_stop")") was there, the run ended with $status and left no part file"
}

# The converter: 抽出実行 > ゲームデータ > REQUEST RELEASE! > regrips-wav, into the folder that holds a.wav.
start_interrupted SIGHUP "$work/wav" "$qt"
pid=$run_pid
win=$(wait_window_of "$pid" "Quillmarch Tern") || { cat "$gdb_log" >&2; fail "converter: no window"; }
sleep 0.5
focus_window "$win" || fail "converter: the main window never took the input focus"
keys F10 Down Right Down Down Right Down Return
pick=$(new_window_of "$pid" 抽出対象ファイルの指定) || { cat "$gdb_log" >&2; fail "converter: regrips-wav opened no file dialog"; }
type_pick "$pick" "$work/in/a.wrg"
folder=$(new_window_of "$pid" 展開後の保存先を指定) || { cat "$gdb_log" >&2; fail "converter: no folder browser"; }
type_pick "$folder" "$work/wav/"
check_interrupted converter SIGHUP "$work/wav" a.wav "$work/a.wav.before"

# The compressor: 圧縮（256bit） into the folder that holds a.bnd, and yes to replacing it.
start_interrupted SIGINT "$work/bnd" "$wp"
pid=$run_pid
win=$(wait_window_of "$pid" MENU) || { cat "$gdb_log" >&2; fail "wardpress: no window"; }
sleep 0.5
click_bar_label "$win" 2 1
pick=$(new_window_of "$pid" 対象ファイルの指定) || { cat "$gdb_log" >&2; fail "wardpress: no file dialog"; }
type_pick "$pick" "$work/in/a.dat"
folder=$(new_window_of "$pid" 出力先の指定) || { cat "$gdb_log" >&2; fail "wardpress: no folder browser"; }
type_pick "$folder" "$work/bnd/"
pick=$(new_window_of "$pid" 対象ファイルの指定) || { cat "$gdb_log" >&2; fail "wardpress: no certificate pick"; }
type_pick "$pick" "$cert"
ask=$(new_window_of "$pid" Wardpress256) || { cat "$gdb_log" >&2; fail "wardpress: no question whether to replace a.bnd"; }
close_dialog_by return "$ask" || fail "wardpress: the question did not take its default answer"
check_interrupted wardpress SIGINT "$work/bnd" a.bnd "$work/a.bnd.before"

# The runner: the game ends by itself and writes its system file.
start_interrupted SIGTERM "$work/save" "$vespra" --base_dir "$work/game" --save_dir "$work/save"
check_interrupted vespra SIGTERM "$work/save" vespra.vxr "$work/vespra.vxr.before"

echo "ok: window programs ended by SIGHUP, SIGINT and SIGTERM leave no part file"
