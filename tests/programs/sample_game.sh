#!/usr/bin/env bash
# The sample game as `make play` plays it, generated afresh and run headless on
# its walkthrough: it answers the click prompt and the choice, saves in slot 1
# through the menu and ends at breakapp with exactly its audio calls; the frame
# at half a second is the title as drawn, and the save folder gets the slot,
# the system and read-flag files.
set -euo pipefail
source "$(dirname "$0")/program_prologue.bash"
vespra="$QM_BIN/runner/vespra"

python3 "$QM_SRC/scripts/sample-game" "$work/s" "$QM_BIN" || fail "the generator failed"
cd "$work"
mkdir t
# Looks in at the answer's prompt, after the choice and before the save.
{
  grep -v '^#' s/walkthrough.events
  printf '%s\n' '20000 show value @1' '20000 show screen'
} | sort -s -n -k1,1 >played.events
status=0
out=$("$vespra" --headless --base_dir s/game --save_dir t --run-ms 600000 --events played.events \
  --dump-at 500:t.png 2>err.txt) || status=$?
[ "$status" = 0 ] || fail "exit $status: $out $(cat err.txt)"

# The new game at start-up stops whatever sound there was: the wave player
# purges even when it holds nothing, the CD player only when it plays.
chime=$(stat -c %s s/members/se/chime.wav)
expected="[audio] cd open /dev/sr0
[audio] wave stop
[audio] cd play 2 0 notify
[audio] wave play se/chime.wav $chime once
[audio] cd stop
[audio] cd close
[audio] wave stop"
audio=$(grep '^\[audio\] ' <<<"$out" || true)
[ "$audio" = "$expected" ] || fail "audio calls:
$audio"

# Closed by the game itself, well before the run's end; nothing else said.
closed=$(sed -n 's/^\[window\] closed \([0-9]*\)$/\1/p' <<<"$out")
[ -n "$closed" ] && [ "$closed" -gt 15000 ] && [ "$closed" -lt 60000 ] || fail "closed at '$closed': $out"
others=$(grep -v '^\[audio\] \|^\[window\] closed \|^\[value\] \|^\[ui\] \|^\[desc\] \|^\[text\] ' <<<"$out" || true)
[ -z "$others" ] || fail "unexpected output: $others"

# The second answer was taken: its variable, and its reply in the window at
# the prompt, back in the game.
looked=$(grep '^\[value\] \|^\[ui\] \|^\[text\] ' <<<"$out" || true)
expected_look="[value] @1 integer 2
[ui] 0 -1 0
[text] \\h(0)\\p(68,404)\\l(24)\\d(255,255,255)「ふふ、じゃあもう少しだけ。鐘が鳴りやむまで」"
[ "$looked" = "$expected_look" ] || fail "after the choice:
$looked"

[ -f t.png ] || fail "no dump"
diff=$(compare -metric AE s/members/bg/title.bmp t.png null: 2>&1) || true
[ "$diff" = 0 ] || fail "the frame at 500 ms differs from the title in $diff pixels"

for f in vespra.vxr flag.vxr savedata001.vxr; do
  [ -s "t/$f" ] || fail "no $f in the save folder"
done
# Slot 1 holds the game as the reply began, the answer with it.
grep -q '<kind>snapshot</kind>' t/savedata001.vxr || fail "slot 1 is not a snapshot: $(head -c 300 t/savedata001.vxr)"
grep -q '<value name="@1" type="integer">2</value>' t/savedata001.vxr || fail "slot 1 lacks the answer"
saved=$(find t -name 'savedata*' -printf '%f\n')
[ "$saved" = savedata001.vxr ] || fail "saved slots: $saved"
