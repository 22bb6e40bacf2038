#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command with some of its standard streams attached where the tool's tests need them.

  attach.py gone-reader CMD...            standard output is a pipe whose reader has already
                                          closed it, with SIGPIPE ignored, so every write fails
                                          with EPIPE
  attach.py pty STREAMS TRANSCRIPT CMD... STREAMS (stdout, stderr or stdout,stderr) on a new
                                          pseudo-terminal; what the command writes to it goes to
                                          the file TRANSCRIPT
The other streams are the caller's; the exit status is the command's (128 + N for signal N)."""
import os
import pty
import signal
import subprocess
import sys


def ignore_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


def status(code):
    return 128 - code if code < 0 else code


def gone_reader(cmd):
    reader, writer = os.pipe()
    os.close(reader)
    # subprocess puts SIGPIPE back to its default unless told not to.
    done = subprocess.run(cmd, stdout=writer, restore_signals=False, preexec_fn=ignore_sigpipe)
    return status(done.returncode)


def on_pty(streams, transcript, cmd):
    main, terminal = pty.openpty()
    wanted = streams.split(",")
    attached = {s: terminal for s in wanted}
    child = subprocess.Popen(cmd, stdout=attached.get("stdout"), stderr=attached.get("stderr"))
    os.close(terminal)
    seen = bytearray()
    while True:
        try:
            data = os.read(main, 65536)
        except OSError:  # EIO: every writer has closed the terminal
            break
        if not data:
            break
        seen += data
    os.close(main)
    with open(transcript, "wb") as out:
        out.write(bytes(seen))
    return status(child.wait())


def main(argv):
    if len(argv) >= 2 and argv[0] == "gone-reader":
        return gone_reader(argv[1:])
    if len(argv) >= 4 and argv[0] == "pty":
        return on_pty(argv[1], argv[2], argv[3:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
