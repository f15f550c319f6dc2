#!/usr/bin/env bash
# Expanding takes the file back to the path its container keeps through no link
# but root's and the user's own: one that another user put on the way, in place
# of a folder of theirs, could lead into a folder only root may enter. Then the
# file stays as NAME.out in the picked folder, the completion box says why, and
# the link's target stays empty. A link of root's on the way is followed, and a
# plain path (through the other user's real folders) still takes the file home.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
source "$QM_SRC/tests/programs/plant_as_nobody.bash"

export QUILLMARCH_HOME="$work/home"
mkdir -p "$work/cert" "$work/c" "$work/e" "$work/real/sub" "$work/private"
chmod 0700 "$work/private"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "run 216 failed"
crt="$work/cert/qmp_gencert.crt"
ln -s "$work/real" "$work/rootlink"
as_nobody mkdir -p "$shared/H/plain" "$shared/H/sub"
# Where the walk names the other user's link: its folder as the kernel finds it.
held=$(realpath "$shared/H")

# name|the file compressed, then deleted|home: put back there, or out: left in e/
rows=(
  "plain path through another user's folders|$shared/H/plain/doc.txt|home"
  "another user's link on the way|$shared/H/sub/doc2.txt|out"
  "root's link on the way|$work/rootlink/sub/doc3.txt|home"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name file where <<<"$row"
  base=$(basename "$file" .txt)
  head -c 3000 /dev/urandom >"$file"
  cp "$file" "$work/orig"
  "$wp" run 40001 --input "$file" --output "$work/c" --certificate "$crt" >/dev/null || fail "$name: compress failed"
  rm "$file"
  if [ "$where" = out ]; then
    # The other user swaps their folder for a link to one only root may enter.
    as_nobody sh -c 'rmdir "$1" && ln -s "$2" "$1"' sh "$(dirname "$file")" "$work/private"
  fi

  status=0
  out=$("$wp" run 40002 --input "$work/c/$base.bnd" --output "$work/e" --certificate "$crt" 2>"$work/err") ||
    status=$?
  [ "$status" = 0 ] || fail "$name: exit $status: $out $(cat "$work/err")"
  if [ "$where" = home ]; then
    [ "$out" = "[Wardpress256] 処理を完了しました\\n展開したファイルは[$file]に戻しました" ] || fail "$name: box: $out"
    cmp -s "$work/orig" "$(realpath "$file")" || fail "$name: not put back"
    [ ! -e "$work/e/$base.out" ] || fail "$name: $base.out stayed"
  else
    want="[Wardpress256] 処理を完了しました\\n[$file]には置けなかったため、展開したファイルは[$work/e/$base.out]にあります"
    want+="\\nリンク[$held/sub]の所有者（ユーザー番号 $nobody）が root でも実行しているユーザーでもありません"
    [ "$out" = "$want" ] || fail "$name: box: $out"
    cmp -s "$work/orig" "$work/e/$base.out" || fail "$name: $base.out is not the file"
  fi
  [ -z "$(ls -A "$work/private")" ] || fail "$name: something went into the link's target: $(ls -A "$work/private")"
done
echo ok
