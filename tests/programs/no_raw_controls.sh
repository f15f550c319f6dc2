#!/usr/bin/env bash
# Names with control characters (ESC, BEL, DEL, a C1 control as UTF-8 and as a
# lone byte) given to the three programs and their fronts, on every road that
# names what it was given: runs, refusals, usage errors, a scripted drive, an
# events file and a display that does not answer. No control character ever
# reaches standard output or standard error raw (only the line feed that ends a
# line): each shows as \xNN.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"
vespra="$QM_BIN/runner/vespra"
export QUILLMARCH_HOME="$work/home"
unset DISPLAY WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

n=$'\e]0;x\a\x7f\xc2\x9b\x9b'
d="$work/d"
mkdir -p "$d/out$n" "$d/w" "$d/back" "$d/cert" "$d/game$n/unpack" "$d/save$n" "$d/front$n"
: >"$d/afile$n"

# A GIFT archive whose second member is named with controls too (refused and listed).
python3 - "$d/in$n.pak" <<'EOF'
import struct, sys
members = [(b"ok.txt", b"plain\n"), (b"e\x1b]0;x\x07.txt", b"odd\n")]
head = bytearray(64)
struct.pack_into("<I", head, 56, len(members) + 1)
records, data = bytearray(head), bytearray()
for name, body in members:
    records += name.ljust(48, b"\0") + struct.pack("<IIII", 0, len(data), len(body), 0)
    data += body
open(sys.argv[1], "wb").write(bytes(records) + bytes(data))
EOF
# A drive script whose statement holds controls, and an events file asking for a value named with them.
printf 'drive\n%s\n' "$n" >"$d/cd$n"
printf '0 show value %s\n' "$n" >"$d/ev$n"
printf '0 %s\n' "$n" >"$d/badev$n"
printf 'wait(50)\r\nbreakapp()\r\n' >"$d/game$n/unpack/script.txt"
"$qt" run 216 --output "$d/cert" >/dev/null || fail "no certificate"
crt="$d/cert/qmp_gencert.crt"
cp "$crt" "$d/c$n.crt"
# The output target is a folder: refused, naming it.
mkdir -p "$d/w2/in$n.bnd"
# The fronts alone, without their window programs: each refuses, naming the path it tried.
cp "$qt" "$wp" "$vespra" "$d/front$n/"

# Row: whether the escaped name must show (1) | the status | the command, as words for eval.
cases=()
while IFS='|' read -r shows want command; do
  [ -n "$command" ] && cases+=("$shows|$want|$command")
done <<'ROWS'
1|1|"$qt" run 40253 --input "$d/in$n.pak" --output "$d/out$n"
1|1|"$qt" run 40253 --input "$d/missing$n.pak" --output "$d/out$n"
1|1|"$qt" run 40253 --input "$d/in$n.pak" --output "$d/afile$n/sub"
1|2|"$qt" run "$n"
1|2|"$qt" run 40253 "--input$n" x
1|2|"$qt" "$n"
1|1|env QUILLMARCH_FAKE_CD="$d/nocd$n" "$qt" run 40131 --input /dev/sr0 --output "$d/out$n" --answer no
1|1|env QUILLMARCH_FAKE_CD="$d/cd$n" "$qt" run 40131 --input /dev/sr0 --output "$d/out$n" --answer no
1|1|"$wp" run 40001 --input "$d/in$n.pak" --output "$d/w" --certificate "$d/missing$n.crt"
1|1|"$wp" run 40001 --input "$d/missing$n" --output "$d/w" --certificate "$crt"
1|1|"$wp" run 40001 --input "$d/in$n.pak" --output "$d/w2" --certificate "$crt"
0|0|"$wp" run 40001 --input "$d/in$n.pak" --output "$d/w" --certificate "$d/c$n.crt"
1|0|"$wp" run 40002 --input "$d/w/in$n.bnd" --output "$d/back" --certificate "$d/c$n.crt"
0|2|"$wp" run "$n"
1|2|"$wp" run 40001 "--input$n" x
1|2|"$wp" "--$n"
1|1|"$vespra" --headless --base_dir "$d/base$n" --save_dir "$d/save$n" --run-ms 10
1|0|"$vespra" --headless --base_dir "$d/game$n" --save_dir "$d/save$n" --run-ms 200 --events "$d/ev$n"
1|2|"$vespra" --headless --base_dir "$d/game$n" --save_dir "$d/save$n" --run-ms 200 --events "$d/badev$n"
1|2|"$vespra" --headless --base_dir "$d/game$n" --save_dir "$d/save$n" --run-ms 200 --events "$d/noev$n"
1|1|"$vespra" --headless --base_dir "$d/game$n" --save_dir "$d/save$n" --run-ms 200 --dump-at "0:$d/nodir$n/f.png"
1|2|"$vespra" --headless --run-ms 5 "--bogus$n" 1
1|2|"$vespra" --base_dir "$d/game$n" "--$n"
0|1|env DISPLAY="$n" "$qt"
0|1|env DISPLAY="$n" "$wp"
0|1|env DISPLAY="$n" "$vespra" --base_dir "$d/game$n" --save_dir "$d/save$n"
1|1|"$d/front$n/quillmarch-tern"
1|1|"$d/front$n/wardpress"
1|1|"$d/front$n/vespra"
ROWS
i=0
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r shows want command <<<"$row"
  i=$((i + 1))
  status=0
  eval "$command" >"$work/$i.out" 2>"$work/$i.err" || status=$?
  if [ "$status" != "$want" ]; then
    echo "$command ended with $status, not $want"
    failed=$((failed + 1))
  fi
  # What each run printed, checked: every character, and that the name is there, escaped.
  python3 - "$work/$i.out" "$work/$i.err" "$shows" "$status" "$command" <<'EOF' || failed=$((failed + 1))
import sys
out, err, shows, status, command = sys.argv[1:]
named = False
ok = True


def visible(text):
    return "".join(ch if ch == "\n" or 0x20 <= ord(ch) < 0x7F or ord(ch) > 0x9F and not 0xDC80 <= ord(ch) <= 0xDCFF
                   else "<%02x>" % (ord(ch) & 0xFF) for ch in text)


for path in (out, err):
    data = open(path, "rb").read()
    text = data.decode("utf-8", errors="surrogateescape")
    for at, ch in enumerate(text):
        c = ord(ch)
        raw_byte = 0xDC80 <= c <= 0xDCFF
        if (c < 0x20 and ch != "\n") or 0x7F <= c <= 0x9F or raw_byte:
            shown = "byte 0x%02x" % (c - 0xDC00) if raw_byte else "U+%04X" % c
            print("%s (status %s): %s raw on %s: %s" % (command, status, shown, path.rsplit(".", 1)[1], visible(text[max(0, at - 40):at + 20])))
            ok = False
            break
    named = named or b"\\x1b]0;x\\x07" in data
if shows == "1" and not named:
    shown = b"".join(open(p, "rb").read() for p in (out, err)).decode("utf-8", errors="surrogateescape")
    print("%s (status %s) did not name it escaped:\n%s" % (command, status, visible(shown)))
    ok = False
sys.exit(0 if ok else 1)
EOF
done
[ "$failed" = 0 ] || fail "$failed faults in $i runs (above)"
[ -s "$d/w/in$n.bnd" ] || fail "the container named with controls was not made"
echo "ok: $i runs, no raw control character on either stream"
