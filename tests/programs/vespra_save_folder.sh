#!/usr/bin/env bash
# The runner makes a save folder that is missing, and the folders above it,
# before the game begins: the sample game's walkthrough then saves into it.
# A save folder that cannot be made (a file on its way, a link that leads
# nowhere at its name or above it) or that is a file is refused at the start:
# one box with the reason, one line on standard error naming the folder (a
# control character in it escaped), status 1, and the game never began: no
# frame dumped, no audio call, nothing written.
set -euo pipefail
source "$(dirname "$0")/program_prologue.bash"
vespra="$QM_BIN/runner/vespra"
# Standard error is compared whole: the leak checker's list of the libraries'
# suppressed leaks is left out of it (a leak is still reported).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"

python3 "$QM_SRC/scripts/sample-game" "$work/s" "$QM_BIN" || fail "the generator failed"
cd "$work"
mkdir logs

# Two levels of it missing.
status=0
"$vespra" --headless --base_dir s/game --save_dir fresh/deeper/save --run-ms 600000 \
  --events s/walkthrough.events >logs/out 2>logs/err || status=$?
[ "$status" = 0 ] || fail "with a missing save folder: exit $status: $(cat logs/out logs/err)"
[ ! -s logs/err ] || fail "with a missing save folder, standard error: $(cat logs/err)"
said=$(grep -v '^\[audio\] \|^\[window\] closed ' logs/out || true)
[ -z "$said" ] || fail "with a missing save folder, the run said: $said"
[ "$(ls fresh/deeper/save)" = "flag.vxr
savedata001.vxr
vespra.vxr" ] || fail "the made save folder holds: $(ls -A fresh/deeper/save)"
grep -q '<kind>snapshot</kind>' fresh/deeper/save/savedata001.vxr || fail "slot 1 is not a snapshot"

# What the run may not touch: every name below the work folder with its size
# and time, but for the run's own output.
tree() { find . -path ./logs -prune -o -printf '%p %y %s %T@\n' | sort; }
printf 'not a folder' >plain
ln -s nowhere dangling
# Folder as given | as standard error names it | reason.
rows=(
  "plain/sub|plain/sub/|フォルダではないものがパスの途中にあります"
  "$work/plain|$work/plain/|同じ名前のファイルが既にあります"
  "dangling|dangling/|リンクの先がありません"
  "dangling/save|dangling/save/|リンクの先がありません"
  "plain/new"$'\e'"[31m/save|plain/new\\x1b[31m/save/|フォルダではないものがパスの途中にあります"
)
# The last row's folder lies under a file too, so nothing can be made there.
for row in "${rows[@]}"; do
  IFS='|' read -r folder shown reason <<<"$row"
  before=$(tree)
  status=0
  "$vespra" --headless --base_dir s/game --save_dir "$folder" --run-ms 600000 --events s/walkthrough.events \
    --dump-at "0:$work/frame.png" >logs/out 2>logs/err || status=$?
  [ "$status" = 1 ] || fail "save folder $shown: exit $status, not 1: $(cat logs/out logs/err)"
  [ "$(cat logs/out)" = "[ヴェスプラ] セーブのフォルダを作成できません（$reason）" ] ||
    fail "save folder $shown, the output: $(cat logs/out)"
  [ "$(cat logs/err)" = "vespra: セーブのフォルダを作成できません: $shown（$reason）" ] ||
    fail "save folder $shown, standard error: $(cat logs/err)"
  [ ! -e frame.png ] || fail "save folder $shown: a frame was dumped"
  [ "$(tree)" = "$before" ] || fail "save folder $shown: the run changed $(diff <(echo "$before") <(tree))"
done
[ "$(cat plain)" = 'not a folder' ] || fail "the file in the way changed"
[ ! -e nowhere ] || fail "a folder was made where the link leads"
