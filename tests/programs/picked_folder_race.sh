#!/usr/bin/env bash
# A missing picked folder, and a link planted in its place while the command
# runs (once the command has opened the folder above it): a link to an existing
# folder that stays, and one that comes and goes again and again. wardpress
# compressing (40001) and the converter extracting a GIFT archive (40253). Every
# run either ends with status 1 and one failure box whose reason is what
# happened (the folder changed while the command ran, or a link where it was to
# be made), never "リンクの先がありません" for a link that leads to a folder and
# never "見つかりません"; or succeeds with every output in the folder it made.
# Nothing ever reaches the link's target.
set -euo pipefail
source "$QM_SRC/tests/programs/program_prologue.bash"

export QUILLMARCH_HOME="$work/home"
mkdir -p "$work/cert" "$work/in" "$work/run"
"$qt" run 216 --output "$work/cert" >/dev/null || fail "run 216 failed"
"$QM_BIN/tests/pack_samples" gift "$work/s" >/dev/null
head -c 20000 /dev/urandom >"$work/in/doc.txt"

python3 - "$qt" "$wp" "$work" "${QM_RACE_RUNS:-50}" <<'PY' || fail "the race found a run that did not end as it should"
import concurrent.futures, os, re, subprocess, sys

qt, wp, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
workers = 3  # runs side by side, each with folders of its own
expected = {}
for top, _, files in os.walk(os.path.join(work, "s", "expected")):
    for f in files:
        p = os.path.join(top, f)
        expected[os.path.relpath(p, os.path.join(work, "s", "expected"))] = open(p, "rb").read()
true_reasons = "(実行中にフォルダが変わりました|保存先フォルダの中にリンクがあります)"

def holds(folder):
    out = {}
    for top, _, files in os.walk(folder):
        for f in files:
            p = os.path.join(top, f)
            out[os.path.relpath(p, folder)] = open(p, "rb").read()
    return out

def holds_open(pid, folder):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == folder:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False

def clear(picked):
    if os.path.islink(picked) or os.path.isfile(picked):
        os.unlink(picked)
    elif os.path.isdir(picked):
        for top, dirs, files in os.walk(picked, topdown=False):
            for f in files:
                os.unlink(os.path.join(top, f))
            for d in dirs:
                p = os.path.join(top, d)
                os.unlink(p) if os.path.islink(p) else os.rmdir(p)
        os.rmdir(picked)

def one_run(command, mode, n):
    race, target = os.path.join(work, f"race{n}"), os.path.join(work, f"target{n}")
    picked = os.path.join(race, "P")
    os.makedirs(race, exist_ok=True)
    os.makedirs(target, exist_ok=True)
    clear(picked)
    argv = {
        "40001": [wp, "run", "40001", "--input", os.path.join(work, "in", "doc.txt"), "--output", picked,
                  "--certificate", os.path.join(work, "cert", "qmp_gencert.crt")],
        "40253": [qt, "run", "40253", "--input", os.path.join(work, "s", "good.pak"), "--output", picked],
    }[command]
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=os.path.join(work, "run"))
    # Planted only once the command holds the folder above: the picked path was missing when it began.
    while p.poll() is None and not holds_open(p.pid, race):
        pass
    if p.poll() is None:
        if mode == "stays":
            try:
                os.symlink(target, picked)
            except FileExistsError:
                pass
        else:
            while p.poll() is None:
                try:
                    for _ in range(100):
                        os.symlink(target, picked)
                        os.unlink(picked)
                except OSError:
                    pass
    out, err = p.communicate()
    out, err = out.decode(), err.decode()
    status = p.returncode
    lines = out.splitlines()
    made = os.path.isdir(picked) and not os.path.islink(picked)
    what = f"{command}, {mode}: status {status}\nboxes: {out}\nstandard error: {err}"
    if holds(target):
        return "failed", what + f"\nin the link's target: {sorted(holds(target))}"
    if re.search("リンクの先がありません|見つかりません", out + err):
        return "failed", what
    if status == 0:
        got = holds(picked) if made else {}
        ok = made and (got == expected if command == "40253" else list(got) == ["doc.bnd"])
        return ("written" if ok else "failed"), what + f"\nin the picked folder: {sorted(got)}"
    folder_line = re.escape(picked) + ": 保存先フォルダを作れません（" + true_reasons + "）"
    if status != 1 or len(lines) != 1:
        return "failed", what
    if command == "40001":
        ok = lines[0] == "[err] outnput file err!" and re.fullmatch("wardpress: " + folder_line + "\n", err)
    else:
        ok = re.fullmatch(r"\[QuillmarchTern\] 次のファイルは書き出せませんでした\\n" + folder_line, lines[0])
    return (re.search(true_reasons, out + err).group(1) if ok else "failed"), what

def worker(n):
    done = []
    for command in ("40001", "40253"):
        for mode in ("stays", "comes and goes"):
            for _ in range(n, runs, workers):
                done.append((command, mode) + one_run(command, mode, n))
    return done

failures, counts = {}, {}
with concurrent.futures.ProcessPoolExecutor(workers) as pool:
    for done in pool.map(worker, range(workers)):
        for command, mode, outcome, what in done:
            key = f"{command}, {mode}"
            counts.setdefault(key, {})
            counts[key][outcome] = counts[key].get(outcome, 0) + 1
            if outcome == "failed":
                failures.setdefault(key, what)
for key, c in counts.items():
    print(f"{key}: {c}")
# The first that failed of each kind.
for what in failures.values():
    print("--\n" + what, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo ok
