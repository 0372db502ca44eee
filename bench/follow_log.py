#!/usr/bin/env python3
"""What it costs KORVA to follow a board that rewrites the user on screen as fast as it can for
five seconds, against the floor: a loop that reads that record every quarter of a second (the
plainest way to show each change within a second; it polls, where KORVA is told of changes).
Both are measured in CPU clock ticks from /proc; KORVA's bytes to the terminal are counted too,
and so are its ticks over five seconds with no change.
Usage: follow_log.py KORVA MAKE_DEMO_BOARD"""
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

SECONDS = 5

WRITER = """
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
n, end = 0, time.monotonic() + float(sys.argv[2])
while time.monotonic() < end:
    n += 1
    os.pwrite(fd, n.to_bytes(4, "little"), 169)
print(n)
"""

FLOOR = """
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
shown = None
while True:
    calls = os.pread(fd, 4, 169)
    if calls != shown:
        shown = calls
        sys.stdout.write("%d\\n" % int.from_bytes(calls, "little"))
        sys.stdout.flush()
    time.sleep(0.25)
"""


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def read_for(fd, seconds):
    """The number of bytes the terminal gets within the time."""
    got = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                got += len(os.read(fd, 65536))
            except OSError:
                break
    return got


def burst(log, fd, watched):
    """Runs the writer; the writes made, the watched process's ticks, the bytes read from fd."""
    before = ticks(watched)
    writer = subprocess.Popen([sys.executable, "-c", WRITER, log, str(SECONDS)],
                              stdout=subprocess.PIPE, text=True)
    got = read_for(fd, SECONDS + 0.5)
    writes = int(writer.communicate()[0])
    return writes, ticks(watched) - before, got


def main():
    korva, make_board = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        board = os.path.join(work, "board")
        subprocess.run([make_board, board, "5000", "7"], check=True, stdout=subprocess.DEVNULL)
        log = os.path.join(board, "USER.LOG")

        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(board)
            try:
                os.execve(korva, [korva, "/NB"],
                          {"PATH": os.environ["PATH"], "HOME": work, "TERM": "xterm-256color",
                           "LANG": "C.UTF-8"})
            finally:
                os._exit(127)
        read_for(fd, 1.5)
        os.write(fd, b" ")  # closes the title box
        read_for(fd, 1.0)
        before = ticks(pid)
        idle_bytes = read_for(fd, SECONDS)
        idle = ticks(pid) - before
        writes, korva_ticks, korva_bytes = burst(log, fd, pid)
        os.write(fd, b"\x1b")
        read_for(fd, 1.0)
        os.waitpid(pid, 0)

        floor = subprocess.Popen([sys.executable, "-c", FLOOR, log], stdout=subprocess.PIPE)
        time.sleep(1.0)  # past the interpreter's start
        floor_fd = floor.stdout.fileno()
        floor_writes, floor_ticks, floor_bytes = burst(log, floor_fd, floor.pid)
        floor.kill()
        floor.wait()

    hz = os.sysconf("SC_CLK_TCK")
    print("Following the log (%d s, %d ticks a second):" % (SECONDS, hz))
    print("  no change:   KORVA %d ticks, %d bytes to the terminal" % (idle, idle_bytes))
    print("  board burst: %d writes to the user on screen; KORVA %d ticks, %d bytes to the "
          "terminal" % (writes, korva_ticks, korva_bytes))
    print("  floor (read the record every 0.25 s): %d writes; %d ticks, %d bytes" %
          (floor_writes, floor_ticks, floor_bytes))


main()
