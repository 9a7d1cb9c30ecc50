#!/usr/bin/env python3
"""Completing a selector on a 16,000-topic index: the reader's listing
(veldix-show --topics --brief) against its --version, which reads no file,
and the whole bash completion of a selector word, in alternating runs,
medians. Target: the listing within 100 ms.

usage: completion_bench.py --veldix V --show S --gen GEN_LIST --completion
       veldix.bash --runs N --work DIR
"""

import argparse
import os
import statistics
import subprocess
import time


def timed(argv, cwd):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("%s ended with %d" % (argv, done.returncode))
    return seconds


def main():
    parser = argparse.ArgumentParser()
    for name in ("--veldix", "--show", "--gen", "--completion", "--work"):
        parser.add_argument(name, required=True)
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()
    work = args.work
    veldix, gen = os.path.abspath(args.veldix), os.path.abspath(args.gen)
    subprocess.run([gen, "--seed", "7", "--topics", "16000", "INTERRUP.LST"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    subprocess.run([veldix], cwd=work, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    show = os.path.abspath(args.show)
    lines = subprocess.run([show, "--topics", "--brief"], cwd=work, check=True,
                           capture_output=True, text=True).stdout.splitlines()
    # The completion of "veldix-show 2", as bash calls it.
    bash = ["bash", "--norc", "--noprofile", "-c",
            'source "$1"; COMP_LINE="$2 2"; COMP_POINT=${#COMP_LINE}; '
            'COMP_WORDS=("$2" 2); COMP_CWORD=1; _veldix_show; '
            '((${#COMPREPLY[@]} > 0))', "bench", os.path.abspath(args.completion), show]
    empty_bash = bash[:4] + ['source "$1"; true'] + bash[5:]
    listing, version, whole, bare = [], [], [], []
    for i in range(args.runs):
        pair = [(listing, [show, "--topics", "--brief"]), (version, [show, "--version"]),
                (whole, bash), (bare, empty_bash)]
        for times, argv in (pair if i % 2 == 0 else pair[::-1]):
            times.append(timed(argv, work))
    ms = lambda runs: statistics.median(runs) * 1000
    ok = ms(listing) < 100
    print("completion: %d topics (%d selector lines); --topics --brief %.1f ms "
          "(--version %.1f ms); bash completion of \"2\" %.1f ms (bash sourcing it %.1f ms)"
          "  target listing < 100 ms  %s" % (
              16000, len(lines), ms(listing), ms(version), ms(whole), ms(bare),
              "ok" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    raise SystemExit(main())
