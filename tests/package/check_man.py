"""check_man.py PAGE...: each manual page (plain or gzipped) renders as a
player's `man` shows it in an 80-column terminal: without a warning from
groff, no line wider than 80 columns, and no blank that the source does not
have. groff joins filled lines with a blank, which Chinese must not have: a
blank between two Chinese characters, or after punctuation that follows
Chinese ("新·砚青棠梨坊, 由五个"), is a fault unless the source has it
(a source line that goes on in Chinese ends in \\:\\c).
"""

import gzip
import os
import re
import subprocess
import sys
import unicodedata

HAN = "\u3400-\u4dbf\u4e00-\u9fff"
WIDE_PUNCT = "，；：。、！？」）"
STRAY = re.compile(
    f"[{HAN}] [{HAN}]"                 # between two Chinese characters
    f"|[{HAN}][,;:{WIDE_PUNCT}] \\S"   # after punctuation that follows Chinese
    f"|[{WIDE_PUNCT}] \\S"             # after full-width punctuation
    f"|[,;:] [{HAN}]"                  # after punctuation, before Chinese
)
ALTERNATING = {"BR", "BI", "IB", "RB", "IR", "RI"}


def columns(line):
    return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in line)


def arguments(text):
    """A request's arguments, as troff splits them: blanks apart, quotes kept together."""
    return [a[1:-1] if a.startswith('"') else a for a in re.findall(r'"[^"]*"|\S+', text)]


def source_lines(text):
    """Each source line as the text it gives, escapes resolved."""
    for line in text.splitlines():
        if line.startswith(".\\\""):
            continue
        if line.startswith("."):
            name, _, rest = line[1:].partition(" ")
            joiner = "" if name in ALTERNATING else " "
            line = joiner.join(arguments(rest))
        line = re.sub(r"\\f[BIRP]", "", line)
        line = re.sub(r"\\:?\\c$", "", line)
        line = line.replace("\\-", "-").replace("\\e", "\\").replace("\\(co", "©")
        yield line.replace("\\:", "")


def check(page):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    env.pop("MAN_KEEP_FORMATTING", None)
    run = subprocess.run(["man", "--warnings", "-l", page], env=env, capture_output=True,
                         text=True)
    shown = re.sub(".\b", "", run.stdout)
    faults = []
    if run.returncode != 0 or run.stderr.strip():
        faults.append(f"man says: {run.stderr.strip()}")
    for line in shown.splitlines():
        if columns(line) > 80:
            faults.append(f"{columns(line)} columns: {line.strip()}")
    opener = gzip.open if page.endswith(".gz") else open
    with opener(page, "rt", encoding="utf-8") as f:
        source = list(source_lines(f.read()))
    for line in shown.splitlines():
        for hit in STRAY.finditer(line):
            if not any(hit.group(0) in s for s in source):
                faults.append(f"a blank the source does not have, [{hit.group(0)}]: {line.strip()}")
    for fault in faults:
        print(f"FAILED: {page}: {fault}")
    if not faults:
        print(f"{page}: renders in 80 columns with no stray blank")
    return not faults


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    results = [check(page) for page in sys.argv[1:]]
    sys.exit(0 if all(results) else 1)
