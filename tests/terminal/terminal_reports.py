#!/usr/bin/env python3
"""KORVA on a pseudo-terminal that plays the terminal's side.

The cursor's shape: KORVA asks for it (DECRQSS); the shape the terminal names is the one given
back on the way out (Esc, SIGTERM), also when the answer comes late; without an answer the
terminal's default comes back. Bracketed paste is on while KORVA runs, off on the way out and
while the shell or DELVRAN.EXE has the terminal.
A TERM without a terminfo entry runs on the built-in set and says so once on standard error; a
dumb one is still refused. KORVA_GLYPHS with an unknown value says which values there are.

usage: terminal_reports.py KORVA MAKE_DEMO_BOARD
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

QUERY = b"\x1bP$q q\x1b\\"
PASTE_ON, PASTE_OFF = b"\x1b[?2004h", b"\x1b[?2004l"


class Failure(Exception):
    pass


class Run:
    """korva on a pseudo-terminal; standard error to a pipe."""

    def __init__(self, korva, board, env):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        full = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                "HOME": board}
        full.update(env)
        self.proc = subprocess.Popen([korva], cwd=board, env=full, stdin=slave, stdout=slave,
                                     stderr=subprocess.PIPE, start_new_session=True)
        os.close(slave)
        self.out = b""

    def read(self, seconds):
        if select.select([self.master], [], [], seconds)[0]:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            self.out += data
            return bool(data)
        return False

    def wait_for(self, what, seconds=20):
        deadline = time.monotonic() + seconds
        while what not in self.out:
            if time.monotonic() > deadline:
                raise Failure(f"never sent {what!r}; sent {self.out[-400:]!r}")
            self.read(0.05)

    def send(self, data):
        os.write(self.master, data)

    def finish(self, seconds=20):
        """Waits for the end; its status and standard error."""
        deadline = time.monotonic() + seconds
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                self.proc.kill()
                raise Failure("korva did not end")
            self.read(0.05)
        while self.read(0.05):
            pass
        os.close(self.master)
        return self.proc.returncode, self.proc.stderr.read().decode()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def leave_part(out):
    """What KORVA sent on its way out: from the last time bracketed paste went off."""
    at = out.rfind(PASTE_OFF)
    if at < 0:
        raise Failure(f"bracketed paste was never turned off: {out[-300:]!r}")
    return out[at:]


def cursor_shape(korva, board, answer, late, way):
    run = Run(korva, board, {"TERM": "xterm-256color"})
    try:
        run.wait_for(QUERY)
        if answer and not late:
            run.send(answer)
        run.wait_for(b"Hit Any Key")
        if PASTE_ON not in run.out:
            raise Failure("bracketed paste was not turned on")
        if answer and late:
            run.send(answer)
        run.send(b"x")
        run.wait_for(b"User Record # 1")
        if way == "Esc":
            run.send(b"\x1b")
        else:
            run.proc.send_signal(signal.SIGTERM)
        status, _ = run.finish()
    finally:
        run.kill()
    expected_status = 0 if way == "Esc" else -signal.SIGTERM
    if status != expected_status:
        raise Failure(f"status {status}, not {expected_status}")
    leave = leave_part(run.out)
    want = b"\x1b[5 q" if answer else b"\x1b[0 q"
    other = b"\x1b[0 q" if answer else b"\x1b[5 q"
    if want not in leave or other in leave:
        raise Failure(f"the way out gives back the wrong shape: {leave!r}")
    # The answer was no key: the record screen is as the x left it (record 1, first legend).
    if b"User Record # 2" in run.out:
        raise Failure("the answer ran as keys")


def paste_off_for_programs(korva, board):
    """Bracketed paste is off while the shell and DELVRAN.EXE run, on again after them."""
    run = Run(korva, board, {"TERM": "xterm-256color", "SHELL": "/bin/sh"})
    try:
        run.wait_for(b"Hit Any Key")
        run.send(b"x")
        run.wait_for(b"User Record # 1")
        for key, shows, answer in ((b"D", b" to return to KORVA", b"exit\r"),
                                   (b"n", b"DELVRAN.EXE runs", b"\r")):
            run.send(key)
            run.wait_for(shows)
            started = run.out.rfind(shows)
            if run.out.rfind(PASTE_OFF) < run.out.rfind(PASTE_ON):
                raise Failure(f"bracketed paste is on while {shows!r} runs")
            run.send(answer)
            deadline = time.monotonic() + 20
            while run.out.rfind(PASTE_ON) < started:
                if time.monotonic() > deadline:
                    raise Failure(f"bracketed paste is not on again after {shows!r}")
                run.read(0.05)
            run.wait_for(b"User Record # 1", 20)
        run.send(b"\x1b")
        status, _ = run.finish()
    finally:
        run.kill()
    if status != 0:
        raise Failure(f"status {status}")
    leave_part(run.out)


def missing_entry(korva, board, empty):
    run = Run(korva, board, {"TERM": "xterm-kitty", "TERMINFO": empty})
    try:
        run.wait_for(b"Hit Any Key")
        run.send(b"x")
        run.wait_for(b"User Record # 1")
        run.send(b"\x1b")
        status, errors = run.finish()
    finally:
        run.kill()
    if status != 0:
        raise Failure(f"TERM=xterm-kitty without an entry: status {status}: {errors!r}")
    lines = [line for line in errors.splitlines() if "terminfo" in line]
    if len(lines) != 1 or "TERM=xterm-kitty" not in lines[0] or f"TERMINFO={empty}" not in lines[0]:
        raise Failure(f"no single note naming TERM and TERMINFO: {errors!r}")
    if b"\x1b[?1049h" not in run.out or b"\x1b[1;1H" not in run.out:
        raise Failure("the built-in ANSI set was not used")
    # A dumb terminal is still refused, whatever TERMINFO says.
    dumb = subprocess.run([korva], cwd=board, capture_output=True, timeout=20,
                          env={"PATH": os.environ["PATH"], "TERM": "dumb", "TERMINFO": empty},
                          stdin=subprocess.DEVNULL)
    if dumb.returncode == 0:
        raise Failure("TERM=dumb ran")


def glyphs_note(korva, board):
    run = Run(korva, board, {"TERM": "xterm-256color", "KORVA_GLYPHS": "bogus"})
    try:
        run.wait_for(b"Hit Any Key")
        run.send(b"x")
        run.wait_for(b"User Record # 1")
        run.send(b"\x1b")
        status, errors = run.finish()
    finally:
        run.kill()
    notes = [line for line in errors.splitlines() if "KORVA_GLYPHS" in line]
    if status != 0 or len(notes) != 1:
        raise Failure(f"KORVA_GLYPHS=bogus: status {status}, standard error {errors!r}")
    if not all(name in notes[0] for name in ("bogus", "unicode", "acs", "ascii")):
        raise Failure(f"the note does not say which values there are: {notes[0]!r}")
    if "═".encode() not in run.out and "─".encode() not in run.out:
        raise Failure("the automatic choice (Unicode in a UTF-8 locale) was not made")


def main():
    korva, make_board = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    # SIGTERM (the test's time limit) ends the test by its clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp()
    failed = 0
    try:
        board = os.path.join(work, "board")
        subprocess.run([make_board, board, "20", "3"], check=True, stdout=subprocess.DEVNULL)
        tool = os.path.join(board, "DELVRAN.EXE")
        with open(tool, "w") as f:
            f.write("#!/bin/sh\necho DELVRAN.EXE runs\nread answer\n")
        os.chmod(tool, 0o755)
        empty = os.path.join(work, "terminfo")
        os.mkdir(empty)
        answer = b"\x1bP1$r5 q\x1b\\"
        checks = [
            ("the shape answered, Esc", lambda: cursor_shape(korva, board, answer, False, "Esc")),
            ("the shape answered, SIGTERM",
             lambda: cursor_shape(korva, board, answer, False, "SIGTERM")),
            ("the shape answered late", lambda: cursor_shape(korva, board, answer, True, "Esc")),
            ("no answer", lambda: cursor_shape(korva, board, None, False, "Esc")),
            ("no answer, SIGTERM", lambda: cursor_shape(korva, board, None, False, "SIGTERM")),
            ("bracketed paste off for the shell and DELVRAN.EXE",
             lambda: paste_off_for_programs(korva, board)),
            ("a missing terminfo entry", lambda: missing_entry(korva, board, empty)),
            ("KORVA_GLYPHS=bogus", lambda: glyphs_note(korva, board)),
        ]
        for name, check in checks:
            try:
                check()
                print(f"ok   {name}")
            except Failure as e:
                failed += 1
                print(f"FAIL {name}: {e}")
    finally:
        shutil.rmtree(work)
    print(f"{1 if failed == 0 else 0} passed, {1 if failed else 0} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
