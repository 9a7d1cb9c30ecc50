#!/usr/bin/env python3
"""--html on a list whose lines are longer than any the compiler writes: the
sample with two 12 MB lines put into its last topic after it was indexed (a
SeeAlso line of 850,000 items, a line of 2,000,000 table references). The
site still links every reference, and the writer's peak memory stays far
below the lines' size: lines are read and written a piece at a time.

usage: site_long_line_test.py VELDIX WRITER SAMPLE
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile

ITEMS = 850_000
TABLES = 2_000_000
LIMIT_KIB = 40 * 1024  # the sample's site takes a few MiB; the lines 24 MB


def main():
    veldix, writer, sample = (os.path.abspath(a) for a in sys.argv[1:4])
    with tempfile.TemporaryDirectory(prefix="site_long_line_test.") as work:
        shutil.copy(sample, os.path.join(work, "INTERRUP.LST"))
        subprocess.run([veldix], cwd=work, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        path = os.path.join(work, "INTERRUP.LST")
        with open(path, "rb") as f:
            text = f.read()
        at = text.index(b"--------!---Contributors")
        # Written a block at a time: this process stays small, and so does
        # the writer's child before it starts the writer.
        with open(path, "wb") as f:
            f.write(text[:at] + b"SeeAlso: ")
            for _ in range(ITEMS // 1000):
                f.write(b"INT 21/AH=44h," * 1000)
            f.write(b"\r\n")
            for _ in range(TABLES // 1000):
                f.write(b"#0001 " * 1000)
            f.write(b"\r\n" + text[at:])
        long_bytes = os.path.getsize(path) - len(text)
        del text
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        run = subprocess.run([writer, "--html", "site"], cwd=work, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        if run.returncode != 0:
            print("FAIL: status %d: %s" % (run.returncode, run.stderr.decode(errors="replace")))
            return 1
        # The list is newer than its index, and the last topic's lines no
        # longer end where it says: warnings, not failures.
        if b"warning" not in run.stderr:
            print("FAIL: no warning for the changed list")
            return 1
        with open(os.path.join(work, "site", "int-DC.html"), "rb") as f:
            page = f.read()
        topics = page.count(b'<a href="int-21.html#21-44-00">INT 21/AH=44h</a>')
        tables = page.count(b'<a href="int-05.html#t0001">#0001</a>')
        if topics != ITEMS or tables != TABLES:
            print("FAIL: %d of %d SeeAlso items and %d of %d table references linked"
                  % (topics, ITEMS, tables, TABLES))
            return 1
        if os.environ.get("VELDIX_SANITIZED") == "1":
            # The sanitizers' shadow memory and quarantine are what a peak
            # would measure there; the links are checked all the same.
            print("ok: %d MB of long lines linked whole (memory not measured under "
                  "the sanitizers)" % (long_bytes // 10**6))
            return 0
        if peak > LIMIT_KIB and peak > before:
            print("FAIL: peak memory %d KiB (%d before) for lines of %d MB"
                  % (peak, before, long_bytes // 10**6))
            return 1
        print("ok: %d MB of long lines linked whole in %d KiB" % (long_bytes // 10**6, peak))
        return 0


if __name__ == "__main__":
    sys.exit(main())
