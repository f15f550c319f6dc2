# Sourced by the box window tests after x_windows.bash: the table of box
# kinds and closings, and check_box_kinds PROGRAM, which shows every row
# through box_window_show in PROGRAM's own window and checks each answer.
show="$QM_BIN/tests/box_window_show"
close_window="$QM_BIN/tests/x_close_window"

# kind | focused button | second button | Esc | close box
# "-": the box has no second button; "stays": Esc leaves it open (it has no
# Cancel), and the close box closes it after.
table='ok|ok|-|ok|ok
information|ok|-|ok|ok
warning|ok|-|ok|ok
error|ok|-|ok|ok
question|ok|-|ok|ok
yesno|yes|no|stays|no
okcancel|ok|cancel|cancel|cancel
yesnocancel|yes|no|cancel|cancel'

# The rows in the order the boxes come: each closing over every kind.
rows=()
for closing in button second escape close; do
  while IFS='|' read -r kind button second escape close; do
    case $closing in
      button) rows+=("$kind $closing $button") ;;
      second) [ "$second" = - ] || rows+=("$kind $closing $second") ;;
      escape) rows+=("$kind $closing $escape") ;;
      close) rows+=("$kind $closing $close") ;;
    esac
  done <<<"$table"
done

# Waits up to 10 s for the answer to box $2 in log $1.
answered() {
  for _ in $(seq 1 100); do
    grep -q "^$2 " "$1" && return 0
    sleep 0.1
  done
  return 1
}
# Does $1 (button, second, escape, close) to box window $2.
act() {
  timeout 2 xdotool windowfocus --sync "$2" >/dev/null 2>&1 || true
  case $1 in
    button) xdotool key --clearmodifiers space ;;
    second) xdotool key --clearmodifiers --delay 100 Tab space ;;
    escape) xdotool key --clearmodifiers Escape ;;
    close) "$close_window" "$2" ;;
  esac
}

check_box_kinds() {
  local program=$1 log pid n row kind closing want box got kinds=()
  log="$work/$program.log"
  for row in "${rows[@]}"; do kinds+=("${row%% *}"); done
  "$show" "$program" "${kinds[@]}" >"$log" 2>"$work/$program.err" &
  pid=$!
  pids+=("$pid")
  n=0
  for row in "${rows[@]}"; do
    n=$((n + 1))
    read -r kind closing want <<<"$row"
    box=$(wait_window_of "$pid" "box $n") || { cat "$log" "$work/$program.err" >&2; fail "$program: box $n ($kind) did not open"; }
    sleep 0.2
    if [ "$want" = stays ]; then
      act "$closing" "$box"
      sleep 1
      grep -q "^$n " "$log" && fail "$program: $closing closed the $kind box: $(grep "^$n " "$log")"
      named_window "box $n" >/dev/null || fail "$program: $closing took the $kind box away without an answer"
      closing=close want=no
    fi
    # A key sent before the box took keys is lost: once more while it is still there.
    act "$closing" "$box"
    answered "$log" "$n" || { named_window "box $n" >/dev/null && act "$closing" "$box"; }
    answered "$log" "$n" || { cat "$log" "$work/$program.err" >&2; fail "$program: $closing gave the $kind box no answer"; }
    got=$(grep "^$n " "$log")
    [ "$got" = "$n $kind $want" ] || fail "$program: $kind closed by $closing gave \"$got\", not \"$n $kind $want\""
  done
  wait_exit "$pid" 20 || fail "$program: the window did not close after the last box"
  [ "$status" -eq 0 ] || { cat "$work/$program.err" >&2; fail "$program: ended with $status"; }
  echo "ok: $program, ${#rows[@]} boxes"
}
