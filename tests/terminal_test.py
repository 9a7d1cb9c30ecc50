#!/usr/bin/env python3
"""Runs the real veldix in a pseudo-terminal (a tmux pane) and reads the screen.

usage: terminal_test.py PATH_TO_VELDIX [unittest arguments]

Each run happens in its own temporary folder: the list sits alone in
work/, and a small shell script in the pane records `stty -a` before and
after the program, its exit status, and the first line typed after it ends
(so that a key the program should have consumed shows up as a leak). Ctrl-Z
is tried in an interactive shell with job control instead, as a user types.
The terminal's width is read by terminal_columns_probe, named by the
environment variable VELDIX_COLUMNS_PROBE.
"""

import fcntl
import os
import platform
import resource
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

VELDIX = None  # set from the command line

WIDTH, HEIGHT = 100, 30
# Generous: the machine is shared and CTest runs other suites beside us.
TIMEOUT = 60.0
POLL = 0.05

END_MARKER = "-- end of run --"
PROBE = "probe"
TITLE_WARNING = ("warning: probably not the interrupt list..press ENTER to "
                 "continue anyway")
MEMORY_WARNING = "warning: low memory..press ENTER to continue anyway"

# A data limit below what 65535 announced topics and tables need (48 bytes
# a pair), so that the low-memory warning is the last prompt before the scan.
DATA_LIMIT_KB = 2560


def dos_lines(lines):
    return b"".join(line + b"\r\n" for line in lines)


# 19 lines with every kind of row: a note, three topics, a table gap.
EXAMPLE_LIST = dos_lines([
    b"Interrupt List\tRelease 1",
    b"Copyright notice",
    b"\tall files\t>(3 entries)",
    b"\ttables\t/ (2 tables)",
    b"--------!---Note-----------------",
    b"A note that opens no topic.",
    b"--------D-21---------------------",
    b"INT 21 - DOS - FUNCTION DISPATCHER",
    b"--------D-2144-------------------",
    b"INT 21 - DOS - IOCTL",
    b"(Table 0001)",
    b"Values for mode:",
    b" 00h\tget",
    b"",
    b"--------D-214402-----------------",
    b"INT 21 - DOS - IOCTL - READ CONTROL DATA",
    b"Format of control data:",
    b"Offset\tSize\tDescription\t(Table 0003)",
    b" 00h\tWORD\tcount",
])

EXAMPLE_SCREEN = [
    "Interrupt List  Release 1",
    "Copyright notice",
    "",
    "assuming 3 topics and 2 tables",
    "processing line  :      19 topics :    3 tables :    2  96.5%       ..done.",
    "writing topic index :    3 100.0%                                   ..done.",
    "sorting table index : \u2502                                             ..done.",
    "writing table index :    1  50.0%",
    "warning : missing tables between 1 and 3..creating dummy",
    "writing table index :    2 100.0%                                   ..done.",
    "temporary used memory 128 bytes",
    "done.",
]

STAGE_ROWS = ("processing line  :", "writing topic index :",
              "sorting table index :", "writing table index :")


def big_list(topics, title=b"Interrupt List\tgenerated",
             announced=(b"(60000 entries)", b"(9999 tables)")):
    """A list of several megabytes: a table every third topic, numbered
    from 1 with one gap, so every stage and a warning row are drawn."""
    lines = [title, b"Copyright nobody", b"\t" + announced[0],
             b"\t" + announced[1]]
    number = 0
    for topic in range(topics):
        function = topic % 256
        lines.append(b"--------D-21%02X---------------------------------"
                     % function)
        lines.append(b"INT 21 - DOS - FUNCTION %02Xh - TOPIC %d"
                     % (function, topic))
        if topic % 3 == 0:
            number += 2 if number == 40 else 1
            lines.append(b"(Table %04d)" % number)
            lines.append(b"Values for the function:")
        for k in range(6):
            lines.append(b" %02Xh\ttext that fills the topic to a realistic "
                         b"length, line %d" % (k, k))
    return dos_lines(lines)


# System call numbers as /proc/PID/syscall shows them.
SYSCALLS = {
    "x86_64": {"read": 0, "write": 1, "ppoll": 271},
    "aarch64": {"read": 63, "write": 64, "ppoll": 73},
    "riscv64": {"read": 63, "write": 64, "ppoll": 73},
}


class Pane:
    """A detached tmux session on a private server, one pane of fixed size."""

    _count = 0

    def __init__(self, folder, command, width=WIDTH):
        Pane._count += 1
        self.socket = "veldix-term-%d-%d" % (os.getpid(), Pane._count)
        config = os.path.join(folder, "tmux.conf")
        with open(config, "w") as f:
            # All rows for the pane; keep a pane whose script died, so that
            # a failure can still show its screen.
            f.write("set -g status off\nset -g remain-on-exit on\n")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("TMUX", "TMUX_PANE")}
        self.env.setdefault("TERM", "xterm")
        # The server's socket lives and goes with the test's folder.
        self.env["TMUX_TMPDIR"] = folder
        self.base = ["tmux", "-u", "-L", self.socket, "-f", config]
        self._tmux("new-session", "-d", "-s", "t", "-x", str(width),
                   "-y", str(HEIGHT), "-c", folder, *command)
        self.tty = self._tmux("display-message", "-p", "-t", "t",
                              "#{pane_tty}").strip()

    def _tmux(self, *args):
        done = subprocess.run(self.base + list(args), env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        if done.returncode != 0:
            raise RuntimeError("tmux %s failed: %s"
                               % (args[0], done.stderr.decode(errors="replace")))
        return done.stdout.decode("utf-8", errors="replace")

    def rows(self):
        """The visible screen, trailing blanks and empty bottom rows cut."""
        rows = [r.rstrip(" ") for r in
                self._tmux("capture-pane", "-p", "-t", "t").split("\n")]
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def styled_screen(self):
        """The screen with its colours and attributes as escape sequences."""
        return self._tmux("capture-pane", "-p", "-e", "-t", "t")

    def resize(self, columns):
        self._tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(HEIGHT))

    def tty_columns(self):
        """The width the pane's terminal has now (tmux sets it a little
        after it resizes the window)."""
        fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            size = fcntl.ioctl(fd, termios.TIOCGWINSZ, struct.pack("HHHH", 0, 0, 0, 0))
            return struct.unpack("HHHH", size)[1]
        finally:
            os.close(fd)

    def send_keys(self, *keys):
        self._tmux("send-keys", "-t", "t", *keys)

    def send_text(self, text):
        self._tmux("send-keys", "-t", "t", "-l", text)

    def value(self, name):
        return self._tmux("display-message", "-p", "-t", "t",
                          "#{%s}" % name).strip()

    def local_flags(self):
        fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)[3]
        finally:
            os.close(fd)

    def output_stopped(self):
        """Whether XOFF holds the pane's output: then even a NUL (which the
        terminal ignores) cannot be written without waiting."""
        fd = os.open(self.tty, os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            os.write(fd, b"\0")
            return False
        except BlockingIOError:
            return True
        finally:
            os.close(fd)

    def close(self):
        subprocess.run(self.base + ["kill-server"], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


class Result:
    def __init__(self, rows, status, files, stty_before, stty_after, typed):
        self.rows = rows            # the screen above the end marker
        self.status = status
        self.files = files          # what is left in the work folder
        self.stty_before = stty_before
        self.stty_after = stty_after
        self.typed = typed          # the first line read after the run


class TerminalRun:
    """One run of veldix on `list_bytes` (named INTERRUP.LST) in a pane."""

    def __init__(self, test, list_bytes, before="", data_limit_kb=None,
                 gated=False, input_from_pipe=False, background=False,
                 output_to_file=False, width=WIDTH):
        self.test = test
        self.root = tempfile.mkdtemp(prefix="veldix-term-")
        test.addCleanup(shutil.rmtree, self.root, True)
        self.work = os.path.join(self.root, "work")
        os.mkdir(self.work)
        with open(os.path.join(self.work, "INTERRUP.LST"), "wb") as f:
            f.write(list_bytes)
        limit = "ulimit -d %d; " % data_limit_kb if data_limit_kb else ""
        self.fifo = os.path.join(self.root, "input")
        self.pipe = None
        if input_from_pipe:
            os.mkfifo(self.fifo)
        # The subshell writes its pid and then becomes veldix, so a signal
        # can be sent to the program itself. The trap keeps the script alive
        # through a Ctrl-C that reaches the whole foreground group.
        script = "\n".join([
            "trap : INT",
            "cd work",
            "stty -a > ../stty.before",
            before,
            # A gate lets the test set the terminal up before the run.
            "while [ ! -e ../go ]; do sleep 0.05; done" if gated else "",
            # Job control puts a background run in a process group of its
            # own, as an interactive shell does; the shell's job notices go
            # to stderr, kept off the screen.
            "exec 3>&2 2>/dev/null; set -m" if background else "",
            "sh -c '%secho $$ > ../pid; exec \"$@\"' sh %s%s%s%s"
            % (limit, shlex.quote(VELDIX),
               " < ../input" if input_from_pipe else "",
               " > ../log" if output_to_file else "",
               " & wait $!" if background else ""),
            "echo $? > ../status.part && mv ../status.part ../status",
            "set +m; exec 2>&3 3>&-" if background else "",
            "stty -a > ../stty.after",
            "echo '%s'" % END_MARKER,
            "IFS= read -r typed",
            "printf '%s' \"$typed\" > ../typed.part && mv ../typed.part ../typed",
            "",
        ])
        path = os.path.join(self.root, "run.sh")
        with open(path, "w") as f:
            f.write(script)
        self.pane = Pane(self.root, ["/bin/sh", path], width)
        test.addCleanup(self.pane.close)

    def wait(self, what, condition):
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            if time.monotonic() > deadline:
                self.test.fail("timed out waiting for %s; screen:\n%s"
                               % (what, "\n".join(self.pane.rows())))
            time.sleep(POLL)

    def _file(self, name):
        path = os.path.join(self.root, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def log(self):
        return self._file("log")

    def open_gate(self):
        open(os.path.join(self.root, "go"), "w").close()

    def open_pipe(self):
        """The writing end of the program's standard input."""
        def opened():
            try:
                self.pipe = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
                return True
            except OSError:  # no reader yet
                return False
        self.wait("the program's input to open", opened)
        self.test.addCleanup(self.close_pipe)
        return self.pipe

    def close_pipe(self):
        if self.pipe is not None:
            os.close(self.pipe)
            self.pipe = None

    def wait_in_syscall(self, call, fd):
        """Until the program sleeps in `call` on `fd`. A key is waited for
        in ppoll (its first argument is the poll list, not a descriptor)."""
        numbers = SYSCALLS.get(platform.machine())
        if numbers is None:
            self.test.skipTest("no system call numbers known for "
                               + platform.machine())
        pid = self.pid()

        def sleeping():
            try:
                with open("/proc/%d/syscall" % pid) as f:
                    fields = f.read().split()
            except PermissionError:
                self.test.skipTest("/proc/PID/syscall is not readable here")
            except (FileNotFoundError, ProcessLookupError):
                self.test.fail("the program ended before it blocked; screen:\n"
                               + "\n".join(self.pane.rows()))
            if call == "read" and fd == 0 and fields[:1] == [str(numbers["ppoll"])]:
                return True
            return (len(fields) > 1 and fields[0] == str(numbers[call])
                    and int(fields[1], 16) == fd)

        self.wait("the program to block in %s(%d)" % (call, fd), sleeping)

    def pid(self):
        self.wait("the program to start",
                  lambda: (self._file("pid") or "").endswith("\n"))
        return int(self._file("pid"))

    def wait_for_prompt(self, warning):
        """Until the warning is on screen and the program reads a key."""
        self.wait("'%s'" % warning, lambda: warning in self.pane.rows())
        self.wait("the key read (no line buffering)",
                  lambda: not self.pane.local_flags() & termios.ICANON)

    def finish(self):
        self.wait("the end of the run", lambda: END_MARKER in self.pane.rows())
        rows = self.pane.rows()
        rows = rows[:rows.index(END_MARKER)]
        files = sorted(os.listdir(self.work))
        # Whatever the program left in the input queue precedes the probe.
        self.pane.send_text(PROBE)
        self.pane.send_keys("Enter")
        self.wait("the line typed after the run",
                  lambda: self._file("typed") is not None)
        return Result(rows, int(self._file("status")), files,
                      self._file("stty.before"), self._file("stty.after"),
                      self._file("typed"))


class TerminalTest(unittest.TestCase):

    def assertIndexWritten(self, result, indexed):
        """The folder holds the list, and the index exactly when written."""
        expected = (["INTERRUP.IDX"] if indexed else []) + ["INTERRUP.LST"]
        self.assertEqual(result.files, expected)

    def assertCleanEnd(self, result):
        """The terminal as it was, and no key left over for the shell."""
        self.assertEqual(result.stty_before, result.stty_after,
                         "stty -a differs after the run")
        self.assertEqual(result.typed, PROBE,
                         "input left over for the shell after the run")

    def transcript(self, list_bytes, keys=b""):
        """The same run redirected: the screen as the program models it."""
        folder = tempfile.mkdtemp(prefix="veldix-log-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "INTERRUP.LST"), "wb") as f:
            f.write(list_bytes)
        done = subprocess.run([VELDIX], cwd=folder, input=keys,
                              stdout=subprocess.PIPE, timeout=TIMEOUT)
        return done.stdout.decode("utf-8").rstrip("\n").split("\n")

    # -- rows on screen ------------------------------------------------------

    def test_screen_rows_and_done_marker(self):
        cases = [
            ("example list", EXAMPLE_LIST, EXAMPLE_SCREEN),
            # Millions of bytes: most progress rows are never drawn, yet the
            # final figures of each row stand on the screen.
            ("4 MB list", big_list(12000), None),
        ]
        for name, list_bytes, expected in cases:
            with self.subTest(name):
                run = TerminalRun(self, list_bytes)
                result = run.finish()
                self.assertEqual(result.status, 0)
                if expected is not None:
                    self.assertEqual(result.rows, expected)
                self.assertEqual(result.rows, self.transcript(list_bytes))
                stage_rows = [r for r in result.rows if r.startswith(STAGE_ROWS)]
                self.assertTrue(stage_rows[0].startswith("processing line  :"))
                for row in stage_rows:
                    if row.endswith("..done."):
                        self.assertEqual(row.index("..done."), 68, row)
                self.assertEqual(
                    sum(r.endswith("..done.") for r in stage_rows), 4)
                self.assertEqual(result.files, ["INTERRUP.IDX", "INTERRUP.LST"])
                self.assertCleanEnd(result)

    def test_narrow_terminal(self):
        # Progress rows are cut short of the last column, so they redraw in
        # place; "..done." starts at column min(69, width - 7). Every other
        # row is as on a wide terminal.
        width = 60
        done_at = min(69, width - 7) - 1
        expected = []
        for row in EXAMPLE_SCREEN:
            if row.startswith(STAGE_ROWS):
                done = row.endswith("..done.")
                row = row[:-len("..done.")].rstrip() if done else row
                row = row[:width - 1]
                if done:
                    row = row[:done_at].ljust(done_at) + "..done."
            expected.append(row)
        for name, list_bytes in [("example list", EXAMPLE_LIST),
                                 ("4 MB list", big_list(12000))]:
            with self.subTest(name):
                run = TerminalRun(self, list_bytes, width=width)
                result = run.finish()
                self.assertEqual(result.status, 0)
                if list_bytes is EXAMPLE_LIST:
                    self.assertEqual(result.rows, expected)
                # No row wrapped: as many rows as the transcript has.
                self.assertEqual(len(result.rows), len(self.transcript(list_bytes)))
                for row in result.rows:
                    self.assertLess(len(row), width, row)
                    if row.endswith("..done."):
                        self.assertEqual(row.index("..done."), done_at, row)
                self.assertCleanEnd(result)

    # -- keys at the title warning -------------------------------------------

    def test_answers_to_the_title_warning(self):
        list_bytes = dos_lines([
            b"Interupt List\tRelease 1",
            b"Copyright notice",
            b"--------D-21---------------------",
            b"INT 21 - DOS - FUNCTION DISPATCHER",
        ])
        continued = self.transcript(list_bytes, b"\r")
        self.assertEqual(continued[0], TITLE_WARNING)
        self.assertEqual(continued[-1], "done.")
        # (answer, how it is given, status, rows after the warning or None
        # for any row but "^C", whether the index is written)
        cases = [
            ("Enter", ["Enter"], 0, continued[1:], True),
            ("x", ["x"], 0, [], False),
            ("up arrow", ["Up"], 0, [], False),
            ("F5", ["F5"], 0, [], False),
            # Without line buffering Ctrl-D is a key like any other.
            ("Ctrl-D", ["C-d"], 0, [], False),
            ("Ctrl-C", ["C-c"], 255, ["^C"], False),
            ("SIGINT", signal.SIGINT, 255, ["^C"], False),
            # The shell may report the signal on its own row after ours.
            ("SIGTERM", signal.SIGTERM, 128 + signal.SIGTERM, None, False),
        ]
        for name, answer, status, after, indexed in cases:
            with self.subTest(name):
                run = TerminalRun(self, list_bytes)
                pid = run.pid()
                run.wait_for_prompt(TITLE_WARNING)
                if isinstance(answer, list):
                    run.pane.send_keys(*answer)
                else:
                    os.kill(pid, answer)
                result = run.finish()
                self.assertEqual(result.status, status)
                if after is None:
                    self.assertEqual(result.rows[0], TITLE_WARNING)
                    self.assertNotIn("^C", "\n".join(result.rows))
                else:
                    self.assertEqual(result.rows, [TITLE_WARNING] + after)
                self.assertIndexWritten(result, indexed)
                self.assertCleanEnd(result)

    def test_answers_from_a_pipe_with_the_screen_a_terminal(self):
        # Input from a pipe is neither made raw nor echo-free: only the
        # program's own switch stops the terminal echoing Ctrl-C as "^C".
        list_bytes = dos_lines([b"Interupt List", b"(c)"])
        continued = self.transcript(list_bytes, b"\r")
        # (answer, status, rows after the warning, whether the index is written)
        cases = [
            ("carriage return", b"\r", 0, continued[1:], True),
            ("line feed", b"\n", 0, continued[1:], True),
            ("other byte", b"y", 0, [], False),
            ("end of input", None, 0, [], False),
            ("Ctrl-C", "C-c", 255, ["^C"], False),
        ]
        for name, answer, status, after, indexed in cases:
            with self.subTest(name):
                run = TerminalRun(self, list_bytes, input_from_pipe=True)
                pipe = run.open_pipe()
                run.wait_in_syscall("read", 0)
                if answer is None:
                    run.close_pipe()
                elif isinstance(answer, bytes):
                    os.write(pipe, answer)
                else:
                    run.pane.send_keys(answer)
                result = run.finish()
                self.assertEqual(result.status, status)
                self.assertEqual(result.rows, [TITLE_WARNING] + after)
                self.assertIndexWritten(result, indexed)
                self.assertCleanEnd(result)

    def test_background_run_leaves_the_terminal_alone(self):
        # A run that needs no key must not stop (SIGTTOU) for changing the
        # mode of a terminal whose foreground belongs to the shell.
        expected = self.transcript(EXAMPLE_LIST)
        for name, to_file in [("output to a file", True),
                              ("output to the terminal", False)]:
            with self.subTest(name):
                run = TerminalRun(self, EXAMPLE_LIST, background=True,
                                  output_to_file=to_file)
                result = run.finish()
                self.assertEqual(result.status, 0)
                if to_file:
                    self.assertEqual(result.rows, [])
                    self.assertEqual(run.log().rstrip("\n").split("\n"),
                                     expected)
                else:
                    self.assertEqual(result.rows, expected)
                self.assertEqual(result.files, ["INTERRUP.IDX", "INTERRUP.LST"])
                self.assertCleanEnd(result)

    # -- list text never drives the terminal ---------------------------------

    def test_control_bytes_in_the_header_show_as_glyphs(self):
        before_row = "a row written before the run"
        # (line 1, line 2, their rows on screen)
        cases = [
            ("clear screen", b"Interrupt List\t\x1b[31mred",
             b"\x1b[2J\x1b[H\x1b[3J",
             ["Interrupt List  \u2190[31mred", "\u2190[2J\u2190[H\u2190[3J"]),
            ("window title", b"Interrupt List",
             b"\x1b]0;owned\x07\x1b]2;owned\x1b\\",
             ["Interrupt List", "\u2190]0;owned\u2022\u2190]2;owned\u2190\\"]),
            ("other screen and reset", b"Interrupt List",
             b"\x1b[?1049h\x1bc\x0e\x9b2J\x85",
             ["Interrupt List", "\u2190[?1049h\u2190c\u266b\u00a22J\u00e0"]),
        ]
        for name, line1, line2, echoed in cases:
            with self.subTest(name):
                run = TerminalRun(self, dos_lines([line1, line2]),
                                  before="echo '%s'" % before_row)
                title = run.pane.value("pane_title")
                result = run.finish()
                self.assertEqual(result.status, 0)
                self.assertEqual(result.rows[:3], [before_row] + echoed)
                self.assertEqual(result.rows[3:],
                                 self.transcript(dos_lines([line1, line2]))[2:])
                self.assertEqual(run.pane.value("pane_title"), title)
                self.assertEqual(run.pane.value("alternate_on"), "0")
                self.assertNotIn("\x1b", run.pane.styled_screen(),
                                 "list text set a colour or attribute")
                self.assertCleanEnd(result)

    # -- Ctrl-C while the program waits to write -----------------------------
    # A run is too fast to catch at a given row by watching the screen. With
    # the output stopped (XOFF) the program blocks in write(2) at a known
    # row; Ctrl-C then both raises SIGINT and lets the output go on.

    def test_ctrl_c_at_the_first_row(self):
        # Echo is on here: the terminal's own "^C" would stand before the
        # title and the program's after it.
        run = TerminalRun(self, EXAMPLE_LIST, gated=True)
        run.pane.send_keys("C-s")
        run.wait("the output to stop", run.pane.output_stopped)
        run.open_gate()
        run.wait_in_syscall("write", 1)
        run.pane.send_keys("C-c")
        result = run.finish()
        self.assertEqual(result.status, 255)
        self.assertEqual(result.rows, ["Interrupt List  Release 1^C"])
        self.assertEqual(result.files, ["INTERRUP.LST"])
        self.assertCleanEnd(result)

    def test_ctrl_c_in_the_scan(self):
        hard = resource.getrlimit(resource.RLIMIT_DATA)[1]
        limited = subprocess.run(
            [VELDIX, "-h"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=lambda: resource.setrlimit(
                resource.RLIMIT_DATA, (DATA_LIMIT_KB * 1024, hard)))
        if limited.returncode != 0:
            self.skipTest("veldix does not start under a %d KB data limit "
                          "(a sanitizer build?)" % DATA_LIMIT_KB)
        list_bytes = big_list(12000, announced=(b"(65535 entries)",
                                                b"(65535 tables)"))
        run = TerminalRun(self, list_bytes, data_limit_kb=DATA_LIMIT_KB)
        run.wait_for_prompt(MEMORY_WARNING)
        # Enter with the output stopped: the scan starts, and its first
        # progress row waits.
        run.pane.send_keys("C-s")
        run.pane.send_keys("Enter")
        run.wait_in_syscall("write", 1)
        run.pane.send_keys("C-c")
        result = run.finish()

        self.assertEqual(result.status, 255)
        screen = "\n".join(result.rows)
        self.assertEqual(screen.count("^C"), 1, screen)
        self.assertEqual(result.rows[-2], MEMORY_WARNING)
        last = result.rows[-1]
        self.assertTrue(last.startswith("processing line  :"), last)
        self.assertTrue(last.endswith("%^C"), last)
        self.assertEqual(result.files, ["INTERRUP.LST"])
        self.assertCleanEnd(result)


def process_state(pid):
    """The state letter of /proc/PID/stat, or None once the process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


class ShellTest(unittest.TestCase):
    """The program run from an interactive shell (job control on), as by
    hand: the shell in the pane is given each command line as typed."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="veldix-shell-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.work = os.path.join(self.root, "work")
        os.mkdir(self.work)
        # No start-up file: the shell's prompt is "$ " and nothing else runs.
        self.pane = Pane(self.root, ["env", "-u", "ENV", "PS1=$ ", "/bin/sh", "-i"])
        self.addCleanup(self.pane.close)
        self.wait("the shell's prompt", lambda: self.pane.rows()[-1:] == ["$"])

    def wait(self, what, condition):
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %s; screen:\n%s"
                          % (what, "\n".join(self.pane.rows())))
            time.sleep(POLL)

    def file(self, name):
        path = os.path.join(self.root, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def type_line(self, text, makes=None):
        """Types a command line and Enter; waits for the file it makes."""
        self.pane.send_text(text)
        self.pane.send_keys("Enter")
        if makes is not None:
            self.wait("'%s' to make %s" % (text, makes),
                      lambda: (self.file(makes) or "").endswith("\n"))
        return self.file(makes) if makes else None

    def test_ctrl_z_at_a_prompt_then_fg(self):
        # Stopped, the program leaves the terminal as the shell had it; back
        # in the foreground it reads its one key without Enter again.
        with open(os.path.join(self.work, "INTERRUP.LST"), "wb") as f:
            f.write(dos_lines([b"Interupt List", b"(c)"]))
        # (the key after fg, whether it answers Enter: the index is written)
        cases = [("x", False), ("Enter", True)]
        for key, indexed in cases:
            with self.subTest(key):
                for name in ("pid", "status", "stty.stopped", "stty.after"):
                    if os.path.exists(os.path.join(self.root, name)):
                        os.unlink(os.path.join(self.root, name))
                for name in os.listdir(self.work):
                    if name != "INTERRUP.LST":
                        os.unlink(os.path.join(self.work, name))
                before = self.type_line("cd %s && stty -a > ../stty.before"
                                        % shlex.quote(self.work), "stty.before")
                self.pane.send_text("sh -c 'echo $$ > ../pid; exec \"$0\"' %s"
                                    % shlex.quote(VELDIX))
                self.pane.send_keys("Enter")
                self.wait("the program to start",
                          lambda: (self.file("pid") or "").endswith("\n"))
                pid = int(self.file("pid"))
                self.wait("the title warning",
                          lambda: TITLE_WARNING in self.pane.rows())
                self.wait("the key read", lambda: not self.pane.local_flags() & termios.ICANON)

                self.pane.send_keys("C-z")
                self.wait("the program to stop", lambda: process_state(pid) == "T")
                self.wait("the shell's prompt", lambda: self.pane.rows()[-1:] == ["$"])
                flags = self.pane.local_flags()
                self.assertTrue(flags & termios.ICANON and flags & termios.ECHO,
                                "stopped, the program left the terminal without line "
                                "editing or echo")
                self.assertEqual(self.type_line("stty -a > ../stty.stopped", "stty.stopped"),
                                 before)

                self.type_line("fg")
                self.wait("the program to go on", lambda: process_state(pid) != "T")
                self.wait("the key read again",
                          lambda: not self.pane.local_flags() & termios.ICANON)
                self.pane.send_keys(key)
                # In line mode the key would wait for an Enter that never comes.
                self.wait("the program to read the key and end",
                          lambda: process_state(pid) in (None, "Z"))
                self.wait("the shell's prompt", lambda: self.pane.rows()[-1:] == ["$"])
                status = self.type_line("echo $? > ../status", "status")
                self.assertEqual(status.strip(), "0")
                self.assertEqual(self.type_line("stty -a > ../stty.after", "stty.after"),
                                 before)
                files = sorted(os.listdir(self.work))
                self.assertEqual(files, (["INTERRUP.IDX"] if indexed else []) +
                                 ["INTERRUP.LST"])
                self.assertEqual("done." in self.pane.rows(), indexed)
                self.type_line("clear")


class ColumnsTest(unittest.TestCase):

    def test_width_follows_the_terminal(self):
        probe = os.environ.get("VELDIX_COLUMNS_PROBE")
        if not probe or not os.path.exists(probe):
            self.skipTest("VELDIX_COLUMNS_PROBE names no terminal_columns_probe")
        root = tempfile.mkdtemp(prefix="veldix-columns-")
        self.addCleanup(shutil.rmtree, root, True)
        pane = Pane(root, [probe])
        self.addCleanup(pane.close)
        shown = []

        def rows_shown():
            shown[:] = [r for r in pane.rows() if r.startswith("columns ")]
            return shown

        # (the width set before the key, or None to leave it)
        widths = [None, 60, None, 132, 80]
        expected = WIDTH
        for count, width in enumerate(widths, start=1):
            if width is not None:
                pane.resize(width)
                expected = width
                deadline = time.monotonic() + TIMEOUT
                while pane.tty_columns() != width and time.monotonic() < deadline:
                    time.sleep(POLL)
            deadline = time.monotonic() + TIMEOUT
            while len(rows_shown()) < count and time.monotonic() < deadline:
                time.sleep(POLL)
            self.assertEqual(len(shown), count, pane.rows())
            # The row drawn before the key came at the width before it.
            pane.send_keys("x")
            deadline = time.monotonic() + TIMEOUT
            while len(rows_shown()) < count + 1 and time.monotonic() < deadline:
                time.sleep(POLL)
            self.assertEqual(shown[-1], "columns %d" % expected, pane.rows())
        pane.send_keys("q")


def main():
    global VELDIX
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    VELDIX = os.path.abspath(sys.argv.pop(1))
    if shutil.which("tmux") is None:
        sys.exit("terminal_test: tmux is not installed")
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    # A failing case (subtest) fails its whole test.
    failed = {getattr(t, "test_case", t).id()
              for t, _ in result.failures + result.errors}
    skipped = {t.id() for t, _ in result.skipped} - failed
    print("%d passed, %d failed, %d skipped"
          % (result.testsRun - len(failed) - len(skipped), len(failed),
             len(skipped)))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
