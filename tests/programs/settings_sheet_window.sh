#!/usr/bin/env bash
# The real settings sheet on a private X server: its font preview shows the
# sample in light ink on grey 64; Enter closes it with OK and no change, or
# with the one change made in it; Escape closes it without OK.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

bin="$QM_BIN/tests/sheet_window_show"
caption="Environmental setup"

# Starts the sheet; sets $sheet (pid), $win and $log.
start_sheet() {
  log="$work/$1.log"
  "$bin" >"$log" 2>&1 &
  sheet=$!
  pids+=("$sheet")
  win=$(wait_window "$caption") || { cat "$log" >&2; fail "no window titled \"$caption\""; }
  sleep 0.5
}
# Presses key $1 on the sheet until it has ended, for up to 20 s.
press_until_gone() {
  for _ in $(seq 1 40); do
    kill -0 "$sheet" 2>/dev/null || return 0
    timeout 2 xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$1" 2>/dev/null || true
    sleep 0.5
  done
  return 1
}

start_sheet enter
# The second page holds the preview. Ctrl+PageDown once, and once more only
# when nothing was painted within 20 s (a key that came before the sheet took
# keys): a second press that got through as well would go on past the page.
rect=
for i in $(seq 1 400); do
  if [ "$i" = 1 ] || [ "$i" = 200 ]; then
    focus_window "$win" || fail "the sheet never took the input focus"
    xdotool key --clearmodifiers ctrl+Next
  fi
  rect=$(sed -n 's/^preview //p' "$log" | head -1)
  [ -n "$rect" ] && break
  sleep 0.1
done
[ -n "$rect" ] || { cat "$log" >&2; fail "the preview was never painted (Ctrl+PageDown pressed twice, 20 s apart)"; }
read -r x y w h <<<"$rect"
[ "$w" -gt 40 ] && [ "$h" -gt 40 ] || fail "preview is only ${w}x${h}"
# On a busy machine the server may show the page a moment after the program
# painted it: look again for up to 60 s before judging the picture.
for _ in $(seq 1 120); do
  sleep 0.5
  import -window root -crop "${w}x${h}+${x}+${y}" "$art/settings_sheet_preview.png"
  counts=$(convert "$art/settings_sheet_preview.png" -depth 8 txt:- | awk -F'[(),]' '
    NR > 1 { r = $3; g = $4; b = $5
             if (r == 64 && g == 64 && b == 64) grey++
             else if (r >= 200 && g >= 200 && b >= 200) light++ }
    END { print grey + 0, light + 0 }')
  read -r grey light <<<"$counts"
  [ "$grey" -gt $((w * h / 2)) ] && [ "$light" -gt 20 ] && break
done
[ "$grey" -gt $((w * h / 2)) ] || fail "only $grey of $((w * h)) preview pixels are grey 64"
[ "$light" -gt 20 ] || fail "only $light near-white pixels in the preview: no sample text"

press_until_gone Return || fail "Return did not close the sheet"
wait "$sheet" || fail "the sheet program failed"
grep -qx 'ok 1 changed 0' "$log" || { cat "$log" >&2; fail "Return did not close with OK and no change"; }
grep -q '^set ' "$log" && { cat "$log" >&2; fail "OK without a change changed the document"; }

# Space on the first control (フルスクリーン) and Return: that one value changes.
start_sheet space
focus_window "$win" || fail "the sheet never took the input focus"
xdotool key --clearmodifiers space
sleep 0.3
press_until_gone Return || fail "Return did not close the sheet"
wait "$sheet" || fail "the sheet program failed"
[ "$(grep -v '^$' "$log" | grep -E '^(ok|set) ')" = $'ok 1 changed 1\nset full_screen TRUE' ] ||
  { cat "$log" >&2; fail "full screen was not the one change"; }

start_sheet escape
press_until_gone Escape || fail "Escape did not close the sheet"
wait "$sheet" || fail "the sheet program failed"
grep -qx 'ok 0 changed 0' "$log" || { cat "$log" >&2; fail "Escape did not close without OK"; }
echo "ok: preview $rect with $grey grey and $light light pixels, Return, a change and Escape (picture: $art/settings_sheet_preview.png)"
