#!/usr/bin/env bash
# A picked path is read once, as the kernel reads it, for everything a run does:
# with lk -> deep/inner, "lk/../dd" is deep/dd. The question before a file is
# replaced is asked about deep/dd's file, "yes" replaces that one and "no"
# nothing, and with only ./dd's file there (the text's reading) nothing is asked
# and the file is written into deep/dd. ./dd is never touched. wardpress's two
# commands, the converter's certificate (216) and its WAVE → Ogg Vorbis (40120).
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"

export QUILLMARCH_HOME="$work/home"
mkdir -p "$work/cert" "$work/src" "$work/c"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "run 216 failed"
crt="$work/cert/qmp_gencert.crt"
head -c 5000 /dev/urandom >"$work/src/in.txt"
"$wp" run 40001 --input "$work/src/in.txt" --output "$work/c" --certificate "$crt" >/dev/null ||
  fail "the container to expand was not made"
le32() {
  local v=$1
  printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"
  printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
}
{
  printf 'RIFF'; le32 $((4000 + 36)); printf 'WAVEfmt '; le32 16
  printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
  printf 'data'; le32 4000
  head -c 4000 /dev/urandom
} >"$work/src/in.wav"

echo "text's" >"$work/text"
echo "kernel's" >"$work/kernel"

# Runs one command with the picked folder lk/../dd: sets $out and $status.
run_one() {
  local id=$1
  shift
  status=0
  case $id in
    40001) out=$("$wp" run 40001 --input "$work/src/in.txt" --output "$work/lk/../dd" --certificate "$crt" "$@" 2>"$work/err") || status=$? ;;
    40002) out=$("$wp" run 40002 --input "$work/c/in.bnd" --output "$work/lk/../dd" --certificate "$crt" "$@" 2>"$work/err") || status=$? ;;
    216) out=$("$qt" run 216 --output "$work/lk/../dd" "$@" 2>"$work/err") || status=$? ;;
    40120) out=$("$qt" run 40120 --input "$work/src/in.wav" --output "$work/lk/../dd" "$@" 2>"$work/err") || status=$? ;;
  esac
}

# What each command writes there.
declare -A written=([40001]=in.bnd [40002]=in.out [216]=qmp_gencert.crt [40120]=in.ogg)
# id|case: both (both sides hold the file) or text (only ./dd does)|answer|status
rows=(
  "40001|both|yes|0" "40001|both|no|1" "40001|text||0"
  "40002|both|yes|0" "40002|both|no|1" "40002|text||0"
  "216|both|yes|0" "216|both|no|1" "216|text||0"
  "40120|both|yes|0" "40120|both|no|1" "40120|text||0"
)
for row in "${rows[@]}"; do
  IFS='|' read -r id case answer want <<<"$row"
  name=${written[$id]}
  what="$id, $case${answer:+, $answer}"
  rm -rf "$work/deep" "$work/dd" "$work/lk"
  mkdir -p "$work/deep/inner" "$work/dd"
  ln -s deep/inner "$work/lk"
  cp "$work/text" "$work/dd/$name"
  if [ "$case" = both ]; then
    mkdir "$work/deep/dd"
    cp "$work/kernel" "$work/deep/dd/$name"
  fi

  run_one "$id" ${answer:+--answer "$answer"}
  [ "$status" = "$want" ] || fail "$what: exit $status: $out $(cat "$work/err")"
  question="ファイル[$work/lk/../dd/$name]は、既に存在しています"
  if [ "$case" = both ]; then
    grep -Fq "$question" <<<"$out" || fail "$what: the file that is replaced was not asked about: $out"
  else
    ! grep -Fq 'は、既に存在しています' <<<"$out" || fail "$what: asked about a file that is not replaced: $out"
  fi
  cmp -s "$work/text" "$work/dd/$name" || fail "$what: ./dd/$name was touched"
  if [ "$answer" = no ]; then
    cmp -s "$work/kernel" "$work/deep/dd/$name" || fail "$what: replaced after no"
  else
    [ -s "$work/deep/dd/$name" ] && ! cmp -s "$work/kernel" "$work/deep/dd/$name" ||
      fail "$what: deep/dd/$name was not written"
  fi
  if [ "$id" = 40002 ] && [ "$answer" != no ]; then
    cmp -s "$work/src/in.txt" "$work/deep/dd/in.out" || fail "$what: deep/dd/in.out is not the file"
  fi
  [ "$(ls -A "$work/dd")" = "$name" ] || fail "$what: something else in ./dd: $(ls -A "$work/dd")"
  [ -z "$(ls -A "$work/deep/inner")" ] || fail "$what: something in deep/inner"
done

# The input picked as lk/../src2/doc.txt is deep/src2/doc.txt: the container keeps
# that path, and expanding takes the file home there, never to ./src2.
rm -rf "$work/deep" "$work/lk" "$work/src2" "$work/k"
mkdir -p "$work/deep/inner" "$work/deep/src2" "$work/src2" "$work/k"
ln -s deep/inner "$work/lk"
head -c 3000 /dev/urandom >"$work/deep/src2/doc.txt"
cp "$work/deep/src2/doc.txt" "$work/doc.kept"
"$wp" run 40001 --input "$work/lk/../src2/doc.txt" --output "$work/k" --certificate "$crt" >/dev/null 2>"$work/err" ||
  fail "compressing through lk/..: $(cat "$work/err")"
rm "$work/deep/src2/doc.txt"
out=$("$wp" run 40002 --input "$work/k/doc.bnd" --output "$work/k" --certificate "$crt" 2>"$work/err") ||
  fail "expanding what was compressed through lk/..: $out $(cat "$work/err")"
grep -Fq "[$work/deep/src2/doc.txt]に戻しました" <<<"$out" || fail "not taken home to deep/src2: $out"
cmp -s "$work/doc.kept" "$work/deep/src2/doc.txt" || fail "deep/src2/doc.txt is not the file"
[ -z "$(ls -A "$work/src2")" ] || fail "something in ./src2: $(ls -A "$work/src2")"
echo ok
