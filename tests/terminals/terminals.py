#!/usr/bin/python3
"""The game in real terminals under Xvfb, played with real X key events.

Each terminal of the table below starts with a white background on an X
server of its own, runs inside.sh (the player's shell: it notes `stty -g`,
runs the game with --record and --cast, notes `stty -g` again and reads what
input is left) and is played by xdotool's key presses and releases, as a
hand plays it:

  home   the login x0an, the home screen (a screenshot: on black?), the
         control panel and back, then Ctrl+C at the home screen;
  level  the login, the stories turned off in the control panel, level 1,
         its first turn (a screenshot), D and A pressed 20 ms apart (the
         player must stay), a lone D (the player must move), Ctrl+C;
  line   the login with x0a typed, then Ctrl+C in the typed line.

What the game saw and did comes from its own play file (which input path it
took, each key event, where each key wait ended: `go`) and its cast (every
frame it drew, read back through pyte); what the terminal shows comes from
the terminal itself where it can tell its text (kitty's remote control,
tmux's capture-pane, screen's hardcopy) and from a screenshot of its window.

  terminals.py --game BIN --source DIR --out DIR TERMINAL   play one terminal
  terminals.py --list                                       the table's names
  terminals.py --packages                                   the Debian packages it needs
  terminals.py --table DIR                                  the results, as Markdown

Every wait is for a state, with one deadline (DEADLINE_S, scaled by
YANQING_TERMINALS_TIMEOUT_SCALE). Key timing is the one deliberate delay:
the 20 ms between the chord's presses, and the pause of a hand between two
presses that are meant as two turns. Exit status 0 when every check passed,
1 when one failed, 77 when a tool is missing (the test is skipped).
"""

import argparse
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
INSIDE = HERE / "inside.sh"

# Far more than any wait of the game takes (the launch countdown is 3 s),
# on a loaded two-core machine too: a deadline ends only a wait that failed.
DEADLINE_S = 30.0 * float(os.environ.get("YANQING_TERMINALS_TIMEOUT_SCALE", "1"))
POLL_S = 0.02
WESTON_SOCKET = "yanqing-wayland"

# How a hand presses two keys "together": D, then A 20 ms later, then both
# let go.
CHORD_APART_S = 0.020
# A game that saw the presses further apart than its chord window (or much
# closer than meant: one read) was not given the chord the test means:
# such a try is played again, this many times at most.
CHORD_TRIES = 8
# Two presses meant as two turns come this far apart, as a hand pauses
# between them (a legacy terminal's key counts as held for 100 ms after its
# byte).
TURNS_APART_S = 0.3

FONT = "Noto Sans Mono CJK SC"
LATIN_FONT = "DejaVu Sans Mono"
COLUMNS, LINES = 80, 24

LOGIN_PROMPT = "请输入读档码"
HOME_LAST_LINE = "冷知识:按下Ctrl+E即可进入控制台!"
PANEL_PAGE_1 = "控制台(第1页)"
PANEL_PAGE_2 = "控制台(第2页)"
STORIES_HIDDEN = "目前状态:不显示剧情"
LEVEL_LIST = "开始冒险吧!"
COUNTDOWN = "游戏将在3秒后开始"
LEVEL1_STATUS = "尝试着使用W,A,S,D控制角色进入大门吧!"
LEVEL1_START = (1, 1)
PLAYER = "我"


class Failure(Exception):
    """A check that failed, or a wait whose deadline passed."""


class Skip(Exception):
    """A tool the family needs is not installed."""


# --- the terminals -----------------------------------------------------------


@dataclass
class Terminal:
    name: str
    packages: list  # Debian packages: the first is the terminal shown in the table
    # The command line, the shell script's argv to be appended; {scratch},
    # {socket} and {session} are filled in.
    command: list
    window: list  # how `xdotool search` finds its window
    reader: str = ""  # how it tells its text: kitty, tmux, screen, or none
    white_by_osc: bool = False  # no option for a white background: OSC 11 from the shell
    config: dict = field(default_factory=dict)  # files in the scratch folder (HOME is user/)
    # A Wayland terminal: it runs in weston, itself a window on the X
    # server, which passes the X key events on.
    wayland: bool = False


CLASS = ["--class", "YqTerm"]
XTERM = ["xterm", "-class", "YqTerm", "-geometry", f"{COLUMNS}x{LINES}", "-bg", "white",
         "-fg", "black", "-fa", LATIN_FONT, "-fd", FONT, "-fs", "11", "-e"]

TERMINALS = [
    Terminal("xterm", ["xterm"], XTERM, CLASS),
    Terminal("kitty", ["kitty"],
             ["kitty", "--class", "YqTerm", "--config", "NONE", "-o", "background=white",
              "-o", "foreground=black", "-o", f"font_family={FONT}", "-o", "font_size=11",
              "-o", f"initial_window_width={COLUMNS}c", "-o", f"initial_window_height={LINES}c",
              "-o", "remember_window_size=no", "-o", "allow_remote_control=yes",
              "--listen-on", "unix:{socket}"],
             CLASS, reader="kitty"),
    Terminal("lxterminal", ["lxterminal"],
             ["lxterminal", "--no-remote", f"--geometry={COLUMNS}x{LINES}", "-e"],
             ["--class", "lxterminal"],
             config={"user/.config/lxterminal/lxterminal.conf": (
                 "[general]\n"
                 f"fontname={FONT} 11\n"
                 "bgcolor=rgb(255,255,255)\n"
                 "fgcolor=rgb(0,0,0)\n"
                 "hidescrollbar=true\n"
                 "hidemenubar=true\n"
                 "disallowbold=false\n")}),
    Terminal("alacritty", ["alacritty"],
             ["alacritty", "--class", "YqTerm", "-o", "colors.primary.background='#ffffff'",
              "-o", "colors.primary.foreground='#000000'",
              "-o", f"window.dimensions.columns={COLUMNS}",
              "-o", f"window.dimensions.lines={LINES}", "-o", f"font.normal.family='{FONT}'",
              "-o", "font.size=11", "-e"],
             CLASS),
    Terminal("st", ["stterm"],
             ["st", "-c", "YqTerm", "-g", f"{COLUMNS}x{LINES}", "-f", f"{FONT}:size=11", "-e"],
             CLASS, white_by_osc=True),
    Terminal("tmux in xterm", ["tmux", "xterm"],
             XTERM + ["tmux", "-L", "{session}", "-f", "/dev/null", "new-session"],
             CLASS, reader="tmux"),
    Terminal("screen in xterm", ["screen", "xterm"],
             XTERM + ["screen", "-c", "{scratch}/screenrc", "-S", "{session}"],
             CLASS, reader="screen",
             config={"screenrc": "startup_message off\ndefutf8 on\n"}),
    # weston's kiosk shell gives foot the whole output, 800x600; weston's
    # own key repeat is off, as X's is.
    Terminal("foot in weston", ["foot", "weston"],
             ["foot", "--config", "/dev/null", "-o", "colors.background=ffffff",
              "-o", "colors.foreground=000000", "-o", f"font={FONT}:size=11"],
             ["--class", "^Weston Compositor$"], wayland=True,
             config={"weston.ini": "[core]\nshell=kiosk-shell.so\n"
                                   "[keyboard]\nrepeat-rate=0\n"}),
]

# What every terminal needs around it: the programs, with their Debian
# packages, and the rest.
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xset": "x11-xserver-utils", "xwd": "x11-apps",
         "convert": "imagemagick"}
OTHER_PACKAGES = ["python3-pyte", "fonts-noto-cjk", "fonts-dejavu-core"]


def all_packages():
    names = list(TOOLS.values()) + OTHER_PACKAGES
    names += [p for t in TERMINALS for p in t.packages]
    return sorted(set(names))


def terminal_named(name):
    for t in TERMINALS:
        if t.name == name or t.name.replace(" ", "-") == name:
            return t
    raise SystemExit(f"no terminal named {name!r}; the table has: "
                     + ", ".join(t.name.replace(" ", "-") for t in TERMINALS))


def package_version(package):
    out = run(["dpkg-query", "-W", "-f=${Version}", package], text=True)
    return out.stdout.strip() if out.returncode == 0 else "?"


def check_tools(terminal):
    missing = [pkg for tool, pkg in TOOLS.items() if shutil.which(tool) is None]
    missing += [pkg for pkg in terminal.packages if package_version(pkg) == "?"]
    try:
        import pyte  # noqa: F401
    except ImportError:
        missing.append("python3-pyte")
    if not Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc").exists():
        missing.append("fonts-noto-cjk")
    if missing:
        raise Skip("missing packages: " + " ".join(sorted(set(missing)))
                   + " (scripts/terminals installs them)")


# --- waiting -----------------------------------------------------------------


def run(argv, **options):
    """A tool run to its end, on the deadline too."""
    try:
        return subprocess.run(argv, capture_output=True, timeout=DEADLINE_S, **options)
    except subprocess.TimeoutExpired:
        raise Failure(f"{argv[0]} did not finish in {DEADLINE_S:.0f} s") from None


def wait_for(what, check, describe=None):
    """Polls check() until it gives a true value, which it returns; fails
    when the deadline passes first, naming what was awaited."""
    end = time.monotonic() + DEADLINE_S
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            detail = f"\n{describe()}" if describe else ""
            raise Failure(f"timed out after {DEADLINE_S:.0f} s waiting for {what}{detail}")
        time.sleep(POLL_S)


# --- what the game recorded --------------------------------------------------


@dataclass
class Event:
    ms: int
    kind: str  # press, repeat, release, go, end, forget, line, ...
    key: str = ""
    rest: str = ""


def read_play(path):
    """The play file's header (name -> value) and its events."""
    header, events = {}, []
    try:
        text = path.read_text(encoding="utf-8", errors="replace")
    except FileNotFoundError:
        return header, events
    lines = text.split("\n")[:-1]  # the last one is still being written, or empty
    for line in lines:
        words = line.split(" ")
        if words[0].isdigit() and len(words) >= 2:
            events.append(Event(int(words[0]), words[1], words[2] if len(words) > 2 else "",
                                " ".join(words[3:])))
        elif words[0]:
            header[words[0]] = " ".join(words[1:])
    return header, events


def describe_events(events):
    return ", ".join(f"{e.ms} {e.kind}{' ' + e.key if e.key else ''}" for e in events) or "none"


class Cast:
    """The game's cast read as it grows: every flush fed to a terminal
    model, so that each frame the game drew can be looked at."""

    def __init__(self, path):
        import pyte

        self.path = path
        self.offset = 0
        self.screen = None
        self.stream = None
        self.pyte = pyte
        self.frames = []  # (ms, player cell) after each flush

    def update(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n")
        if end < 0:
            return
        self.offset += end + 1
        for line in data[:end].decode("utf-8").splitlines():
            item = json.loads(line)
            if isinstance(item, dict):
                self.screen = self.pyte.Screen(item["width"], item["height"])
                self.stream = self.pyte.Stream(self.screen)
            elif item[1] == "o" and self.stream is not None:
                self.stream.feed(item[2])
                self.frames.append((round(item[0] * 1000), self.player()))

    def shows(self, text):
        self.update()
        return self.screen is not None and any(text in line for line in self.screen.display)

    def text(self):
        self.update()
        return "\n".join(line.rstrip() for line in self.screen.display) if self.screen else ""

    def player(self):
        """Where 我 stands on the map (row, column), or None: the map
        begins below the status line and an empty line, each cell two
        columns wide."""
        for row in range(2, min(self.screen.lines, 2 + 15)):
            line = self.screen.buffer[row]
            for col in range(self.screen.columns):
                if line[col].data == PLAYER:
                    return (row - 2, col // 2)
        return None


RIGHT_HALF = "\uffff"  # the second cell of a wide glyph


def cells_of(text):
    """Text as the cells a terminal draws it in: a wide glyph takes its own
    cell and a RIGHT_HALF after it."""
    return "".join(ch + RIGHT_HALF if unicodedata.east_asian_width(ch) in "WF" else ch
                   for ch in text)


def screen_cells_of(text):
    """The same as GNU screen 4.9's hardcopy writes it (of a UTF-8 window):
    only the low byte of each character, and 0xff for a wide glyph's right
    half."""
    return "".join(chr(ord(ch) & 0xFF) + (RIGHT_HALF if unicodedata.east_asian_width(ch) in "WF"
                                          else "") for ch in text)


def kitty_get_text(path):
    """kitty's screen text through its remote control socket, in the wire
    form `kitty @ get-text` sends (a DCS with a JSON command): a whole
    `kitty @` start takes most of a second, the socket a millisecond."""
    command = {"cmd": "get-text", "version": [0, 26, 5], "no_response": False,
               "payload": {"extent": "screen"}}
    try:
        with socket.socket(socket.AF_UNIX) as conn:
            conn.settimeout(DEADLINE_S)
            conn.connect(str(path))
            conn.sendall(b"\x1bP@kitty-cmd" + json.dumps(command).encode() + b"\x1b\\")
            reply = b""
            while not reply.endswith(b"\x1b\\"):
                chunk = conn.recv(65536)
                if not chunk:
                    return None
                reply += chunk
    except OSError:
        return None
    answer = json.loads(reply[len(b"\x1bP@kitty-cmd"):-2])
    return answer.get("data") if answer.get("ok") else None


# --- the X server, the keys, the pictures ------------------------------------


class XServer:
    def __init__(self, log):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdout=log, stderr=log, start_new_session=True)
        os.close(write)
        number = b""
        end = time.monotonic() + DEADLINE_S
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(read, 16) if ready else b""
            if not chunk:
                raise Failure("Xvfb did not start (see its log)")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.weston = None
        # Autorepeat off: a key held while the test waits for the game's
        # answer must not repeat on a slow machine.
        self.run("xset", "r", "off")

    def run(self, *argv, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        out = run(argv, env=env, text=True)
        if check and out.returncode != 0:
            raise Failure(f"{' '.join(argv)}: {out.stderr.strip()}")
        return out.stdout

    def start_weston(self, scratch, runtime, log):
        """weston on this X server, for a Wayland terminal."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("WAYLAND")}
        env.update(DISPLAY=self.display, XDG_RUNTIME_DIR=str(runtime))
        self.weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", f"--config={scratch}/weston.ini",
             f"--socket={WESTON_SOCKET}", "--width=800", "--height=600"],
            env=env, stdout=log, stderr=log, start_new_session=True)
        wait_for("weston's socket", (runtime / WESTON_SOCKET).exists)

    def stop(self):
        if self.weston:
            stop_group(self.weston)
        stop_group(self.process)


def stop_group(process):
    """Ends a process this driver started, and its children."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()


def stands_on_black(rgb, width, height):
    """The rule for "on black": inside the window (less 8 pixels at each
    edge, a terminal's own border), at least 60 % of the pixels are black
    (no channel above 48) and at most 10 % white (every channel 208 or
    more). A terminal's white background fails both at once (94-99 %
    white); the game's text, in its sixteen colours, is too thin to reach
    either, and the strip a terminal leaves below and beside its grid of
    cells, in its own background, stays under 5 % (foot in 800x600)."""
    margin = 8
    black = white = total = 0
    for y in range(margin, height - margin):
        row = rgb[(y * width + margin) * 3:(y * width + width - margin) * 3]
        for i in range(0, len(row), 3):
            r, g, b = row[i], row[i + 1], row[i + 2]
            if r <= 48 and g <= 48 and b <= 48:
                black += 1
            elif r >= 208 and g >= 208 and b >= 208:
                white += 1
        total += width - 2 * margin
    black_share, white_share = black / total, white / total
    return black_share >= 0.60 and white_share <= 0.10, black_share, white_share


# --- one terminal with the game in it ----------------------------------------


class Session:
    """One start of the terminal with the player's shell and the game."""

    def __init__(self, ctx, run_name):
        self.ctx = ctx
        t = ctx.terminal
        self.name = run_name
        self.folder = ctx.scratch / run_name
        shutil.copytree(ctx.source / "game", self.folder,
                        ignore=shutil.ignore_patterns("userdata.txt"))
        fill = {"scratch": str(ctx.scratch), "socket": str(ctx.scratch / "kitty.sock"),
                "session": f"yq{os.getpid()}{run_name}"}
        self.session = fill["session"]
        argv = [word.format(**fill) for word in t.command]
        argv += [str(INSIDE), str(self.folder), "1" if t.white_by_osc else "0", str(ctx.game)]
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("TMUX", "STY", "KITTY", "WAYLAND", "XDG_", "TERM"))}
        env.update(DISPLAY=ctx.x.display, HOME=str(ctx.home), LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=str(ctx.home / ".config"), XDG_RUNTIME_DIR=str(ctx.runtime))
        if t.wayland:
            env["WAYLAND_DISPLAY"] = WESTON_SOCKET
        self.log = open(ctx.out / f"{run_name}.terminal.log", "wb")
        self.process = subprocess.Popen(argv, env=env, cwd=ctx.scratch, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log, start_new_session=True)
        self.play_path = self.folder / "play"
        self.cast = Cast(self.folder / "cast")
        self.window = wait_for(f"the {t.name} window", self.find_window, self.describe)
        ctx.x.run("xdotool", "windowfocus", "--sync", self.window)

    # --- finding things out ---

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the terminal ended at once (status {self.process.returncode})")
        out = self.ctx.x.run("xdotool", "search", "--onlyvisible", *self.ctx.terminal.window,
                             check=False)
        windows = out.split()
        return windows[0] if windows else None

    def play(self):
        return read_play(self.play_path)

    def tty_flags(self):
        """The local flags of the terminal the game plays in, or None."""
        try:
            name = (self.folder / "tty").read_text().strip()
            fd = os.open(name, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        except (FileNotFoundError, OSError):
            return None
        try:
            return termios.tcgetattr(fd)[3]
        except termios.error:
            return None
        finally:
            os.close(fd)

    def terminal_cells(self):
        """The screen the terminal shows, a string of cells a line, where it
        can tell; None otherwise."""
        reader = self.ctx.terminal.reader
        if reader == "screen":
            copy = self.ctx.scratch / "hardcopy"
            copy.unlink(missing_ok=True)
            run(["screen", "-S", self.session, "-X", "hardcopy", str(copy)])
            try:
                return copy.read_bytes().decode("latin-1").replace("\xff", RIGHT_HALF).split("\n")
            except FileNotFoundError:
                return None
        if reader == "kitty":
            text = kitty_get_text(self.ctx.scratch / "kitty.sock")
        elif reader == "tmux":
            out = run(["tmux", "-L", self.session, "capture-pane", "-p"], text=True)
            text = out.stdout if out.returncode == 0 else None
        else:
            return None
        return [cells_of(line) for line in text.split("\n")] if text is not None else None

    def cells_of(self, text):
        """Text as this terminal's reader gives it."""
        return (screen_cells_of if self.ctx.terminal.reader == "screen" else cells_of)(text)

    def terminal_shows(self, text):
        cells = self.cells_of(text)
        return any(cells in line for line in self.terminal_cells() or [])

    def terminal_player(self):
        """Where the terminal shows 我 on the map (as Cast.player)."""
        for row, line in enumerate((self.terminal_cells() or [])[2:17]):
            col = line.find(self.cells_of(PLAYER))
            if col >= 0:
                return (row, col // 2)
        return None

    def describe(self):
        header, events = self.play()
        parts = [f"what the game drew last:\n{self.cast.text()}",
                 f"its play: {header.get('keyboard', '?')}; {describe_events(events[-12:])}"]
        cells = self.terminal_cells()
        if cells is not None:
            parts.append("what the terminal shows:\n"
                         + "\n".join(line.replace(RIGHT_HALF, "") for line in cells))
        return "\n".join(parts)

    # --- waiting for the game and the terminal ---

    def wait_drawn(self, text):
        """The game has drawn the text, and the terminal shows it where it
        can tell."""
        wait_for(f"the game to draw {text!r}", lambda: self.cast.shows(text), self.describe)
        if self.ctx.terminal.reader:
            wait_for(f"the terminal to show {text!r}",
                     lambda: self.terminal_shows(text),
                     self.describe)

    def wait_key_mode(self):
        """The game reads keys: its terminal is out of canonical mode."""
        wait_for("the game to read keys (raw mode)",
                 lambda: (f := self.tty_flags()) is not None and not f & termios.ICANON,
                 self.describe)

    def wait_line_mode(self):
        """The game reads a typed line in its own line mode (NOFLSH)."""
        wait_for("the game to read a line",
                 lambda: (f := self.tty_flags()) is not None and f & termios.ICANON
                 and f & termios.NOFLSH, self.describe)

    def wait_done(self):
        wait_for("the shell to finish after the game", (self.folder / "done").exists,
                 self.describe)
        try:
            self.process.wait(timeout=DEADLINE_S)
        except subprocess.TimeoutExpired:
            raise Failure("the terminal did not close after its shell ended")

    # --- keys ---

    def keys(self, *steps):
        """xdotool keydown/keyup/sleep steps, in one command: real key
        events to the focused window."""
        self.ctx.x.run("xdotool", *steps)

    def hold(self, *keys):
        """Keys held down until the game has taken them (a key wait ended,
        and the frame of that turn drawn), then let go: as a player holds a
        key until the screen answers."""
        _, before = self.play()
        frames_before = len(self.cast.frames)
        self.keys(*[s for k in keys for s in ("keydown", k)])

        def taken():
            _, events = self.play()
            gos = [e for e in events[len(before):] if e.kind == "go"]
            if not gos:
                return None
            self.cast.update()
            return any(ms >= gos[0].ms for ms, _ in self.cast.frames[frames_before:]) and gos[0]

        go = wait_for(f"the game to take {'+'.join(keys)}", taken, self.describe)
        self.keys(*[s for k in reversed(keys) for s in ("keyup", k)])
        return go

    def type_text(self, text):
        self.keys("type", "--delay", "30", text)

    # --- pictures ---

    def capture(self):
        out = run(["xwd", "-id", self.window, "-silent"],
                  env=dict(os.environ, DISPLAY=self.ctx.x.display))
        return out.stdout if out.returncode == 0 else b""

    def stable_picture(self, before):
        """A picture of the window once it has changed from `before` and
        stopped changing: the terminal has drawn what the game sent."""
        last = [None]

        def settled():
            shot = self.capture()
            ok = shot and shot != before and shot == last[0]
            last[0] = shot
            return shot if ok else None

        return wait_for("the terminal's picture to settle", settled, self.describe)

    def judge_black(self, shot, label):
        png = self.ctx.out / f"{label}.png"
        rgb = run(["convert", "xwd:-", "-write", str(png), "-depth", "8", "rgb:-"],
                  input=shot).stdout
        # The picture's size, from its PNG header (the window's own border
        # included, which xdotool's geometry leaves out).
        width, height = struct.unpack(">II", png.read_bytes()[16:24])
        if len(rgb) != width * height * 3:
            raise Failure(f"the picture of {label} is {len(rgb)} bytes, not {width}x{height}x3")
        ok, black, white = stands_on_black(rgb, width, height)
        return ok, f"{label}: {black:.0%} black, {white:.0%} white ({png.name})"

    def close(self):
        stop_group(self.process)
        # tmux's and screen's servers leave the terminal's process group:
        # this run's own server is ended by its name, when a failed run left
        # it behind.
        if self.ctx.terminal.reader == "tmux":
            run(["tmux", "-L", self.session, "kill-server"])
        elif self.ctx.terminal.reader == "screen":
            run(["screen", "-S", self.session, "-X", "quit"])
        self.log.close()


@dataclass
class Context:
    terminal: Terminal
    game: Path
    source: Path
    out: Path
    scratch: Path
    home: Path
    runtime: Path
    x: XServer
    notes: list = field(default_factory=list)

    def note(self, text):
        self.notes.append(text)
        print(f"  {text}", flush=True)


def chord_window_ms(source):
    """The game's chord window, read from its source: a constant in
    src/input/ whose name holds "chord", in ms or µs by its name or its
    literal; None when the game has none."""
    pattern = re.compile(r"constexpr[^=;]*?\b(\w*chord\w*)\s*(?:=|\{)\s*(?:std::chrono::)?"
                         r"(?:(milliseconds|microseconds)\s*[({]\s*)?([\d']+)\s*(ms|us)?", re.I)
    for path in sorted((source / "src" / "input").glob("*.[hc]pp")):
        for m in pattern.finditer(path.read_text(encoding="utf-8")):
            name, unit_type, number, suffix = m.groups()
            value = int(number.replace("'", ""))
            unit = (suffix or "").lower() or {"milliseconds": "ms", "microseconds": "us"}.get(
                unit_type or "", "")
            if not unit:
                unit = "us" if name.lower().endswith("_us") else "ms" if name.lower().endswith(
                    "_ms") else ""
            if unit == "ms":
                return value
            if unit == "us":
                return value / 1000
    return None


# --- the plays ---------------------------------------------------------------


def log_in(s, code="x0an"):
    before = wait_picture_of_login(s)
    s.type_text(code)
    s.keys("key", "Return")
    s.wait_drawn(HOME_LAST_LINE)
    s.wait_key_mode()
    return before


def wait_picture_of_login(s):
    s.wait_drawn(LOGIN_PROMPT)
    return s.stable_picture(b"")


def shell_checks(s, results, expect_status):
    """What the shell finds after the game: its status, its settings, its
    input."""
    s.wait_done()
    status = (s.folder / "status").read_text().strip()
    before = (s.folder / "stty-before").read_text().strip()
    after = (s.folder / "stty-after").read_text().strip()
    leftover = (s.folder / "leftover").read_bytes()
    results.check(f"{s.name}: exit status {expect_status}", status == str(expect_status),
                  f"status {status}")
    results.check(f"{s.name}: stty -g unchanged", before == after, f"{before} -> {after}")
    results.check(f"{s.name}: nothing left over", not leftover, f"left over: {leftover!r}")
    return status == str(expect_status)


def play_home(ctx, results):
    s = Session(ctx, "home")
    try:
        before = log_in(s)
        results.black.append(s.judge_black(s.stable_picture(before), "home"))
        s.hold("ctrl", "e")
        s.wait_drawn(PANEL_PAGE_1)
        s.hold("b")
        s.wait_drawn(HOME_LAST_LINE)
        header, _ = s.play()
        results.path = header.get("keyboard", "?")
        s.keys("keydown", "ctrl", "keydown", "c", "keyup", "c", "keyup", "ctrl")
        ok = shell_checks(s, results, 130)
        _, events = s.play()
        ended = bool(events) and events[-1].kind == "end" and events[-1].key == "130"
        results.check("home: the game took Ctrl+C (play ends 'end 130')", ended,
                      describe_events(events[-4:]))
        results.row["Ctrl+C home"] = "yes" if ok and ended else "no"
    finally:
        s.close()


def play_line(ctx, results):
    s = Session(ctx, "line")
    try:
        s.wait_drawn(LOGIN_PROMPT)
        s.wait_line_mode()
        s.type_text("x0a")
        if ctx.terminal.reader:
            wait_for("the terminal to echo x0a",
                     lambda: s.terminal_shows("x0a"), s.describe)
        s.keys("keydown", "ctrl", "keydown", "c", "keyup", "c", "keyup", "ctrl")
        results.row["Ctrl+C in a line"] = "yes" if shell_checks(s, results, 130) else "no"
    finally:
        s.close()


def play_level(ctx, results):
    s = Session(ctx, "level")
    try:
        log_in(s)
        # The stories off, so that level 1 begins after its countdown.
        s.hold("ctrl", "e")
        s.wait_drawn(PANEL_PAGE_1)
        s.hold("d")
        s.wait_drawn(PANEL_PAGE_2)
        s.hold("1")
        s.wait_drawn(STORIES_HIDDEN)
        s.hold("b")
        s.wait_drawn(HOME_LAST_LINE)
        s.hold("1")
        s.wait_drawn(LEVEL_LIST)
        s.hold("4")
        s.wait_drawn(COUNTDOWN)
        before = s.stable_picture(b"")
        s.wait_drawn(LEVEL1_STATUS)
        wait_for("the player at its start cell", lambda: s.cast.player() == LEVEL1_START,
                 s.describe)
        results.black.append(s.judge_black(s.stable_picture(before), "level"))
        chord_and_lone_key(s, results)
        s.keys("keydown", "ctrl", "keydown", "c", "keyup", "c", "keyup", "ctrl")
        shell_checks(s, results, 130)
    finally:
        s.close()


def chord_and_lone_key(s, results):
    window = chord_window_ms(s.ctx.source)
    if window is None:
        s.ctx.note("the game has no chord window (no constant named *chord* in src/input/)")
    for attempt in range(1, CHORD_TRIES + 1):
        if attempt > 1:
            back_to_the_start(s)
        verdict = chord_try(s, window, attempt)
        if verdict is not None:
            results.check("level: D and A 20 ms apart leave the player in place", verdict[0],
                          verdict[1])
            results.row["chord"] = "yes" if verdict[0] else "no"
            return
    results.check("level: D and A 20 ms apart, as the game saw them", False,
                  f"in {CHORD_TRIES} tries the game never saw the presses from 10 ms to less than {window} ms apart")
    results.row["chord"] = "no"


def back_to_the_start(s):
    """After a try that told nothing, the player walks back left to its
    start cell (each try's lone D took it a cell right), then the hand
    pauses, so that A's last byte no longer counts as held."""
    for _ in range(CHORD_TRIES * 2):
        s.cast.update()
        at = s.cast.player()
        if at == LEVEL1_START:
            time.sleep(TURNS_APART_S)
            return
        if at is None or at[0] != LEVEL1_START[0]:
            raise Failure(f"the player is at {at}, off the start cell's row")
        s.hold("a")
    raise Failure("the player did not walk back to its start cell")


def chord_try(s, window, attempt):
    """One chord and a lone D after it. None when the game saw the presses
    too far apart (or at one instant) to tell anything; otherwise (passed,
    what happened)."""
    s.cast.update()
    start = s.cast.player()
    frames_before = len(s.cast.frames)
    _, events = s.play()
    mark = len(events)
    # xdotool waits 12 ms after each key of its own unless told not to.
    s.keys("keydown", "--delay", "0", "d", "sleep", f"{CHORD_APART_S}", "keydown", "--delay", "0",
           "a", "keyup", "--delay", "0", "d", "keyup", "--delay", "0", "a")

    def both_pressed():
        _, ev = s.play()
        new = ev[mark:]
        d = next((e for e in new if e.kind == "press" and e.key == "D"), None)
        a = next((e for e in new if e.kind == "press" and e.key == "A"), None)
        go = d and next((e for e in new if e.kind == "go" and e.ms >= d.ms), None)
        return (d, a) if d and a and go else None

    d, a = wait_for("the game to see D and A", both_pressed, s.describe)
    apart = a.ms - d.ms
    # The pause of a hand, then a lone D: its turn also tells that every
    # turn of the chord is over.
    time.sleep(TURNS_APART_S)
    _, events = s.play()
    lone_mark = len(events)
    go = s.hold("d")
    _, events = s.play()
    chord_events = events[mark:lone_mark]
    lone_events = events[lone_mark:]
    lone_press = next((e for e in lone_events if e.kind == "press" and e.key == "D"), None)
    s.cast.update()
    frames = s.cast.frames[frames_before:]
    chord_frames = [cell for ms, cell in frames if lone_press is None or ms < lone_press.ms]
    chord_cells = set(chord_frames)
    last = chord_frames[-1] if chord_frames else start
    after = s.cast.player()
    what = (f"try {attempt}: the game saw D and A {apart} ms apart "
            f"(window {f'{window:g} ms' if window is not None else 'none'}); "
            f"events {describe_events(chord_events)}; the player drawn at "
            f"{sorted(c for c in chord_cells if c)} from {start}; a lone D then took it to {after}")
    s.ctx.note(what)
    if window is not None and not (CHORD_APART_S * 1000 / 2 <= apart < window):
        return None
    gos_between = [e for e in chord_events if e.kind == "go" and d.ms <= e.ms and e.ms < a.ms]
    together = not gos_between and any(e.kind == "go" and e.ms >= a.ms for e in chord_events)
    stayed = chord_cells <= {start}
    moved = after == (last[0], last[1] + 1) and go is not None
    shown = True
    if s.ctx.terminal.reader:
        try:
            wait_for("the terminal to show the player's new cell",
                     lambda: s.terminal_player() == after, s.describe)
        except Failure:
            shown = False
    passed = together and stayed and moved and shown
    if not together:
        what += "; two turns: a key wait ended between the presses"
    if not stayed:
        what += "; the player moved during the chord"
    if not moved:
        what += "; the lone D did not move the player one cell right"
    if not shown:
        what += "; the terminal does not show the player where the game drew it"
    return passed, what


# --- results -----------------------------------------------------------------


class Results:
    def __init__(self, ctx):
        self.ctx = ctx
        self.failed = []
        self.black = []
        self.path = "?"
        self.row = {}

    def check(self, what, ok, detail=""):
        mark = "ok" if ok else "FAILED"
        line = f"{mark}: {what}" + (f" ({detail})" if detail and not ok else "")
        print(line, flush=True)
        if not ok:
            self.failed.append(line)


COLUMNS_OF_TABLE = ["terminal", "version", "input path", "chord", "Ctrl+C home",
                    "Ctrl+C in a line", "stty unchanged", "nothing left over", "on black"]


def play_terminal(args):
    terminal = terminal_named(args.terminal)
    check_tools(terminal)
    out = Path(args.out) / terminal.name.replace(" ", "-")
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    # A short scratch path: kitty's socket name must fit a sockaddr_un.
    scratch = Path(tempfile.mkdtemp(prefix="yqt-"))
    log = open(out / "xvfb.log", "wb")
    x = None
    try:
        x = XServer(log)
        home = scratch / "user"
        runtime = scratch / "run"
        runtime.mkdir(mode=0o700, parents=True)
        for name, text in terminal.config.items():
            path = scratch / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        home.mkdir(exist_ok=True)
        if terminal.wayland:
            x.start_weston(scratch, runtime, log)
        ctx = Context(terminal, Path(args.game).resolve(), Path(args.source).resolve(), out,
                      scratch, home, runtime, x)
        results = Results(ctx)
        version = " in ".join(f"{p} {package_version(p)}" for p in terminal.packages)
        print(f"{terminal.name}: {version}, on {x.display}", flush=True)
        for play in (play_home, play_level, play_line):
            try:
                play(ctx, results)
            except Failure as e:
                results.check(f"{play.__name__[5:]}: played to its end", False, str(e))
            # What the game recorded is kept beside the pictures.
            folder = scratch / play.__name__[5:]
            for name in ("play", "cast"):
                if (folder / name).exists():
                    shutil.copy(folder / name, out / f"{play.__name__[5:]}.{name}")
        stty_ok = not any("stty" in f for f in results.failed)
        left_ok = not any("left over" in f for f in results.failed)
        results.row.update({
            "terminal": terminal.name, "version": version, "input path": results.path,
            "stty unchanged": "yes" if stty_ok else "no",
            "nothing left over": "yes" if left_ok else "no",
        })
        on_black = len(results.black) == 2 and all(ok for ok, _ in results.black)
        for _, what in results.black:
            ctx.note(what)
        results.check("home and level: the pictures stand on black", on_black,
                      "; ".join(what for _, what in results.black) or "no pictures")
        results.row["on black"] = "yes" if on_black else "no"
        row = {c: results.row.get(c, "—") for c in COLUMNS_OF_TABLE}
        row["notes"] = ctx.notes
        (out / "result.json").write_text(json.dumps(row, ensure_ascii=False, indent=1))
        failed = len(results.failed)
        print(f"{terminal.name}: {'passed' if not failed else f'{failed} checks FAILED'}")
        return 1 if failed else 0
    finally:
        if x:
            x.stop()
        log.close()
        if not os.environ.get("YANQING_TERMINALS_KEEP"):
            shutil.rmtree(scratch, ignore_errors=True)


def print_table(folder):
    rows = []
    for t in TERMINALS:
        path = Path(folder) / t.name.replace(" ", "-") / "result.json"
        if path.exists():
            rows.append(json.loads(path.read_text()))
    print("| " + " | ".join(COLUMNS_OF_TABLE) + " |")
    print("|" + "---|" * len(COLUMNS_OF_TABLE))
    for row in rows:
        print("| " + " | ".join(row[c] for c in COLUMNS_OF_TABLE) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game")
    parser.add_argument("--source")
    parser.add_argument("--out")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--packages", action="store_true")
    parser.add_argument("--table")
    parser.add_argument("terminal", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(t.name.replace(" ", "-") for t in TERMINALS))
        return 0
    if args.packages:
        print(" ".join(all_packages()))
        return 0
    if args.table:
        print_table(args.table)
        return 0
    if not (args.game and args.source and args.out and args.terminal):
        parser.error("--game, --source, --out and a terminal are needed")
    try:
        return play_terminal(args)
    except Skip as e:
        print(f"skipped: {e}")
        return 77


if __name__ == "__main__":
    sys.exit(main())
