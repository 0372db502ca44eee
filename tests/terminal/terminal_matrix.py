#!/usr/bin/python3
"""KORVA on every terminal type, judged by terminal emulators that KORVA did not write.

For each terminal type of the table the real binary runs in a pseudo-terminal on a demo board and
its bytes go to pyte (and, for some types, the binary runs in tmux as well). What the emulator
shows is compared cell by cell (glyph, colours, bold, reverse) with KORVA's own screen for the
same keys, as virtual_screens gives it: the title box, the record screen, the information box, the
editor's reminder and first prompt, the record after the edit, the hand-over to the shell and to
DELVRAN.EXE and the screens after them, the fatal box, the cursor at every prompt, and the screen
after every way out (Esc, the fatal box, SIGTERM, SIGTERM during the shell): nothing of KORVA or
of the programs it ran is left, in the terminal's default attributes, also where the terminal
ignores the alternate screen (GNU screen by default, xterm with titeInhibit), and no key typed
for KORVA reaches the shell after a signal. Terminals of their own (vt100, vt220) and a locale
without UTF-8 are 8-bit terminals: their line drawing set, never a byte above 127.

usage: terminal_matrix.py KORVA MAKE_DEMO_BOARD VIRTUAL_SCREENS
"""

import concurrent.futures
import copy
import dataclasses
import fcntl
import itertools
import json
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import traceback

import pyte


@dataclasses.dataclass
class Terminal:
    term: str
    colours: int  # 256, 8, or 0 for a monochrome screen
    alternate: bool  # an alternate screen hides KORVA's when it ends
    block: bytes  # what shows the editor's block cursor; empty where the terminal has nothing
    normal: bytes  # what puts the cursor's shape back at the end
    tmux: bool = False  # also run in tmux
    env: dict = dataclasses.field(default_factory=dict)
    pads: bool = False  # its delays are sent as pad characters (NUL)
    glyphs: str = "unicode"  # "acs" (the line drawing set) or "ascii": an 8-bit terminal
    ignores_alternate: bool = False  # the emulator does not switch screens
    civis: bool = True  # the cursor can be hidden

    def name(self):
        extra = " ".join(f"{k}={v}" for k, v in self.env.items())
        if self.ignores_alternate:
            extra = (extra + " no-alternate-screen").strip()
        return self.term + (" " + extra if extra else "")


# The block, and the terminal's own shape back (DECSCUSR 0).
XTERM_BLOCK, XTERM_NORMAL = b"\x1b[1 q", b"\x1b[0 q"

TERMINALS = [
    Terminal("xterm", 8, True, XTERM_BLOCK, XTERM_NORMAL),
    Terminal("xterm-256color", 256, True, XTERM_BLOCK, XTERM_NORMAL),
    Terminal("xterm-256color", 0, True, XTERM_BLOCK, XTERM_NORMAL, env={"NO_COLOR": "1"}),
    # xterm with titeInhibit; without UTF-8 in the locale.
    Terminal("xterm-256color", 256, True, XTERM_BLOCK, XTERM_NORMAL, ignores_alternate=True),
    Terminal("xterm-256color", 256, True, XTERM_BLOCK, XTERM_NORMAL, env={"LANG": "C"},
             glyphs="acs"),
    Terminal("screen", 8, True, b"\x1b[34l", b"\x1b[34h\x1b[?25h", tmux=True),
    # GNU screen as it comes (altscreen off).
    Terminal("screen", 8, True, b"\x1b[34l", b"\x1b[34h\x1b[?25h", ignores_alternate=True),
    Terminal("tmux-256color", 256, True, XTERM_BLOCK, XTERM_NORMAL, tmux=True),
    Terminal("linux", 8, False, b"\x1b[?25h\x1b[?8c", b"\x1b[?25h\x1b[?0c"),
    # Terminals of their own, with the locale's UTF-8 of a serial getty.
    Terminal("vt100", 0, False, b"", b"", glyphs="acs", civis=False),
    Terminal("vt102", 0, False, b"", b"", glyphs="acs", civis=False),
    Terminal("vt220", 0, False, b"", b"", glyphs="acs"),
    Terminal("ansi", 8, False, b"", b"", civis=False),
    Terminal("rxvt-unicode-256color", 256, True, b"\x1b[?12;25h", b"\x1b[?12l\x1b[?25h"),
    Terminal("putty", 8, True, b"", b""),
    # Entries of the test's own with a delay on every capability (PADDED_ENTRIES).
    Terminal("korva-padded", 8, False, b"\x1b[?25h\x1b[?8c", b"\x1b[?25h\x1b[?0c", pads=True),
    Terminal("korva-padded-npc", 0, True, XTERM_BLOCK, XTERM_NORMAL, glyphs="ascii"),
]

# Terminal types that cannot show the screen: a clear message, a non-zero exit, no screen.
REFUSED = ["dumb"]

# A line without flow control that wants every delay padded (pb below the pty's 38400 baud), and
# one that takes no pad characters at all (npc): mandatory delays (/), proportional ones (*),
# tenths, on every capability KORVA sends.
PADDED_ENTRIES = r"""
korva-padded|every capability delayed and padded,
	am, xenl, colors#8, cols#80, it#8, lines#25, pairs#64, pb#1200,
	bel=^G$<20>, blink=\E[5m$<2>, bold=\E[1m$<2*>, civis=\E[?25l\E[?1c$<3>,
	clear=\E[H\E[J$<50/>, cnorm=\E[?25h\E[?0c$<3.5>, cr=\r$<1>,
	cup=\E[%i%p1%d;%p2%dH$<5>, cvvis=\E[?25h\E[?8c$<3/>, dim=\E[2m$<2>,
	ed=\E[J$<50>, el=\E[K$<3>, ind=\n$<2>, kbs=^?, kcub1=\EOD, kcud1=\EOB,
	kcuf1=\EOC, kcuu1=\EOA, kdch1=\E[3~, kend=\E[4~, khome=\E[1~, kich1=\E[2~,
	knp=\E[6~, kpp=\E[5~, op=\E[39;49m$<1>, rev=\E[7m$<2>,
	rmkx=\E[?1l\E>$<2/>, setab=\E[4%p1%dm$<1.5/>, setaf=\E[3%p1%dm$<1*/>,
	sgr0=\E[m$<2>, smkx=\E[?1h\E=$<2/>,
korva-padded-npc|every capability delayed and no pad characters,
	am, npc, xenl, cols#80, it#8, lines#25,
	bel=^G$<20/>, blink=\E[5m$<2/>, bold=\E[1m$<2/>, civis=\E[?25l$<3/>,
	clear=\E[H\E[2J$<50/>, cnorm=\E[?25h$<3/>, cup=\E[%i%p1%d;%p2%dH$<5/>,
	dim=\E[2m$<2/>, el=\E[K$<3/>, kcub1=\EOD, kcud1=\EOB, kcuf1=\EOC, kcuu1=\EOA,
	rev=\E[7m$<2/>, rmcup=\E[?1049l$<5/>, rmkx=\E[?1l\E>$<2/>, sgr0=\E[m$<2/>,
	smcup=\E[?1049h$<5/>, smkx=\E[?1h\E=$<2/>, Ss=\E[%p1%d q$<1/>, Se=\E[2 q$<1/>,
"""

ROWS, COLS = 25, 80
BEFORE = "earlier output of the shell"
DOS_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
DOS_LIGHTNESS = [0, 1, 4, 6, 2, 3, 5, 7]  # black, blue, red, magenta, green, cyan, brown, grey


class Failure(Exception):
    pass


class Emulator(pyte.Screen):
    """pyte's screen, with the alternate screen of private modes 47, 1047 and 1049 added (1049
    saves and restores the cursor with its attributes, as xterm does); or, ignoring_alternate,
    with those modes ignored."""

    ALTERNATE = (47, 1047, 1049)

    def __init__(self, ignoring_alternate=False):
        super().__init__(COLS, ROWS)
        self.primary = None
        self.ignoring_alternate = ignoring_alternate

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and self.ignoring_alternate:
            modes = [m for m in modes if m not in self.ALTERNATE]
        if kwargs.get("private") and any(m in self.ALTERNATE for m in modes):
            if self.primary is None:
                lines = {y: dict(line) for y, line in self.buffer.items()}
                self.primary = (lines, copy.copy(self.cursor))
                self.erase_in_display(2)
            modes = [m for m in modes if m not in self.ALTERNATE]
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and self.ignoring_alternate:
            modes = [m for m in modes if m not in self.ALTERNATE]
        if kwargs.get("private") and any(m in self.ALTERNATE for m in modes):
            if self.primary is not None:
                lines, cursor = self.primary
                self.buffer.clear()
                for y, line in lines.items():
                    self.buffer[y].update(line)
                if 1049 in modes:
                    self.cursor = cursor
                self.primary = None
                self.dirty.update(range(self.lines))
            modes = [m for m in modes if m not in self.ALTERNATE]
        super().reset_mode(*modes, **kwargs)


class Pen:
    """What a terminal type shows for each DOS attribute: the pyte (fg, bg, bold, reverse)."""

    def __init__(self, t, terminfo):
        self.t = t
        self.fg, self.bg = {}, {}
        if t.colours:
            for n in range(16 if t.colours >= 16 else 8):
                self.fg[n] = self._probe(terminfo, "setaf", n)
            for n in range(8):
                self.bg[n] = self._probe(terminfo, "setab", n)

    def _probe(self, terminfo, cap, n):
        env = dict(os.environ, TERMINFO=terminfo)
        seq = subprocess.run(["tput", "-T", self.t.term, cap, str(n)], env=env,
                             capture_output=True, check=True).stdout
        screen = pyte.Screen(4, 1)
        pyte.ByteStream(screen).feed(seq + b"x")
        c = screen.buffer[0][0]
        return c.fg if cap == "setaf" else c.bg, c.bold

    def expected(self, attr):
        fg, bg = attr & 15, (attr >> 4) & 7
        if not self.t.colours:
            reverse = DOS_LIGHTNESS[bg] > DOS_LIGHTNESS[fg & 7]
            return ("default", "default", bool(fg & 8) and fg != 8, reverse)
        if fg & 8 and self.t.colours >= 16:
            colour, bold = self.fg[8 + DOS_TO_ANSI[fg & 7]]
        else:
            colour, bold = self.fg[DOS_TO_ANSI[fg & 7]]
            bold = bold or bool(fg & 8)
        return (colour, self.bg[DOS_TO_ANSI[bg]][0], bold, False)


def shown(c):
    return (c.fg, c.bg, c.bold, c.reverse)


def is_default(c):
    return (c.fg, c.bg, c.bold, c.reverse) == ("default", "default", False, False)


# What an 8-bit terminal shows for KORVA's glyphs: its line drawing set (as pyte's VT100 set
# draws it: single lines only, the checkerboard for the shades), or plain ASCII; the arrows,
# which neither vt100's nor xterm's set has, in ASCII.
ACS_SHOWN = {}
for shape, chars in {"┌": "┌╔╒╓", "┐": "┐╗╕╖", "└": "└╚╘╙", "┘": "┘╝╛╜", "─": "─═", "│": "│║",
                     "├": "├╠╞╟", "┤": "┤╣╡╢", "┴": "┴╩╧╨", "┬": "┬╦╤╥", "┼": "┼╬╪╫",
                     "▒": "░▒▓"}.items():
    ACS_SHOWN.update({c: shape for c in chars})
ARROWS = {"↑": "^", "↓": "v", "→": ">", "←": "<"}
ASCII_SHOWN = {c: {"─": "-", "│": "|", "▒": "#"}.get(shape, "+") for c, shape in ACS_SHOWN.items()}
ACS_SHOWN.update(ARROWS)
ASCII_SHOWN.update(ARROWS)


def as_shown(t, text):
    """KORVA's own row as the terminal type shows it."""
    if t.glyphs == "unicode":
        return text
    table = ACS_SHOWN if t.glyphs == "acs" else ASCII_SHOWN
    for c in text:
        if ord(c) > 126 and c not in table:
            raise Failure(f"{t.name()}: the test does not know how {c!r} shows")
    return "".join(table.get(c, c) for c in text)


STARTED = time.time()
# The longest wait for one thing, in seconds: enough for a machine ten times slower than a loaded
# one, and three times that in the ASan+UBSan build.
LIMIT = 20 * int(os.environ.get("KORVA_TIME_SCALE", "1"))
# The sanitizer options this test runs with, for the environments it makes.
SANITIZERS = {k: v for k, v in os.environ.items()
              if k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")}
MONTHS = ["Jan.", "Feb.", "Mar.", "Apr.", "May", "June", "July", "Aug.", "Sept.", "Oct.", "Nov.",
          "Dec."]
STATUS_ROW = re.compile(r"(?P<date> *(?P<month>\S+) (?P<day>\d{1,2}), (?P<year>\d{4}))(?P<middle> +\S.*?)"
                        r"(?P<time>(?P<hour>\d{1,2}):(?P<minute>\d\d) (?P<half>[ap]m)) *")


def status_row_differs(theirs, mine):
    """What differs between the first row shown and KORVA's own. A status row's clock was read
    at another moment than KORVA's own: the same text around the date and the time, the time at
    the same column, and the clock shown one of a moment since the test started. None when
    nothing differs."""
    shown, own = STATUS_ROW.fullmatch(theirs), STATUS_ROW.fullmatch(mine)
    if not own:  # no status row on this screen
        return None if theirs == mine else "the row"
    if not shown:
        return "no date and time where they belong"
    if (shown.group("middle").strip(), shown.start("time")) != (
            own.group("middle").strip(), own.start("time")):
        return "the text around the date and time"
    # The date's width changes only with the day.
    if shown.group("day") == own.group("day") and shown.group("date") != own.group("date"):
        return "the date"
    hour = int(shown.group("hour")) % 12 + (12 if shown.group("half") == "pm" else 0)
    if shown.group("month") not in MONTHS:
        return f"the month {shown.group('month')!r}"
    when = time.mktime((int(shown.group("year")), MONTHS.index(shown.group("month")) + 1,
                        int(shown.group("day")), hour, int(shown.group("minute")), 0, 0, 0, -1))
    if not STARTED - 60 < when <= time.time():
        return f"the clock shows {shown.group('date').strip()} {shown.group('time')}"
    return None


class Run:
    """The real binary in a pseudo-terminal of 80x25, its output fed to an emulator."""

    def __init__(self, ctx, t, board, errors_to_screen=False):
        self.ctx, self.t = ctx, t
        self.screen = Emulator(t.ignores_alternate)
        self.stream = pyte.ByteStream(self.screen)
        # An 8-bit terminal: bytes are characters, the G0 and G1 sets are switched.
        self.stream.use_utf8 = t.glyphs == "unicode"
        self.stream.feed(BEFORE.encode() + b"\r\n")
        self.raw = b""
        master, slave = os.openpty()
        self.slave_name = os.ttyname(slave)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        env = {"PATH": os.environ["PATH"], "HOME": ctx.work, "TERM": t.term,
               "TERMINFO": ctx.terminfo, "LANG": "C.UTF-8", "SHELL": "/bin/sh", "PS1": "$ ",
               **SANITIZERS}
        env.update(t.env)

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        # Standard error apart, so that the screen holds only what KORVA drew (the shell, which
        # prompts on standard error, keeps the terminal's).
        self.proc = subprocess.Popen([ctx.korva], cwd=board, env=env, stdin=slave, stdout=slave,
                                     stderr=slave if errors_to_screen else subprocess.PIPE,
                                     start_new_session=True, preexec_fn=controlling_terminal)
        os.close(slave)
        self.master = master
        self.closed = False

    def fail(self, what):
        raise Failure(f"{self.t.name()}: {what}\n"
                      + "--- emulator ---\n" + "\n".join(self.screen.display))

    def pump(self, timeout):
        """Reads what arrives within timeout seconds; False when nothing came."""
        if self.closed:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return False
        self.raw += data
        self.stream.feed(data)
        return True

    def settle(self):
        while self.pump(0.15):
            pass

    def text(self):
        return "\n".join(self.screen.display)

    def wait_until(self, ready, what):
        deadline = time.time() + LIMIT
        while time.time() < deadline:
            if ready():
                self.settle()
                return
            self.pump(0.05)
        self.fail(f"the screen never showed {what}")

    def wait_for(self, what, gone=None):
        self.wait_until(lambda: what in self.text() and (gone is None or gone not in self.text()),
                        repr(what) + (f" without {gone!r}" if gone else ""))

    def send(self, keys):
        os.write(self.master, keys)

    def wait_end(self):
        deadline = time.time() + LIMIT
        while time.time() < deadline and self.proc.poll() is None:
            self.pump(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            self.fail("korva did not end")
        while self.pump(0.05):
            pass
        os.close(self.master)
        self.errors = self.proc.stderr.read().decode() if self.proc.stderr else ""
        return self.proc.returncode

    def compare(self, what, keys, rows=range(1, ROWS + 1), at_shell=False, cursor=False,
                bad=False, colours=True):
        """The emulator's cells against KORVA's own after the same keys: as soon as they are the
        same; what differs still at the time limit fails."""
        own = self.ctx.own_screen(self.t, keys, at_shell, bad)
        deadline = time.time() + LIMIT
        while True:
            differs = self.difference(what, own, rows, cursor, colours)
            if differs is None:
                return
            if time.time() >= deadline:
                self.fail(differs)
            self.pump(0.05)

    def difference(self, what, own, rows, cursor, colours):
        pen = self.ctx.pen(self.t)
        for row in rows:
            theirs = "".join(self.screen.buffer[row - 1][x].data for x in range(COLS))
            mine = as_shown(self.t, own["text"][row - 1])
            differs = status_row_differs(theirs, mine) if row == 1 else theirs != mine
            if differs:
                return f"{what}: row {row} shows\n  {theirs!r}\nKORVA's own\n  {mine!r}"
            for col in range(1, COLS + 1):
                if not colours:
                    break
                attr = own["attrs"][row - 1][col - 1]
                want = pen.expected(attr)
                got = shown(self.screen.buffer[row - 1][col - 1])
                if attr == 0x07 and mine[col - 1] == " ":
                    # A blank the terminal erased: grey on black where it fills erased cells
                    # with the colours (bce), its default colours where it does not.
                    want = (got[0], want[1], False, False)
                    got = (got[0], want[1] if got[1] == "default" else got[1], got[2], got[3])
                if got != want:
                    return (f"{what}: row {row} column {col} "
                            f"(attribute {own['attrs'][row - 1][col - 1]:02x}) shows "
                            f"{got}, not {want}")
        if cursor:
            # A shown cursor is where KORVA's is; a hidden one is hidden, or, on a terminal
            # that cannot hide it, where KORVA's is (where the answer is typed).
            c = own["cursor"]
            at = (self.screen.cursor.y + 1, self.screen.cursor.x + 1)
            hidden = not c["visible"] and self.t.civis
            if hidden != self.screen.cursor.hidden or (not hidden and at != (c["row"], c["col"])):
                return (f"{what}: the cursor is at {at}, hidden {self.screen.cursor.hidden}; "
                        f"KORVA's at {c['row']},{c['col']}, visible {c['visible']}")
        return None

    def check_given_back(self, what, korva_text, cleared=False, program_screen=False):
        """Nothing of KORVA is left, and the terminal's default attributes are in force: the
        screen from before (cleared after another program ran, when cleared is True), or, where
        nothing hides KORVA's screen, the screen cleared: in grey on black without an alternate
        screen, in the default colours where the terminal ignores it. program_screen: another
        program had the terminal, and its screen stays where KORVA's was hidden."""
        if not is_default(self.screen.cursor.attrs):
            self.fail(f"after {what}: the attributes in force are {shown(self.screen.cursor.attrs)}, "
                      "not the terminal's defaults")
        for text in korva_text:
            if text in self.text():
                self.fail(f"after {what}: {text!r} is left on the screen")
        if self.t.alternate and self.screen.primary is not None:
            self.fail(f"after {what}: still on the alternate screen")
        if self.t.alternate and (program_screen or not (self.t.ignores_alternate or cleared)):
            return
        pen = self.ctx.pen(self.t)
        grey_on_black = pen.expected(0x07)
        for y in range(ROWS):
            for x in range(COLS):
                c = self.screen.buffer[y][x]
                if c.data != " ":
                    self.fail(f"after {what}: row {y + 1} is not cleared")
                if c.bg not in ("default", grey_on_black[1]) or c.reverse:
                    self.fail(f"after {what}: row {y + 1} column {x + 1} shows {shown(c)}, "
                              f"not light grey on black {grey_on_black}")
                if self.t.alternate and not is_default(c):
                    self.fail(f"after {what}: row {y + 1} column {x + 1} shows {shown(c)}, "
                              "not the terminal's default colours")
        if (self.screen.cursor.y, self.screen.cursor.x) != (0, 0):
            self.fail(f"after {what}: the cursor is not in the top left corner")

    def check_bytes(self):
        if b"$<" in self.raw:
            self.fail("a terminfo delay reached the terminal as text")
        if self.t.pads != (b"\0" in self.raw):
            self.fail("pad characters " + ("missing" if self.t.pads else "sent"))
        if self.t.glyphs != "unicode" and any(b > 127 for b in self.raw):
            self.fail("a byte above 127 reached an 8-bit terminal")


class Context:
    def __init__(self, korva, make_board, virtual_screens):
        self.korva, self.virtual_screens = korva, virtual_screens
        self.work = tempfile.mkdtemp(prefix="korva-matrix-")
        self.terminfo = os.path.join(self.work, "terminfo")
        source = os.path.join(self.work, "padded.src")
        with open(source, "w") as f:
            f.write(PADDED_ENTRIES)
        subprocess.run(["tic", "-x", "-o", self.terminfo, source], check=True,
                       capture_output=True)
        self.board = os.path.join(self.work, "board")
        subprocess.run([make_board, self.board, "20", "5"], check=True, capture_output=True)
        tool = os.path.join(self.board, "DELVRAN.EXE")
        with open(tool, "w") as f:
            # It leaves red in force, as a program may.
            f.write("#!/bin/sh\nprintf '\\033[31m'\necho DELVRAN.EXE runs\nread answer\n")
        os.chmod(tool, 0o755)
        self.bad_board = os.path.join(self.work, "bad-board")
        shutil.copytree(self.board, self.bad_board)
        with open(os.path.join(self.bad_board, "USER.LOG"), "r+b") as f:
            f.write(struct.pack("<h", 1))  # a log version KORVA refuses
        self.pens = {}
        self.runs = itertools.count()

    def fresh_board(self, bad=False):
        path = os.path.join(self.work, f"run{next(self.runs)}")
        shutil.copytree(self.bad_board if bad else self.board, path)
        return path

    def pen(self, t):
        key = (t.term, t.colours)
        if key not in self.pens:
            self.pens[key] = Pen(t, self.terminfo)
        return self.pens[key]

    def own_screen(self, t, keys, at_shell=False, bad=False):
        board = self.fresh_board(bad)
        args = [self.virtual_screens, board, "1" if t.colours else "0"]
        args += ["--at-shell"] if at_shell else []
        out = subprocess.run(args + keys, check=True, capture_output=True, text=True).stdout
        return json.loads(out)


KORVA_TEXT = ["User Record #", "Esc = Exit", "Hit Any Key", "KORVA(tm) Version"]


def browse_edit_and_leave(ctx, t):
    run = Run(ctx, t, ctx.fresh_board())
    run.wait_for("Hit Any Key To Continue.")
    run.compare("title screen", [])
    run.send(b"x")
    run.wait_for("User Record # 1 of 20", gone="Hit Any Key")
    run.compare("record screen", ["x"])
    run.send(b"V")
    run.wait_for("User Log File Version # 2")
    run.compare("information box", ["x", "V"])
    run.send(b"k")
    run.wait_for("User Record # 1 of 20", gone="User Log File Version")
    run.send(b"E")
    run.wait_for("You may NOT change")
    run.compare("editor's reminder", ["x", "V", "k", "E"])
    mark = len(run.raw)
    run.send(b"k")
    run.wait_for("First Name :", gone="You may NOT change")
    run.compare("first prompt", ["x", "V", "k", "E", "k"], cursor=True)
    if t.block not in run.raw[mark:]:
        run.fail(f"no block cursor ({t.block!r}) at the editor's prompt")
    # Enter takes each default: the next prompt comes on another row, until the record is saved.
    enters = 0
    while "- Updated" not in run.screen.display[3]:
        enters += 1
        if enters > 20:
            run.fail("the editor never finished")
        row = run.screen.cursor.y
        run.send(b"\r")
        run.wait_until(lambda: "- Updated" in run.screen.display[3] or
                       (not run.screen.cursor.hidden and run.screen.cursor.y != row),
                       "the next prompt")
    run.compare("record after the edit", ["x", "V", "k", "E", "k"] + ["Enter"] * enters)
    mark = len(run.raw)
    run.send(b"\x1b")
    status = run.wait_end()
    if status != 0:
        run.fail(f"Esc ended with status {status}")
    if t.normal not in run.raw[mark:]:
        run.fail(f"the cursor's shape was not put back ({t.normal!r})")
    if not t.alternate or t.ignores_alternate:
        # The glyphs: the colours are those of check_given_back.
        run.compare("screen after Esc", ["x", "V", "k", "E", "k"] + ["Enter"] * enters + ["Esc"],
                    colours=False)
    run.check_given_back("Esc", KORVA_TEXT)
    run.check_bytes()


def at_shell(ctx, t):
    """A run past the title screen, in the shell that D starts."""
    run = Run(ctx, t, ctx.fresh_board(), errors_to_screen=True)
    run.wait_for("Hit Any Key To Continue.")
    run.send(b"x")
    run.wait_for("User Record # 1 of 20", gone="Hit Any Key")
    run.send(b"D")
    run.wait_for("$ ", gone="User Record")
    return run


def shell_and_back(ctx, t):
    run = at_shell(ctx, t)
    # Row 2 holds the shell's prompt; everything else is KORVA's hand-over screen.
    run.compare("shell's screen", ["x", "D"], rows=[1] + list(range(3, ROWS + 1)), at_shell=True)
    if not run.screen.display[1].startswith("$ "):
        run.fail("the shell's prompt is not on row 2")
    run.send(b"exit\r")
    run.wait_for("User Record # 1 of 20")
    run.compare("record screen after the shell", ["x", "D"])
    # DELVRAN.EXE starts on a cleared screen too.
    run.send(b"n")
    run.wait_for("DELVRAN.EXE runs", gone="User Record")
    # KORVA cleared its screen in its own colours; the terminal is cleared in grey on black.
    run.compare("DELVRAN.EXE's screen", ["x", "D", "n"], rows=range(2, ROWS + 1), at_shell=True,
                colours=False)
    if run.screen.display[0].rstrip() != "DELVRAN.EXE runs":
        run.fail("DELVRAN.EXE's output is not alone on row 1")
    black = run.ctx.pen(t).expected(0x07)[1]
    if any(c.bg not in ("default", black) for line in run.screen.buffer.values()
           for c in line.values()):
        run.fail("DELVRAN.EXE's screen is not cleared in grey on black")
    run.send(b"\r")
    run.wait_for("User Record # 1 of 20")
    run.compare("record screen after DELVRAN.EXE", ["x", "D", "n"])
    run.send(b"\x1b")
    if run.wait_end() != 0:
        run.fail("Esc after the shell did not end with status 0")
    # Nothing of the shell's or DELVRAN.EXE's either, nor the red it left.
    run.check_given_back("Esc after the shell",
                         ["User Record #", "Esc = Exit", "Type EXIT", "DELVRAN.EXE runs"],
                         cleared=True)
    run.check_bytes()


def fatal_box(ctx, t):
    run = Run(ctx, t, ctx.fresh_board(bad=True))
    run.wait_for("Incorrect Log File")
    run.compare("fatal box", [], bad=True)
    run.send(b"k")
    if run.wait_end() == 0:
        run.fail("the fatal box ended with status 0")
    if "Incorrect Log File" not in run.errors:
        run.fail(f"no message on standard error after the fatal box: {run.errors!r}")
    run.check_given_back("the fatal box", ["Incorrect Log File", "Hit Any Key"])
    run.check_bytes()


def sigterm(ctx, t):
    run = Run(ctx, t, ctx.fresh_board())
    run.wait_for("Hit Any Key To Continue.")
    run.send(b"x")
    run.wait_for("User Record # 1 of 20", gone="Hit Any Key")
    # Keys typed for KORVA and not yet read when the signal comes go nowhere, not to the shell.
    run.proc.send_signal(signal.SIGSTOP)
    run.send(b"y\r")
    run.proc.send_signal(signal.SIGTERM)
    run.proc.send_signal(signal.SIGCONT)
    deadline = time.time() + LIMIT
    while time.time() < deadline and run.proc.poll() is None:
        run.pump(0.05)
    slave = os.open(run.slave_name, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        left = struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, b"\0\0\0\0"))[0]
    finally:
        os.close(slave)
    if run.wait_end() != -signal.SIGTERM:
        run.fail("SIGTERM did not end korva by the signal")
    if left:
        run.fail(f"{left} bytes typed for KORVA are left for the shell")
    run.check_given_back("SIGTERM", KORVA_TEXT)
    run.check_bytes()


def tmux_browse(ctx, t):
    """The same bytes judged by tmux: the record screen as KORVA's own, the terminal given back."""
    sock = f"korva-matrix-{os.getpid()}-{t.term}"
    tmux = ["tmux", "-L", sock]
    board = ctx.fresh_board()
    env = (f"env -i PATH={os.environ['PATH']} HOME={ctx.work} TERM={t.term} "
           f"LANG=C.UTF-8 HISTFILE=/dev/null "
           + " ".join(f"{k}={shlex.quote(v)}" for k, v in SANITIZERS.items()))
    try:
        subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", str(COLS),
                               "-y", str(ROWS), f"cd {board} && {env} bash --norc --noprofile -i"],
                       check=True)
        # The server ends with the test, however the test ends.
        subprocess.run(tmux + ["run-shell", "-b", f"tail --pid={os.getpid()} -f /dev/null; "
                               f"tmux -L {sock} kill-server"], check=True)

        def pane():
            return subprocess.run(tmux + ["capture-pane", "-p", "-t", "t"], check=True,
                                  capture_output=True, text=True).stdout.split("\n")[:ROWS]

        def until(ready, what):
            deadline = time.time() + LIMIT
            while not ready():
                if time.time() >= deadline:
                    raise Failure(f"{t.term} in tmux: {what}\n" + "\n".join(pane()))
                time.sleep(0.05)

        def display(variable):
            return subprocess.run(tmux + ["display", "-p", "-t", "t", variable],
                                  capture_output=True, text=True).stdout.strip()

        def differs(own):
            rows = pane()
            for row in range(ROWS):
                theirs = rows[row].ljust(COLS) if row < len(rows) else " " * COLS
                mine = own["text"][row]
                if status_row_differs(theirs, mine) if row == 0 else theirs != mine:
                    return f"row {row + 1} shows\n  {theirs!r}\nKORVA's own\n  {mine!r}"
            return None

        subprocess.run(tmux + ["send-keys", "-t", "t", ctx.korva, "Enter"], check=True)
        until(lambda: any("Hit Any Key To Continue." in row for row in pane()),
              "never showed the title box")
        subprocess.run(tmux + ["send-keys", "-t", "t", "x"], check=True)
        own = ctx.own_screen(t, ["x"])
        until(lambda: differs(own) is None, f"not KORVA's own screen: {differs(own)}")
        subprocess.run(tmux + ["send-keys", "-t", "t", "Escape"], check=True)
        # Once korva has ended and the shell has answered, all korva sent has been shown.
        until(lambda: display("#{pane_current_command}") == "bash", "korva did not end")
        subprocess.run(tmux + ["send-keys", "-t", "t", "echo given-back", "Enter"], check=True)
        until(lambda: "given-back" in pane(), "the shell did not answer")
        alternate = display("#{alternate_on}")
        left = [text for text in KORVA_TEXT if any(text in row for row in pane())]
        if alternate != "0" or left:
            raise Failure(f"{t.term} in tmux: not given back (alternate {alternate}, {left})")
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        # A server that ended with its last session may leave its socket behind.
        socket_path = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"),
                                   f"tmux-{os.getuid()}", sock)
        if os.path.exists(socket_path):
            os.unlink(socket_path)


def refused(ctx, term):
    master, slave = os.openpty()
    env = {"PATH": os.environ["PATH"], "TERM": term, "LANG": "C.UTF-8", **SANITIZERS}
    proc = subprocess.run([ctx.korva], cwd=ctx.fresh_board(), env=env, stdin=slave,
                          stdout=slave, stderr=subprocess.PIPE, timeout=LIMIT)
    os.close(slave)
    out = b""
    while select.select([master], [], [], 0.1)[0]:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
    os.close(master)
    message = proc.stderr.decode()
    if proc.returncode == 0:
        raise Failure(f"TERM={term}: korva succeeded")
    if f"korva: the terminal type {term}" not in message:
        raise Failure(f"TERM={term}: no clear message: {message!r}")
    if b"\x1b" in out:
        raise Failure(f"TERM={term}: the screen was drawn: {out!r}")

def sigterm_in_shell(ctx, t):
    run = at_shell(ctx, t)
    run.proc.send_signal(signal.SIGTERM)
    if run.wait_end() != -signal.SIGTERM:
        run.fail("SIGTERM during the shell did not end korva by the signal")
    # Without an alternate screen the banner goes too; with one, the shell's screen stays.
    run.check_given_back("SIGTERM during the shell", ["User Record #"], program_screen=True)
    run.check_bytes()


def prompts(ctx, t):
    """The cursor at every kind of prompt: in the delete box, the search and print prompts, the
    tag prompt and its question (last: after it KORVA drops the keys typed ahead)."""
    run = Run(ctx, t, ctx.fresh_board())
    run.wait_for("Hit Any Key To Continue.")
    run.send(b"x")
    run.wait_for("User Record # 1 of 20", gone="Hit Any Key")
    # The bytes, KORVA's names of the keys, what the screen shows then or no longer shows.
    steps = [
        (b"\x1b[3~", ["Del"], "(y/N)?", None, "the delete box"),
        (b"\r", ["Enter"], None, "(y/N)?", "the record after no"),
        (b"\x1b[C", ["Right"], "Choice >", None, "the search prompt"),
        (b"q\r", ["q", "Enter"], None, "Choice >", "the record after the search"),
        (b"*", ["*"], "Print Log To", None, "the print prompt"),
        (b"\r", ["Enter"], None, "Print Log To", "the record after the print prompt"),
        (b"\t", ["Tab"], "Number Of Times On Or Less:", None, "the tag prompt"),
        (b"\r", ["Enter"], "Are you Sure (y/N)?", None, "the tag question"),
    ]
    keys = ["x"]
    for sent, names, shows, hides, what in steps:
        run.send(sent)
        keys += names
        if shows or hides:
            run.wait_for(shows or "", gone=hides)
        else:
            run.settle()
        run.compare(what, keys, cursor=True)
    run.proc.send_signal(signal.SIGTERM)
    run.wait_end()
    run.check_bytes()


CHECKS = [browse_edit_and_leave, shell_and_back, fatal_box, sigterm, sigterm_in_shell, prompts]


def check_terminal(ctx, t):
    missing = subprocess.run(["infocmp", t.term], env=dict(os.environ, TERMINFO=ctx.terminfo),
                             capture_output=True).returncode
    if missing:
        raise Failure(f"no terminfo entry for {t.term} (scripts/install-deps installs "
                      "ncurses-term)")
    done = []
    for check in CHECKS:
        check(ctx, t)
        done.append(check.__name__)
    if t.tmux:
        tmux_browse(ctx, t)
        done.append("tmux_browse")
    return done


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    # SIGTERM (the test's time limit) ends the test by its clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    ctx = Context(*[os.path.abspath(arg) for arg in sys.argv[1:]])
    failures = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            jobs = {pool.submit(check_terminal, ctx, t): t for t in TERMINALS}
            jobs.update({pool.submit(refused, ctx, term): Terminal(term, 0, False, b"", b"")
                         for term in REFUSED})
            for job in concurrent.futures.as_completed(jobs):
                t = jobs[job]
                name = t.name()
                try:
                    done = job.result()
                    print(f"ok   {name:32} {', '.join(done) if done else 'refused'}")
                except Failure as failure:
                    failures.append(str(failure))
                    print(f"FAIL {name}")
                except Exception:  # the test itself went wrong: say where
                    failures.append(f"{name}:\n{traceback.format_exc()}")
                    print(f"FAIL {name}")
    finally:
        shutil.rmtree(ctx.work, ignore_errors=True)
    for failure in failures:
        print("\n" + failure)
    print(f"{len(TERMINALS) + len(REFUSED) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
