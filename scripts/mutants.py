"""Mutation sampling: how many one-line faults in the game's logic the fast
loop (the unit tests and the kept plays) notices.

Samples lines of the logic folders, makes one small change to each (an
operator turned round, a constant moved by one, a call or statement left
out), builds the game and its tests in a scratch copy of the sources and runs
the fast loop. A change the loop does not notice survives and is printed with
its file, line and the line as changed. Each survivor is either a missing
test of behaviour that a player or a caller would notice, or a change that
makes no difference (an equivalent mutant); docs/testing.md keeps the score
and the equivalents named. It never changes the checkout: it works on a copy
of what git tracks.

    scripts/mutants [-n SAMPLES] [--seed N] [--jobs N] [--keep] [FOLDER...]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

LOGIC = ["src/levels", "src/state", "src/screens", "src/run", "src/input", "src/frame", "src/port",
         "src/plays"]

# (name, pattern, replacement). Each applies at one match in a line.
OPERATORS = [
    ("== to !=", r"==", "!="),
    ("!= to ==", r"!=", "=="),
    ("<= to <", r"<=", "<"),
    (">= to >", r">=", ">"),
    ("< to <=", r"(?<![<\-])<(?![<=])", "<="),
    ("> to >=", r"(?<![>\-])>(?![>=])", ">="),
    ("&& to ||", r"&&", "||"),
    ("|| to &&", r"\|\|", "&&"),
    ("true to false", r"\btrue\b", "false"),
    ("false to true", r"\bfalse\b", "true"),
    ("+ 1 to - 1", r"\+ 1\b", "- 1"),
    ("- 1 to + 1", r"- 1\b", "+ 1"),
    ("! dropped", r"!(?=[\w(])", ""),
    ("constant plus one", r"(?<![\w.'\"])([1-9][0-9]*)(?![\w.'\"])", None),
]


def candidates(path, text):
    """Every (line number, operator, match start) a mutant can be made at."""
    found = []
    in_comment = False
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.strip()
        if in_comment:
            if "*/" in stripped:
                in_comment = False
            continue
        if stripped.startswith("/*"):
            in_comment = "*/" not in stripped
            continue
        if (not stripped or stripped.startswith("//") or stripped.startswith("#")
                or stripped.startswith("static_assert")):
            continue
        code = code_part(line)
        for name, pattern, _ in OPERATORS:
            for m in re.finditer(pattern, code):
                if inside_string(code, m.start()):
                    continue
                if name.startswith(("<", ">")) and looks_like_template(code, m.start()):
                    continue
                found.append((number, name, m.start()))
        if deletable(stripped):
            found.append((number, "statement left out", 0))
    return found


def code_part(line):
    """The line without its trailing // comment (outside strings)."""
    quote = None
    for i, ch in enumerate(line):
        if quote:
            if ch == "\\":
                continue
            if ch == quote and line[i - 1] != "\\":
                quote = None
        elif ch in "\"'":
            quote = ch
        elif line.startswith("//", i):
            return line[:i]
    return line


def inside_string(code, at):
    quote = None
    for i, ch in enumerate(code[:at]):
        if quote:
            if ch == quote and code[i - 1] != "\\":
                quote = None
        elif ch in "\"'":
            quote = ch
    return quote is not None


def looks_like_template(code, at):
    """`std::vector<int>`, `#include <x>`, `->`, `<<`: not a comparison."""
    before = code[:at].rstrip()
    after = code[at + 1:]
    if code[at] == "<":
        return bool(re.search(r"[\w:]$", before)) and re.match(r"\s*[\w:]+[\w:<>,\s*&]*>", after) \
            and not re.match(r"\s*\d", after)
    return bool(re.search(r"<[\w:,\s*&]*$", before)) or code[at - 1:at] == "-"


def deletable(stripped):
    """A plain call or assignment statement on a line of its own."""
    if not stripped.endswith(";") or stripped.startswith(("return", "case", "break", "continue",
                                                          "throw", "using", "namespace", "}",
                                                          "int ", "bool ", "auto ", "const ",
                                                          "std::", "static ", "inline ",
                                                          "constexpr ", "struct ", "class ",
                                                          "enum ", "friend ", "virtual ",
                                                          "explicit ", "template")):
        return False
    # A declaration (`Type name;`, `Type name = ...;`) is not a statement to drop.
    if re.match(r"^[A-Z][\w:<>, ]*\s+\w+(\s*=.*|\s*\{.*\}|\(.*\))?;$", stripped):
        return False
    return "(" in stripped or "=" in stripped or "++" in stripped or "--" in stripped


def mutate(text, number, name, start):
    lines = text.split("\n")
    line = lines[number - 1]
    if name == "statement left out":
        indent = line[: len(line) - len(line.lstrip())]
        lines[number - 1] = indent + ";"
    else:
        pattern, replacement = next((p, r) for n, p, r in OPERATORS if n == name)
        m = re.compile(pattern).match(line, start)
        if m is None:
            return None
        if replacement is None:
            replacement = str(int(m.group(1)) + 1)
        lines[number - 1] = line[: m.start()] + replacement + line[m.end():]
    return "\n".join(lines), lines[number - 1].strip()


def run(cmd, cwd, timeout, env=None):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=timeout, env=env)
        return p.returncode
    except subprocess.TimeoutExpired:
        return "timeout"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("-n", type=int, default=60, help="mutants to try (60)")
    ap.add_argument("--seed", type=int, default=1, help="the sample's seed (1)")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    ap.add_argument("--keep", action="store_true", help="keep the scratch copy")
    ap.add_argument("folders", nargs="*", default=LOGIC)
    args = ap.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=root, stdout=subprocess.PIPE,
                             check=True).stdout.decode().split("\0")
    scratch = tempfile.mkdtemp(prefix="yanqing-mutants-")
    try:
        for f in filter(None, tracked):
            src = os.path.join(root, f)
            if not os.path.isfile(src) or os.path.islink(src):
                continue
            dst = os.path.join(scratch, f)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copy2(src, dst)
        build = os.path.join(scratch, "build", "mutants")
        print(f"building the unmutated game in {scratch} ...", flush=True)
        if run(["cmake", "-S", scratch, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                "-DYANQING_TESTS=ON"], scratch, 600) != 0 \
                or run(["cmake", "--build", build, "-j", str(args.jobs)], scratch, 1800) != 0:
            sys.exit("the unmutated sources do not build")

        def fast_loop():
            # The unit tests, then the kept plays.
            unit = run([os.path.join(build, "tests", "yanqing_tests"), "--gtest_brief=1"],
                       scratch, 120)
            if unit != 0:
                return "unit tests"
            plays = run(["ctest", "--test-dir", build, "-L", "plays", "-j", str(args.jobs),
                         "--timeout", "60"], scratch, 600)
            return None if plays == 0 else "kept plays"

        if fast_loop() is not None:
            sys.exit("the fast loop fails without any mutant")

        pool = []
        for folder in args.folders:
            for base, _, files in os.walk(os.path.join(scratch, folder)):
                for name in sorted(files):
                    if name.endswith((".cpp", ".hpp")) and not name.endswith(".inc"):
                        path = os.path.join(base, name)
                        text = open(path, encoding="utf-8").read()
                        pool += [(path, *c) for c in candidates(path, text)]
        pool.sort()
        rng = random.Random(args.seed)
        sample = rng.sample(pool, min(args.n, len(pool)))
        print(f"{len(pool)} possible mutants in {', '.join(args.folders)}; trying {len(sample)}\n",
              flush=True)

        killed = survived = stillborn = 0
        survivors = []
        started = time.time()
        for i, (path, number, name, start) in enumerate(sample, 1):
            original = open(path, encoding="utf-8").read()
            made = mutate(original, number, name, start)
            rel = os.path.relpath(path, scratch)
            if made is None:
                continue
            text, changed = made
            open(path, "w", encoding="utf-8").write(text)
            try:
                if run(["cmake", "--build", build, "-j", str(args.jobs)], scratch, 900) != 0:
                    stillborn += 1
                    verdict = "does not build"
                else:
                    caught = fast_loop()
                    if caught:
                        killed += 1
                        verdict = "killed by the " + caught
                    else:
                        survived += 1
                        verdict = "SURVIVED"
                        survivors.append(f"{rel}:{number}: {name}: {changed}")
            finally:
                open(path, "w", encoding="utf-8").write(original)
                os.utime(path)
            print(f"[{i}/{len(sample)}] {rel}:{number} {name}: {verdict}", flush=True)

        run(["cmake", "--build", build, "-j", str(args.jobs)], scratch, 900)
        tried = killed + survived
        score = 100.0 * killed / tried if tried else 0.0
        print(f"\n{tried} mutants that build: {killed} killed, {survived} survived "
              f"({score:.1f} % killed); {stillborn} did not build; "
              f"{time.time() - started:.0f} s")
        if survivors:
            print("\nsurvivors:")
            for s in survivors:
                print("  " + s)
    finally:
        if args.keep:
            print(f"the scratch copy stays in {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
