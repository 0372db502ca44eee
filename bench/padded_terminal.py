#!/usr/bin/env python3
"""The memory KORVA takes on a terminal whose cursor addressing has a 1,000-second mandatory
delay, on a line of 38400 bits a second, against vt100 on the same line (the same program
without the long delay). Usage: padded_terminal.py KORVA MAKE_DEMO_BOARD"""
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

ENTRY = """korva-padded|cursor addressing with a mandatory delay of 1000 seconds,
\tcup=\\E[%i%p1%d;%p2%dH$<1000000/>, use=vt100,
"""


def read_for(fd, seconds):
    """What the terminal gets within the time."""
    out = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                out += os.read(fd, 65536)
            except OSError:
                break
    return out


def peak_kib(korva, board, terminfo, term):
    """KORVA's peak resident memory in KiB, from its start to Esc."""
    pid, fd = pty.fork()
    if pid == 0:
        modes = termios.tcgetattr(0)
        modes[4] = modes[5] = termios.B38400
        termios.tcsetattr(0, termios.TCSANOW, modes)
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(board)
        env = {"PATH": os.environ["PATH"], "HOME": board, "TERM": term, "TERMINFO": terminfo,
               "LANG": "C.UTF-8"}
        os.execve(korva, [korva, "/NB"], env)
    read_for(fd, 1.5)
    os.write(fd, b" ")  # closes the title box
    read_for(fd, 1.0)
    # The peak since exec (the fork's own pages, Python's, do not count).
    with open(f"/proc/{pid}/status") as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    os.write(fd, b"\x1b")
    read_for(fd, 1.0)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"korva on {term} ended with status {status}")
    return peak


def main():
    korva, make_board = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory(prefix="korva-bench-") as work:
        board = os.path.join(work, "board")
        subprocess.run([make_board, board, "40"], check=True, stdout=subprocess.DEVNULL)
        source = os.path.join(work, "padded.ti")
        with open(source, "w") as f:
            f.write(ENTRY)
        terminfo = os.path.join(work, "terminfo")
        subprocess.run(["tic", "-x", "-o", terminfo, source], check=True)
        plain = min(peak_kib(korva, board, terminfo, "vt100") for _ in range(3))
        padded = min(peak_kib(korva, board, terminfo, "korva-padded") for _ in range(3))
        print("Memory on a terminal whose cursor addressing waits 1,000 s (mandatory), at 38400 "
              "bits a second:")
        print(f"  korva-padded {padded:,} KiB peak, vt100 {plain:,} KiB "
              f"({padded / plain:.2f} times; least of three runs each)")


if __name__ == "__main__":
    main()
