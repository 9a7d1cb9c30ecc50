#!/usr/bin/env python3
"""The search figures of the real-shaped list (bench/repeat_list.py).

- veldix-show --grep terminate against grep -i -c terminate on the same
  file: alternating runs, medians, the ratio (target at most 1.0); both
  write to a file, so that grep counts the whole list;
- the site's search data: its size in all (target at most 3 MB), what a
  first query loads (target at most 300 KB each, read in headless
  Chromium: the search files the page added), and the script a page loads
  before a search is typed (target at most 100 KB).

usage: search_bench.py --veldix V --show S --list REAL.lst --work DIR [--runs N]
                       [--grep-only]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

QUERIES = ["terminate", "device information", "ioctl", "21/44/01", "ah=4c", "#0706",
           "table 0706"]


def timed(argv, cwd, out):
    """Seconds for one run, its output written to the file `out`: never to
    /dev/null, where GNU grep stops at its first match (it counts nothing
    that no one reads), which would time grep reading a few blocks."""
    with open(out, "wb") as sink:
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=sink,
                       stderr=subprocess.DEVNULL, check=False)
        return time.perf_counter() - start


def grep_ratio(show, listing, work, runs):
    ours, theirs = [], []
    out = os.path.join(work, "grep.out")
    for _ in range(runs):
        ours.append(timed([show, "-l", listing, "--grep", "terminate"], work, out))
        theirs.append(timed(["grep", "-i", "-c", "terminate", listing], work, out))
    # grep read the whole list: its count is that of the lines that hold the word.
    with open(out, "rb") as f:
        counted = f.read().strip()
    with open(listing, "rb") as f:
        lines = sum(1 for line in f.read().split(b"\n") if b"terminate" in line.lower())
    if counted != str(lines).encode():
        sys.exit("search_bench: grep -i -c counted %r, the list has %d such lines"
                 % (counted, lines))
    a, b = statistics.median(ours), statistics.median(theirs)
    return a, b, a / b


def page_script_bytes(site):
    """The most script any page loads before a search: its <script src>."""
    worst = 0
    for name in os.listdir(site):
        if not name.endswith(".html"):
            continue
        with open(os.path.join(site, name), encoding="utf-8", errors="replace") as f:
            text = f.read()
        total = 0
        at = 0
        while True:
            at = text.find('<script src="', at)
            if at < 0:
                break
            end = text.find('"', at + 13)
            total += os.path.getsize(os.path.join(site, text[at + 13:end]))
            at = end
        worst = max(worst, total)
    return worst


def query_loads(site, queries):
    """What each query loads, in Chromium; None when it cannot run."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                    "tests"))
    import json
    import tempfile
    import site_browser_test as sb
    chromium = sb.find_chromium()
    if chromium is None:
        return None
    with tempfile.TemporaryDirectory(prefix="search_bench.") as work:
        profile = os.path.join(work, "profile")
        os.mkdir(profile)
        browser = sb.Browser(chromium, profile)
        try:
            try:
                browser.send("Browser.getVersion", session=False, timeout=30)
            except (EOFError, TimeoutError, BrokenPipeError):
                return None
            target = browser.send("Target.createTarget", {"url": "about:blank"},
                                  session=False)
            attached = browser.send("Target.attachToTarget",
                                    {"targetId": target["targetId"], "flatten": True},
                                    session=False)
            browser.session = attached["sessionId"]
            browser.send("Page.enable")
            browser.send("Runtime.enable")
            loads = {}
            for query in queries:
                # A fresh page each time: a first query, nothing loaded.
                browser.send("Page.navigate",
                             {"url": "file://" + os.path.join(site, "index.html")})
                browser.wait_for("document.readyState === 'complete' && window.veldixSearch",
                                 "index.html")
                browser.evaluate(
                    "(function(){var b=document.getElementById('search');b.value=%s;"
                    "b.dispatchEvent(new Event('input'));})()" % json.dumps(query))
                browser.wait_for("!!document.querySelector('#search-results li')",
                                 "the answers to %r" % query)
                names = browser.evaluate(
                    "[].map.call(document.scripts, function (s) { return s.src; })"
                    ".filter(function (s) { return /search-/.test(s); })"
                    ".map(function (s) { return s.slice(s.lastIndexOf('/') + 1); })")
                loads[query] = sum(os.path.getsize(os.path.join(site, n)) for n in names)
            return loads
        finally:
            browser.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--veldix", required=True)
    parser.add_argument("--show", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--grep-only", action="store_true",
                        help="the --grep figure alone, not the site's")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    listing = os.path.join(work, "real.lst")
    shutil.copy(args.list, listing)
    show = os.path.abspath(args.show)
    subprocess.run([os.path.abspath(args.veldix), "real.lst"], cwd=work,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    size = os.path.getsize(listing)
    status = 0

    ours, grep, ratio = grep_ratio(show, listing, work, args.runs)
    verdict = "ok" if ratio <= 1.0 else "OVER"
    print("search: --grep terminate on %.1f MB: %.1f ms, grep -i -c %.1f ms, ratio %.2f"
          " (target <= 1.0) %s; load %.1f" % (size / 1e6, ours * 1e3, grep * 1e3, ratio,
                                             verdict, os.getloadavg()[0]))
    if ratio > 1.0:
        status = 1
    if args.grep_only:
        return status

    site = os.path.join(work, "site")
    shutil.rmtree(site, ignore_errors=True)
    subprocess.run([show, "-l", "real.lst", "--html", site], cwd=work,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    kinds = {}
    for name in os.listdir(site):
        if name.startswith("search-"):
            kind = name.split("-")[1].split(".")[0]
            kinds[kind] = kinds.get(kind, 0) + os.path.getsize(os.path.join(site, name))
    total = sum(kinds.values())
    print("search: data %.2f MB in all (target <= 3 MB) %s: %s" % (
        total / 1e6, "ok" if total <= 3e6 else "OVER",
        ", ".join("%s %.0f KB" % (k, v / 1e3) for k, v in sorted(kinds.items()))))
    if total > 3e6:
        status = 1
    script = page_script_bytes(site)
    print("search: script a page loads before a search %.1f KB (target <= 100 KB) %s"
          % (script / 1e3, "ok" if script <= 100e3 else "OVER"))
    if script > 100e3:
        status = 1
    loads = query_loads(site, QUERIES)
    if loads is None:
        print("search: first queries' loads skipped (no Chromium)")
    else:
        for query, loaded in loads.items():
            print("search: first query %-20r loads %6.1f KB (target <= 300 KB) %s"
                  % (query, loaded / 1e3, "ok" if loaded <= 300e3 else "OVER"))
            if loaded > 300e3:
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
