# Sourced by the tests of interrupted runs: a program stopped by gdb at the
# moment a part file of its run is named in a folder, and the signal delivered
# there. A file that replaces another is written nameless, then takes a
# temporary name (".NAME.part-" and eight hexadecimal digits) for the moment
# before it is renamed over the old one: gdb stops the program at that rename.

command -v gdb >/dev/null || fail "gdb is not installed (scripts/setup installs it)"

# Starts command "$@" in the background, its pid in $run_pid (wait for it: its
# status is the program's own, 128+N when signal N ended it), with gdb on it
# (pid in $gdb_pid, what it prints in $gdb_log): at the program's first rename
# of a part file, the files named *.part-* under folder $2 are listed in
# $at_stop and the signal $1 is delivered. The program starts with the three
# signals as the system gives them, whatever this shell ignores.
start_interrupted() {
  local sig=$1 folder=$2 script state
  shift 2
  script=$(mktemp "$work/stop.XXXXXX")
  at_stop="$script.found"
  gdb_log="$script.log"
  : >"$at_stop"
  # $_regex matches from the start; the old name is renameat's second
  # argument ($rsi on x86-64).
  cat >"$script" <<EOF
set pagination off
set confirm off
set breakpoint pending on
handle SIGINT SIGTERM SIGHUP nostop noprint pass
handle SIGSTOP nostop noprint nopass
break renameat if \$_regex((const char *) \$rsi, ".*[.]part-[0-9a-f]{8}\$")
continue
shell find "$folder" -name '*.part-*' >"$at_stop"
signal $sig
EOF
  # It stops itself before it becomes the program, so that gdb is on it from
  # the start, and stays this shell's child.
  bash -c 'kill -STOP $$; exec env --default-signal=INT,TERM,HUP "$@"' bash "$@" &
  run_pid=$!
  for _ in $(seq 1 600); do
    state=$(ps -o state= -p "$run_pid" || true)
    [ "$state" = T ] && break
    sleep 0.1
  done
  [ "$state" = T ] || fail "the run did not stop to wait for gdb in 60 s"
  gdb -q -batch -nx --readnever -iex 'set debuginfod enabled off' -p "$run_pid" -x "$script" >"$gdb_log" 2>&1 &
  gdb_pid=$!
  # The window tests end what they started when they fail.
  if declare -p pids >/dev/null 2>&1; then pids+=("$run_pid" "$gdb_pid"); fi
}

# Waits up to 2 minutes for gdb to let the run go, then up to 30 s for the run
# to end; its status in $status. A run gdb never stopped is ended.
finish_interrupted() {
  local waited=0
  while kill -0 "$gdb_pid" 2>/dev/null && [ "$waited" -lt 1200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$gdb_pid" 2>/dev/null; then
    kill -9 "$run_pid" 2>/dev/null || true
    wait "$gdb_pid" || true
    wait "$run_pid" || true
    cat "$gdb_log" >&2
    fail "the run was not stopped at a part file in 2 minutes"
  fi
  wait "$gdb_pid" || true
  for _ in $(seq 1 300); do
    if ! kill -0 "$run_pid" 2>/dev/null; then
      status=0
      wait "$run_pid" || status=$?
      return 0
    fi
    sleep 0.1
  done
  kill -9 "$run_pid" 2>/dev/null || true
  cat "$gdb_log" >&2
  fail "the run still ran 30 s after gdb had let it go"
}
