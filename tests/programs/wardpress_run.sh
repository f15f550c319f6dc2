#!/usr/bin/env bash
# `wardpress run 40001` then `run 40002` restores a file byte for byte under the
# certificate of `quillmarch-tern run 216`; a wrong certificate restores nothing.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"

mkdir -p "$work/src" "$work/cert" "$work/d" "$work/e"
export QUILLMARCH_HOME="$work/home"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "run 216 failed"
[ "$(stat -c %s "$work/cert/qmp_gencert.crt")" = 257 ] || fail "certificate is not 257 bytes"
cp "$work/cert/qmp_gencert.crt" "$work/first.crt"
if "$qt" run 216 --output "$work/cert" --answer no >/dev/null; then fail "run 216 --answer no reported success"; fi
cmp -s "$work/first.crt" "$work/cert/qmp_gencert.crt" || fail "run 216 --answer no replaced the certificate"
# An answer that does not fit the box it meets ends the run with 2 and keeps the certificate.
set +e
"$qt" run 216 --output "$work/cert" --answer ok --answer no >"$work/misfit.out" 2>"$work/misfit.err"
rc=$?
set -e
[ $rc -eq 2 ] || fail "run 216 --answer ok --answer no exited $rc, not 2"
grep -Fq -- '--answer ok はこのボックスに合いません: ファイル[' "$work/misfit.err" || fail "no misfit line in: $(cat "$work/misfit.err")"
grep -Fq -- 'どのボックスも受け取らなかった回答: --answer no' "$work/misfit.err" || fail "the unused answer is not named: $(cat "$work/misfit.err")"
cmp -s "$work/first.crt" "$work/cert/qmp_gencert.crt" || fail "run 216 with a misfit answer replaced the certificate"
crt="$work/cert/qmp_gencert.crt"

for size in 0 1 65535 65536 65537 1000000; do
  f="$work/src/f$size"
  { head -c $((size / 2)) <(seq 1 200000); head -c $((size - size / 2)) /dev/urandom; } > "$f"
  cp "$f" "$work/orig"
  "$wp" run 40001 --input "$f" --output "$work/d" --certificate "$crt" >/dev/null || fail "size $size: compress failed"
  rm "$f"
  "$wp" run 40002 --input "$work/d/f$size.bnd" --output "$work/e" --certificate "$crt" >/dev/null || fail "size $size: expand failed"
  cmp -s "$work/orig" "$f" || fail "size $size: not restored byte for byte"
  [ -z "$(ls -A "$work/e")" ] || fail "size $size: something stayed in e"
done

# The container and the restored file keep the file's permission bits, whatever the umask.
for mode in 600 640 644; do
  f="$work/src/m$mode"
  echo "mode $mode" > "$f"
  chmod "$mode" "$f"
  (umask 022 && "$wp" run 40001 --input "$f" --output "$work/d" --certificate "$crt" >/dev/null) || fail "mode $mode: compress failed"
  [ "$(stat -c %a "$work/d/m$mode.bnd")" = "$mode" ] || fail "mode $mode: the container is $(stat -c %a "$work/d/m$mode.bnd")"
  rm "$f"
  (umask 022 && "$wp" run 40002 --input "$work/d/m$mode.bnd" --output "$work/e" --certificate "$crt" >/dev/null) || fail "mode $mode: expand failed"
  [ "$(stat -c %a "$f")" = "$mode" ] || fail "mode $mode: the restored file is $(stat -c %a "$f")"
done

# With the original at its path the ".out" stays and nothing is replaced.
f="$work/src/f65536"
"$wp" run 40002 --input "$work/d/f65536.bnd" --output "$work/e" --certificate "$crt" >/dev/null || fail "second expand failed"
cmp -s "$f" "$work/e/f65536.out" || fail ".out does not hold the content"

# A certificate that differs only in its last byte opens nothing.
cp "$crt" "$work/bad.crt"
printf '\x00' | dd of="$work/bad.crt" bs=1 seek=256 conv=notrunc status=none
[ "$(tail -c 1 "$crt" | od -An -tu1)" != "$(tail -c 1 "$work/bad.crt" | od -An -tu1)" ] || printf '\x01' | dd of="$work/bad.crt" bs=1 seek=256 conv=notrunc status=none
rm -rf "$work/e2"; mkdir "$work/e2"
set +e
out=$("$wp" run 40002 --input "$work/d/f1.bnd" --output "$work/e2" --certificate "$work/bad.crt" 2>"$work/wrong.err")
rc=$?
set -e
[ "$rc" = 1 ] || fail "wrong certificate: exit $rc"
grep -Fxq '[Wardpress256] 証明書バイナリが不正です' <<<"$out" || fail "wrong certificate: no box in: $out"
grep -Eq "^wardpress: $work/d/f1\.bnd: 証明書が違うか、ヘッダー（バイト 0 から [0-9]+ まで）が壊れています\$" "$work/wrong.err" ||
  fail "wrong certificate: no reason in: $(cat "$work/wrong.err")"
[ -z "$(ls -A "$work/e2")" ] || fail "wrong certificate: something was written"

# A byte changed in the middle of a container: its own box, and on standard error where.
cp "$work/d/f1000000.bnd" "$work/changed.bnd"
printf '\x01' | dd of="$work/changed.bnd" bs=1 seek=500000 conv=notrunc status=none
set +e
out=$("$wp" run 40002 --input "$work/changed.bnd" --output "$work/e2" --certificate "$crt" 2>"$work/changed.err")
rc=$?
set -e
[ "$rc" = 1 ] || fail "changed byte: exit $rc"
grep -Fxq '[err] input file err!' <<<"$out" || fail "changed byte: no box in: $out"
grep -Eq "^wardpress: $work/changed\.bnd: バイト [0-9]+ からのデータが壊れています" "$work/changed.err" ||
  fail "changed byte: no reason in: $(cat "$work/changed.err")"
[ -z "$(ls -A "$work/e2")" ] || fail "changed byte: something was written"

# Usage errors exit 2.
set +e
"$wp" run 40003 >/dev/null 2>&1; rc=$?
set -e
[ "$rc" = 2 ] || fail "bad id: exit $rc"
echo ok
