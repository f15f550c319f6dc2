#!/usr/bin/env bash
# The compressor under openbox while it compresses, then expands, a large file
# under its busy box: the main window asked to close by two clicks on its close
# button and by Alt+F4, and the busy box by its close button and by Alt+F4,
# all while the command runs. None of them ends the command or the program, and
# openbox never finds the window not responding: each command ends with its
# completion box, the container expands to the file byte for byte, and the
# program, closed then by its close button, ends with 0 and no sanitizer's
# report. The command's thread is held at a read of its input (as a stalled
# disk would hold it) until every try is made, so the tries never race its end.
#
# A row is the command tried: the compress (its container then expanded
# headless) or the expand (of a container made headless).
# Rows, one test each: compress expand
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing.bash"

bin="$QM_BIN/compressor/wardpress"
export QUILLMARCH_HOME="$work/home" HOME="$work/user"
mkdir -p "$HOME" "$work/in" "$work/cert"
# Large enough that the command reads and writes many times.
head -c 40000000 /dev/urandom >"$work/in/big.dat"
"$QM_BIN/converter/quillmarch-tern" run 216 --output "$work/cert" >/dev/null || fail "no certificate"
cert="$work/cert/qmp_gencert.crt"

start_window_manager
log="$work/wardpress.log"
"$bin" >"$log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(wait_window_of "$pid" MENU) || { cat "$log" >&2; fail "no window"; }
sleep 0.5

# The windows openbox manages now that are not the program's: its question
# whether to end a program that does not answer it would be one.
others() {
  local w
  for w in $(xprop -root _NET_CLIENT_LIST | sed 's/^[^#]*#//; s/,/ /g'); do
    [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$pid" ] || echo "$w"
  done
}

# Runs the command of menu label $1 (1 compress, 2 expand) on file $2 into a
# fresh folder $out, its pickers answered, the thread that reads the file held
# at a read of it until the file $hold goes; the busy box in $busy.
hold="$work/hold"
start_command() {
  local pick folder
  out="$work/out.$1"
  : >"$hold"
  rm -f "$work/ready" "$work/held"
  "$QM_BIN/tests/hold_thread" "$pid" "$2" "$work/ready" "$work/held" "$hold" 200 2>"$work/hold.log" &
  holder=$!
  pids+=("$holder")
  for _ in $(seq 1 300); do
    [ -e "$work/ready" ] && break
    sleep 0.1
  done
  [ -e "$work/ready" ] || { cat "$work/hold.log" >&2; fail "the holder did not start in 30 s"; }
  click_bar_label "$win" 2 "$1"
  pick=$(new_window_of "$pid" 対象ファイルの指定) || { cat "$log" >&2; fail "no file dialog"; }
  type_pick "$pick" "$2"
  folder=$(new_window_of "$pid" 出力先の指定) || { cat "$log" >&2; fail "no folder browser"; }
  type_pick "$folder" "$out/"
  pick=$(new_window_of "$pid" 対象ファイルの指定) || { cat "$log" >&2; fail "no certificate pick"; }
  type_pick "$pick" "$cert"
  busy=$(new_window_of "$pid" MENU "$win") || { cat "$log" >&2; fail "no busy box"; }
  for _ in $(seq 1 600); do
    [ -e "$work/held" ] && return 0
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/hold.log" >&2
  fail "the command's thread was not held at a read of its input"
}

# Lets the command go, then waits, while the busy box is up (4 minutes at
# most), for its completion box, and closes it.
finish_command() {
  local box= gone=0 started=$SECONDS
  rm "$hold"
  wait "$holder" || { cat "$work/hold.log" >&2; fail "the holder ended with $?"; }
  while [ "$gone" -lt 20 ]; do
    box=$(named_window Wardpress256) && break
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended while its command ran"; }
    named_window err >/dev/null && { cat "$log" >&2; fail "the command failed"; }
    if shown "$busy"; then
      [ $SECONDS -lt $((started + 240)) ] || fail "the command still runs after 4 minutes"
    else
      gone=$((gone + 1))
    fi
    sleep 1
  done
  [ -n "$box" ] || fail "no completion box"
  close_dialog_by return "$box" || fail "the completion box did not close"
  ! shown "$busy" || fail "the busy box stays after the command"
}

# Closes window $2 the way $1 names (button or alt_f4), as close_by does.
try_close() {
  local at x y
  case $1 in
    button)
      pointer_aside
      at=$(close_button_at "$2") || return 1
      read -r x y <<<"$at"
      xdotool mousemove --sync "$x" "$y" sleep 0.1 click 1
      ;;
    alt_f4)
      # The keys go to the window that holds the focus (the main window behind
      # the busy box takes it set directly: the manager never activates it).
      focus_window "$2" || return 1
      xdotool key --clearmodifiers alt+F4
      ;;
  esac
}

# While command $1 runs on file $2, held, each way of closing tried on the
# main window and on the busy box; then the command goes on to its end.
try_closes() {
  local try way on target which
  start_command "$1" "$2"
  for try in "button main" "alt_f4 main" "button busy" "alt_f4 busy"; do
    read -r way on <<<"$try"
    which="the main window"
    target=$win
    if [ "$on" = busy ]; then
      which="the busy box"
      target=$busy
    fi
    try_close "$way" "$target" || fail "$way on $which could not be sent"
    if [ "$way" = button ]; then
      # Twice, as a user who sees nothing happen: openbox asks whether to end
      # a program that has not answered it within a few seconds, once it is
      # asked to close it again.
      sleep 1
      try_close "$way" "$target" || fail "the second $way on $which could not be sent"
      sleep 5
    else
      sleep 1
    fi
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "$way on $which ended the program while its command ran"; }
    shown "$win" || fail "$way on $which took the main window away while the command ran"
    [ -z "$(others)" ] || fail "$way on $which: openbox finds the program not responding"
    shown "$busy" || { cat "$work/hold.log" "$log" >&2; fail "$way on $which took the busy box away while the command ran"; }
    echo "ok: $way on $which while command $1 runs: not taken"
  done
  finish_command
}

rows=$(table_rows)
for row in $rows; do
  case $row in
    compress)
      try_closes 1 "$work/in/big.dat"
      [ "$(ls -A "$out")" = big.bnd ] || fail "the compress's folder holds: $(ls -A "$out")"
      # Its container expands, headless, to the file byte for byte.
      mkdir "$work/back"
      "$bin" run 40002 --input "$out/big.bnd" --output "$work/back" --certificate "$cert" >"$work/expand.log" 2>&1 ||
        { cat "$work/expand.log" >&2; fail "the container does not expand headless"; }
      cmp -s "$work/back/big.out" "$work/in/big.dat" || fail "the container does not expand to the file"
      ;;
    expand)
      mkdir "$work/bnd"
      "$bin" run 40001 --input "$work/in/big.dat" --output "$work/bnd" --certificate "$cert" >"$work/compress.log" 2>&1 ||
        { cat "$work/compress.log" >&2; fail "headless compress failed"; }
      try_closes 2 "$work/bnd/big.bnd"
      # The file is still at the path the container keeps: the expanded one stays beside it.
      [ "$(ls -A "$out")" = big.out ] || fail "the expand's folder holds: $(ls -A "$out")"
      cmp -s "$out/big.out" "$work/in/big.dat" || fail "the container does not expand to the file"
      ;;
  esac
done

kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended after its commands"; }
shown "$win" || fail "the main window is gone after the commands"
close_by button "$win"
wait_exit "$pid" 20 || fail "the program still runs after its window was closed"
[ "$status" -eq 0 ] || { cat "$log" >&2; fail "the program ended with $status"; }
no_sanitizer_report "$log" "wardpress"
echo "ok: closing the main window or the busy box while wardpress runs $rows is not taken"
