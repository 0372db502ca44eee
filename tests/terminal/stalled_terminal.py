#!/usr/bin/env python3
"""SIGTERM and SIGHUP end KORVA within a second on a terminal that has stopped reading.

KORVA runs on a pseudo-terminal whose other side is never read; once its queue is full, a resize
makes KORVA repaint and so get stuck writing. The signal must still end it, by that signal, within a second, and the
terminal's modes must be put back.

usage: stalled_terminal.py KORVA MAKE_DEMO_BOARD
"""
import fcntl
import os
import pty
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

# write, and poll or ppoll, by machine.
WRITE_SYSCALLS, WAIT_SYSCALLS = {
    "x86_64": ({1}, {7, 271}),
    "aarch64": ({64}, {73}),
}[os.uname().machine]


# Waits scale with KORVA_TIME_SCALE (3 in the ASan+UBSan build).
SCALE = int(os.environ.get("KORVA_TIME_SCALE", "1"))
LIMIT = 20 * SCALE


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def start(korva, board, slave):
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.chdir(board)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
                   "LANG": "C.UTF-8", "HOME": board}
            env.update({k: v for k, v in os.environ.items()
                        if k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")})
            os.execve(korva, [korva], env)
        finally:
            os._exit(127)
    return pid


def in_syscall(pid, numbers):
    """True when the process sits in one of the system calls."""
    with open(f"/proc/{pid}/syscall") as f:
        fields = f.read().split()
    return bool(fields) and fields[0].isdigit() and int(fields[0]) in numbers


def ended_within(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return status
        time.sleep(0.01)
    return None


def one_run(korva, board, sig):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    modes_before = termios.tcgetattr(slave)
    pid = start(korva, board, slave)
    try:
        # The title box comes up and waits for a key.
        deadline = time.monotonic() + LIMIT
        while not in_syscall(pid, WAIT_SYSCALLS):
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                pid = None
                fail(f"korva ended before its first screen ({sig.name} run)")
            if time.monotonic() > deadline:
                fail("korva never waited for a key")
            time.sleep(0.05)
        # The terminal's queue is filled until not one more byte goes out (the kernel frees room
        # in steps, a moment after it was taken). This is done while korva waits: a write that
        # blocks holds the terminal, and no other writer gets in.
        filler = os.open(os.ttyname(slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        idle_rounds = 0
        while idle_rounds < 3:
            taken = 0
            for size in (4096, 256, 16, 1):
                try:
                    while True:
                        taken += os.write(filler, b"x" * size)
                except BlockingIOError:
                    pass
            idle_rounds = idle_rounds + 1 if taken == 0 else 0
            time.sleep(0.1)
        os.close(filler)
        # A resize repaints the whole screen, and the repaint cannot go out.
        os.kill(pid, signal.SIGWINCH)
        deadline = time.monotonic() + LIMIT
        while not in_syscall(pid, WRITE_SYSCALLS):
            if time.monotonic() > deadline:
                fail("korva never blocked writing to the stalled terminal")
            time.sleep(0.01)
        started = time.monotonic()
        os.kill(pid, sig)
        status = ended_within(pid, 1.0 * SCALE)
        took = time.monotonic() - started
        if status is None:
            fail(f"korva still runs {SCALE} s after {sig.name} on a stalled terminal")
        pid = None
        if not os.WIFSIGNALED(status) or os.WTERMSIG(status) != sig:
            fail(f"korva did not end by {sig.name}: status {status:#x}")
        if termios.tcgetattr(slave) != modes_before:
            fail(f"{sig.name} on a stalled terminal left its modes changed")
        print(f"{sig.name}: ended in {took * 1000:.0f} ms, modes put back")
    finally:
        if pid is not None:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(slave)
        os.close(master)


def main():
    # SIGTERM (the test's time limit) ends the test by its clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    korva, make_board = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    try:
        board = os.path.join(work, "board")
        subprocess.run([make_board, board, "20", "3"], check=True, stdout=subprocess.DEVNULL)
        for sig in (signal.SIGTERM, signal.SIGHUP):
            one_run(korva, board, sig)
    finally:
        shutil.rmtree(work)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
