# Finding the programs' windows on the test's X server; sourced by the window tests.

# The first visible window titled exactly $1. (xdotool's own name search
# misses titles that are not Latin-1, so compare the names it prints.)
named_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
# Waits up to 20 s for it.
wait_window() {
  for _ in $(seq 1 200); do
    named_window "$1" && return 0
    sleep 0.1
  done
  return 1
}
