#!/usr/bin/env bash
# The command lines that need no display: the menu tree and the headless run.
set -euo pipefail
bin="$QM_BIN/converter/quillmarch-tern"
unset DISPLAY WAYLAND_DISPLAY
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp)
err=$(mktemp)
home=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$home"' EXIT

"$bin" menu >"$out" || fail "menu exited $?"
count() { grep -cE "$1" "$out" || true; }
[ "$(wc -l <"$out")" -eq 339 ] || fail "menu printed $(wc -l <"$out") nodes, not 339"
[ "$(count '^ *\+ ')" -eq 97 ] || fail "popups: $(count '^ *\+ ')"
[ "$(count '^ *---$')" -eq 11 ] || fail "separators: $(count '^ *---$')"
[ "$(count '^ *[0-9]+ "')" -eq 231 ] || fail "items: $(count '^ *[0-9]+ "')"
[ "$(count '" grayed$')" -eq 12 ] || fail "grayed: $(count '" grayed$')"
[ "$(count '" inactive$')" -eq 13 ] || fail "inactive: $(count '" inactive$')"
ids=$(grep -oE '^ *[0-9]+ "' "$out" | tr -dc '0-9\n' | sort -n)
[ "$(uniq <<<"$ids" | wc -l)" -eq 226 ] || fail "distinct ids: $(uniq <<<"$ids" | wc -l)"
[ "$(uniq -d <<<"$ids" | tr '\n' ' ')" = "200 40011 40099 40138 40251 " ] || fail "ids standing twice: $(uniq -d <<<"$ids" | tr '\n' ' ')"
head -1 "$out" | grep -qx '+ "抽出実行"' || fail "first node: $(head -1 "$out")"
tail -1 "$out" | grep -qx '40003 "終了(&Q)"' || fail "last node: $(tail -1 "$out")"

expect_status() {
  local want=$1
  shift
  local got=0
  "$bin" "$@" >/dev/null 2>&1 || got=$?
  [ "$got" -eq "$want" ] || fail "quillmarch-tern $* exited $got, not $want"
}
expect_status 2 run
expect_status 2 run notanumber
expect_status 2 run 40002 --answer maybe
expect_status 2 run 40002 --always ok
expect_status 2 run 40002 --output
expect_status 2 run 40002 --bogus x
expect_status 2 menu extra
expect_status 2 nonsense
expect_status 0 --help
# No command carries this id: nothing happens and it is not a success.
expect_status 1 run 65535

# A command whose whole work is to show something ends with 0 once it has shown
# it, its box printed as every box is. Answered no, or a box that says the
# command does nothing, ends with 1.
export QUILLMARCH_HOME="$home"
# status | command line | standard output
while IFS='|' read -r want args printed; do
  got=0
  # shellcheck disable=SC2086
  "$bin" $args >"$out" 2>"$err" || got=$?
  [ "$got" -eq "$want" ] || fail "quillmarch-tern $args exited $got, not $want: $(cat "$out" "$err")"
  [ "$(cat "$out")" = "$printed" ] || fail "quillmarch-tern $args printed: $(cat "$out")"
  [ ! -s "$err" ] || fail "quillmarch-tern $args said on standard error: $(cat "$err")"
done <<'ROWS'
0|run 40002|[バージョン情報] Quillmarch Tern
1|run 209 --answer no|[Quillmarch CPU Bench] CPUベンチマークを実行します。 -> no
1|run 209|[Quillmarch CPU Bench] CPUベンチマークを実行します。 -> no（回答がないため、ここで止めます）
1|run 40130|[QuillmarchTern] ダイアログが作成できません
1|run 204|[QuillmarchTern] 現在、この機能は実装されていません。
1|run 40252|[QuillmarchTern] 不具合が発見されたため、停止しております
1|run 40003|
ROWS
echo "ok: menu tree and command line"
