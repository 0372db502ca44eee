#!/usr/bin/env python3
"""A board of the test's own beside KORVA: it signs up callers at the end of USER.LOG, or adds
lines to Node.Log, or holds a lock on all of USER.LOG as a hung node does. It runs until it is
killed and then says how much it wrote on its last line of output; its first line, "started",
says it is ready for the signal.

usage: board_process.py add-callers|add-lines|hold-lock BOARD_DIR [--no-locks]
"""
import fcntl
import os
import signal
import sys
import time

what, board = sys.argv[1], sys.argv[2]
locking = "--no-locks" not in sys.argv
done = 0
stop = False


def end(*_):
    global stop
    stop = True


signal.signal(signal.SIGTERM, end)
print("started", flush=True)


def caller(n):
    """A caller record: FirstName BOARDnnnn, LastName CALLER, a call counted, a file stem."""
    record = bytearray(200)
    record[4:12] = b"BC%06d" % n
    record[12:38] = (b"BOARD%04d\r" % n).ljust(26)
    record[38:64] = b"CALLER\r".ljust(26)
    record[64:90] = b"PW\r".ljust(26)
    record[133:143] = b"12-23-2026"
    record[169:173] = (1).to_bytes(4, "little")
    return bytes(record)


if what == "add-callers":
    fd = os.open(os.path.join(board, "USER.LOG"), os.O_RDWR)
    while not stop:
        if locking:
            # The board's lock on the end of the file while it appends.
            fcntl.lockf(fd, fcntl.LOCK_EX, 0, os.fstat(fd).st_size // 200 * 200)
        end_at = os.fstat(fd).st_size // 200 * 200
        os.pwrite(fd, caller(done + 1), end_at)
        done += 1
        if locking:
            fcntl.lockf(fd, fcntl.LOCK_UN, 0, end_at)
        time.sleep(0.02)
elif what == "add-lines":
    fd = os.open(os.path.join(board, "Node.Log"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    while not stop:
        os.write(fd, (b"Board line %d" % (done + 1)).ljust(80))
        done += 1
        time.sleep(0.005)
elif what == "hold-lock":
    fd = os.open(os.path.join(board, "USER.LOG"), os.O_RDWR)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    print("locked", flush=True)
    while not stop:
        time.sleep(0.05)
print(done, flush=True)
