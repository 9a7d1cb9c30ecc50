#!/usr/bin/env python3
"""Shell completion of veldix and veldix-show, in the real shells.

bash: the completion script is sourced in a bash, `complete -p` names the
functions, and each case sets COMP_LINE, COMP_POINT, COMP_WORDS (split as
readline splits them, at blanks and at "=" and ":") and COMP_CWORD, calls
the function and reads COMPREPLY.

zsh: an interactive zsh in a pseudo-terminal runs compinit with the
completion's folder in $fpath; compadd is wrapped to write the words it is
given that match what is typed to a file; each case types its line and a
Tab.

Both run the programs built here (found through PATH as a user has them)
in a temporary folder that holds the compiled sample list, a second list
in other/, and a few files and folders. Where the shell is missing the
test says so and exits 77, which CTest counts as skipped.

usage: completion_test.py bash|zsh VELDIX VELDIX_SHOW SOURCE_DIR
"""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
TIMEOUT = 30.0  # a generous wait for one completion; the machine is shared


def dos_lines(lines):
    return b"".join(line + b"\r\n" for line in lines)


# A list of its own, so that -l and -i are seen to choose the index.
OTHER_LIST = dos_lines([
    b"Interrupt List\tRelease 1",
    b"Copyright notice",
    b"\tall files\t>(3 entries)",
    b"\ttables\t/ (0 tables)",
    b"--------X-99---------------------",
    b"INT 99 - OTHER",
    b"--------X-9901-------------------",
    b"INT 99 - OTHER - FUNCTION 01",
    b"--------X-990102-----------------",
    b"INT 99 - OTHER - FUNCTION 01 SUBFUNCTION 02",
])


class Failure(Exception):
    pass


def expect_equal(got, want, what):
    if got != want:
        raise Failure("%s:\n  got  %r\n  want %r" % (what, got, want))


def run(argv, cwd, env=None):
    done = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True)
    if done.returncode != 0:
        raise Failure("%s ended with %d: %r" % (argv, done.returncode, done.stderr))
    return done.stdout.decode("utf-8", "replace")


def help_options(show):
    """(long, short, takes a value) for each option line of --help."""
    found = []
    text = subprocess.run([show, "--help"], capture_output=True, text=True).stdout
    for line in text.splitlines():
        m = re.match(r" {2,6}(?:-(\w), +)?(--[a-z][a-z0-9-]*)(=[A-Z]+)?", line)
        if m:
            found.append((m.group(2), m.group(1) and "-" + m.group(1), bool(m.group(3))))
    if len(found) < 10:
        raise Failure("--help lists only %r" % found)
    return found


def selectors(show, cwd, *files):
    """The index's selector lines, as veldix-show --topics --brief gives them."""
    return run([show, "--topics", "--brief"] + list(files), cwd).splitlines()


def first_words(lines, prefix):
    out = []
    for line in lines:
        word = line.split(" ")[0]
        if word.startswith(prefix) and word not in out:
            out.append(word)
    return out


def make_folder(work, veldix):
    """The sample list compiled in work/, OTHER_LIST in work/other/, and a
    few files and folders to complete."""
    shutil.copy(os.path.join(SOURCE, "examples", "INTERRUP.LST"), work)
    run([veldix], work)
    other = os.path.join(work, "other")
    os.mkdir(other)
    with open(os.path.join(other, "INTERRUP.LST"), "wb") as f:
        f.write(OTHER_LIST)
    run([veldix], other)
    if not os.path.exists(os.path.join(other, "INTERRUP.IDX")):
        raise Failure("the second list was not compiled")
    os.mkdir(os.path.join(work, "sub"))
    for name in ("a.lst", "b.idx"):
        open(os.path.join(work, name), "w").close()


def cases(show, work):
    """(typed line, words offered[, shell command run first]) for both
    shells: the last word as it reads when one of them is taken."""
    options = help_options(show)
    longs = [name + ("=" if value else "") for name, _, value in options]
    shorts = [short for _, short, _ in options if short]
    here = selectors(show, work)
    other = selectors(show, work, "-l", "other/INTERRUP.LST")
    entries = sorted(os.listdir(work))
    folders = sorted(e for e in entries if os.path.isdir(os.path.join(work, e)))
    regs_2f11 = [w for line in here if line.startswith("2F/11/00 ")
                 for w in line.split(" ")[1:]]
    if not regs_2f11 or not first_words(other, "99"):
        raise Failure("the fixtures lack the selectors the cases need")
    return [
        # Options, from --help: every one of them, and a prefix.
        ("veldix-show --", longs),
        ("veldix-show -", longs + shorts),
        ("veldix-show --li", ["--list="]),
        ("veldix-show --ht", ["--html="]),
        # Values: files for the list and the index, folders for --html.
        ("veldix-show --list=", ["--list=" + e for e in entries]),
        ("veldix-show -l a", ["a.lst"]),
        ("veldix-show -i ", entries),
        ("veldix-show --index b", ["b.idx"]),
        ("veldix-show --html ", folders),
        ("veldix-show --html=s", ["--html=sub"]),
        ("veldix-show -t ", []),
        # Selectors of the index a lookup reads, in any case.
        ("veldix-show 21/44/0", first_words(here, "21/44/0")),
        ("veldix-show 2f/11/", first_words(here, "2F/11/")),
        ("veldix-show --brief 2F/11/00 ", regs_2f11),
        ("veldix-show 2F/11/00 BX=", regs_2f11),
        ("veldix-show -l other/INTERRUP.LST 9", first_words(other, "9")),
        ("veldix-show --list=other/INTERRUP.LST 9", first_words(other, "9")),
        ("veldix-show -i other/INTERRUP.IDX 9", first_words(other, "9")),
        ("veldix-show -l ~/other/INTERRUP.LST 9", first_words(other, "9")),
        ("veldix-show -l 'other/INTERRUP.LST' 9", first_words(other, "9")),
        ("veldix-show 9", []),
        # Typed text is never run (no such list: the index here, as a
        # lookup finds it).
        ("veldix-show -l '$(touch ran)' 2", first_words(here, "2")),
        ("veldix-show -l \"$(touch ran)\" 2", first_words(here, "2")),
        ("veldix-show -l $(touch${IFS}ran) 2", first_words(here, "2")),
        # $VELDIX_LIST names the list, and so the index beside it.
        ("veldix-show 9", first_words(other, "9"), "export VELDIX_LIST=other/INTERRUP.LST"),
        ("veldix-show 9", [], "unset VELDIX_LIST"),
        # The compiler: its options, then one list name.
        ("veldix --", ["--help", "--version"]),
        ("veldix --v", ["--version"]),
        ("veldix a", ["a.lst"]),
        ("veldix a.lst ", []),
    ]


# --- bash ------------------------------------------------------------------

def split_like_readline(line):
    """COMP_WORDS for a line: blanks separate words, and runs of "=" or ":"
    (of COMP_WORDBREAKS) are words of their own, outside quotes."""
    words, word, quote, kind = [], "", None, None
    for ch in line:
        if quote:
            word += ch
            if ch == quote:
                quote = None
            continue
        if ch in " \t":
            if word:
                words.append(word)
            word, kind = "", None
            continue
        this = "break" if ch in "=:" else "word"
        if word and this != kind:
            words.append(word)
            word = ""
        if ch in "'\"":
            quote = ch
        word += ch
        kind = this
    if word or not words or line[-1:] in (" ", "\t"):
        words.append(word)
    return words


def bash_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def run_bash(work, env, script_path):
    # getopt takes an abbreviation that one option starts with; zsh's
    # _arguments knows options by their whole names only.
    all_cases = cases(SHOW, work) + [
        ("veldix-show --ind other/INTERRUP.IDX 9", ["99", "99/01", "99/01/02"]),
        ("veldix-show --ht=s", ["--ht=sub"]),
    ]
    script = ["source %s" % bash_quote(script_path),
              "complete -p veldix veldix-show"]
    for line, _, *setup in all_cases:
        words = split_like_readline(line)
        script += [
            setup[0] if setup else ":",
            "COMP_LINE=%s; COMP_POINT=%d" % (bash_quote(line), len(line)),
            "COMP_WORDS=(%s); COMP_CWORD=%d" % (" ".join(bash_quote(w) for w in words),
                                                len(words) - 1),
            "fn=$(complete -p \"${COMP_WORDS[0]}\" | sed -n 's/.*-F \\([^ ]*\\) .*/\\1/p')",
            "COMPREPLY=(); $fn \"${COMP_WORDS[0]}\" \"${COMP_WORDS[-1]}\" "
            "\"${COMP_WORDS[-2]}\" 2>/dev/null",
            "echo @@case; printf '%s\\n' \"${COMPREPLY[@]}\"",
        ]
    out = run(["bash", "--norc", "--noprofile", "-c", "\n".join(script)], work, env)
    head, *replies = out.split("@@case\n")
    expect_equal(sorted(head.splitlines()), ["complete -F _veldix veldix",
                                             "complete -F _veldix_show veldix-show"],
                 "complete -p")
    expect_equal(len(replies), len(all_cases), "cases run")
    for (line, want, *_), reply in zip(all_cases, replies):
        # What readline replaces is the text after the last "=" or ":" of
        # the word typed; put that back to compare whole words.
        typed = line.split(" ")[-1]
        kept = typed[:max(typed.rfind("="), typed.rfind(":")) + 1]
        # Readline drops duplicates.
        got = set(kept + w for w in reply.splitlines() if w != "")
        expect_equal(sorted(got), sorted(set(want)),
                     "bash: %s| (words %r)" % (line, split_like_readline(line)))
    print("bash: %d cases" % len(all_cases))


# --- zsh -------------------------------------------------------------------

ZSH_SETUP = r"""
PS1='%% '
unsetopt beep
setopt nolistbeep
fpath=(%(fpath)s $fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' list-prompt ''
zstyle ':completion:*' select-prompt ''
LISTMAX=100000
# The words offered: those given to compadd that match what is typed.
compadd() {
  if (( ${@[(I)-[OAD]]} )); then builtin compadd "$@"; return; fi
  local -a vx_matched
  builtin compadd -O vx_matched "$@"
  (( $#vx_matched )) && print -rl -- $vx_matched >> $VX_OUT
  builtin compadd "$@"
}
vx_done() { print -r -- @@done >> $VX_OUT }
print @@ready
"""


class Pty:
    def __init__(self, argv, cwd, env):
        import pty
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        self.seen = b""

    def drain(self, seconds):
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.05))
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                self.seen += chunk

    def wait_for(self, check, what):
        end = time.time() + TIMEOUT
        while time.time() < end:
            if check():
                return
            self.drain(0.05)
        raise Failure("zsh: no %s; the terminal shows:\n%s" %
                      (what, self.seen[-3000:].decode("utf-8", "replace")))

    def write(self, text):
        os.write(self.fd, text.encode())

    def close(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def run_zsh(work, env, folder):
    all_cases = cases(SHOW, work)
    shell = Pty(["zsh", "-f", "-i"], work, env)
    try:
        setup = os.path.join(work, "..", "setup.zsh")
        with open(setup, "w") as f:
            f.write(ZSH_SETUP % {"fpath": folder})
        shell.write("source %s\n" % setup)
        shell.wait_for(lambda: b"@@ready\r\n" in shell.seen, "set-up")
        for n, (line, want, *setup) in enumerate(all_cases):
            out = os.path.join(work, "..", "zsh-%d.out" % n)
            open(out, "w").close()
            shell.write("%s; VX_OUT=%s; comppostfuncs=(vx_done)\n" % (
                setup[0] if setup else ":", out))
            shell.drain(0.1)
            shell.write(line + "\t")

            def done():
                with open(out) as f:
                    return "@@done" in f.read()
            shell.wait_for(done, "completion of %r" % line)
            shell.write("\x15")  # kill the line
            with open(out) as f:
                got = [w for w in f.read().splitlines() if w != "@@done"]
            # zsh offers an option's value alone, an option without the "="
            # it adds after it, and a folder without its "/".
            typed = line.split(" ")[-1]
            if typed.startswith("--") and "=" in typed:
                want = [w[typed.index("=") + 1:] for w in want]
            elif typed.startswith("-"):
                want = [w.rstrip("=") for w in want]
            got = sorted(set(w.rstrip("/") for w in got))
            want = sorted(set(want))
            if os.environ.get("VX_DEBUG"):
                print(line, got)
            expect_equal(got, want, "zsh: %s|" % line)
    finally:
        shell.close()
    print("zsh: %d cases" % len(all_cases))


SOURCE = None
SHOW = None


def main():
    global SOURCE, SHOW
    shell, veldix, show, SOURCE = sys.argv[1:5]
    veldix, show = os.path.abspath(veldix), os.path.abspath(show)
    SOURCE = os.path.abspath(SOURCE)
    completion = os.path.join(SOURCE, "packaging", "completion")
    if shutil.which(shell) is None:
        print("SKIPPED: %s is not installed (install the %s package)" % (shell, shell))
        return SKIP
    with tempfile.TemporaryDirectory(prefix="completion_test.") as top:
        work = os.path.join(top, "work")
        os.mkdir(work)
        make_folder(work, veldix)
        bins = os.path.join(top, "bin")
        os.mkdir(bins)
        os.symlink(veldix, os.path.join(bins, "veldix"))
        os.symlink(show, os.path.join(bins, "veldix-show"))
        SHOW = os.path.join(bins, "veldix-show")
        env = dict(os.environ, PATH=bins + os.pathsep + os.environ.get("PATH", ""),
                   HOME=work, TERM="dumb")
        env.pop("VELDIX_LIST", None)
        if shell == "bash":
            run_bash(work, env, os.path.join(completion, "veldix.bash"))
        else:
            run_zsh(work, env, completion)
        if os.path.exists(os.path.join(work, "ran")):
            raise Failure("completion ran a command typed on the line")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED: %s" % e)
        sys.exit(1)
