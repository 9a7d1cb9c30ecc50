#!/usr/bin/env python3
"""The search cases of tests/search/, on the command line and in the site.

--cli: compiles tests/search/INTERRUP.LST and asks every query of
cases.tsv the command line's way (--grep for words, a lookup for a
selector, -t for a table) with --json, and checks the first answer, the
JSON fields of each kind of answer, and [] for nothing.

--browser: writes the site of the same list, opens index.html from disk in
headless Chromium, and asks every query of cases.tsv in the search box;
runs the script's selector parser on selector_cases.tsv; opens
index.html?q=...; checks that no search data loads before a search and
that list text in answers stays text. Where Chromium is missing or cannot
start, it says so and exits 77 (skipped).

usage: search_cases_test.py VELDIX SHOW CASES_DIR (--cli | --browser)
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def read_tsv(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            rows.append(line.split("\t"))
    return rows


def compile_list(veldix, cases_dir, work):
    shutil.copy(os.path.join(cases_dir, "INTERRUP.LST"), work)
    done = subprocess.run([veldix], cwd=work, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise AssertionError("veldix failed: " + done.stdout.decode(errors="replace"))


def show(show_binary, work, *args):
    done = subprocess.run([show_binary] + list(args), cwd=work, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def table_number(query):
    text = query.lower()
    if text.startswith("table "):
        text = text[6:]
    return text.lstrip("#")


def first_label(record):
    if record["type"] == "table":
        return "#%d" % record["table"]
    return record["selector"]


def same_answer(got, wanted):
    if wanted.startswith("#") and got.startswith("#"):
        return int(got[1:]) == int(wanted[1:])
    return got == wanted


def check_cli(show_binary, cases_dir, work):
    problems = []
    for query, kind, wanted in read_tsv(os.path.join(cases_dir, "cases.tsv")) + []:
        if kind == "words":
            args = ["--json", "--grep", query]
        elif kind == "selector":
            args = ["--json", query]
        else:
            args = ["--json", "-t", table_number(query)]
        status, out, err = show(show_binary, work, *args)
        records = json.loads(out)
        if not wanted:
            if status != 1 or records != []:
                problems.append("%r: status %d, %r" % (query, status, records))
            continue
        if status != 0 or not records or not same_answer(first_label(records[0]), wanted):
            problems.append("%r: status %d, first %r, wanted %s (%s)"
                            % (query, status, records[:1], wanted, err.strip()))

    # The fields of each kind of answer.
    fields = {
        ("21/44/01",): {"type", "record", "selector", "title", "int", "regMask", "regs",
                        "offset", "lines", "separator", "text"},
        ("-t", "706"): {"type", "table", "offset", "lines", "topic", "text"},
        ("--grep", "tsr"): {"type", "record", "selector", "title", "offset", "line", "text"},
        ("--topics",): {"type", "record", "selector", "title", "int", "regMask", "regs",
                        "offset", "lines"},
    }
    for args, keys in fields.items():
        status, out, err = show(show_binary, work, "--json", *args)
        record = json.loads(out)[0]
        if status != 0 or set(record) != keys:
            problems.append("%r: status %d, fields %r" % (args, status, sorted(record)))
    status, out, _ = show(show_binary, work, "--json", "21/44/01")
    record = json.loads(out)[0]
    if record["regs"] != {"AH": 0x44, "AL": 1} or not record["text"].startswith(
            "INT 21 - DOS 2+ - IOCTL - SET DEVICE INFORMATION\n        AX = 4401h\n"):
        problems.append("the lookup's JSON: %r" % record)
    status, out, _ = show(show_binary, work, "--json", "-t", "706")
    record = json.loads(out)[0]
    if record["topic"]["selector"] != "21/44/00" or "(Table 0706)" not in record["text"]:
        problems.append("the table's JSON: %r" % record)
    # Nothing found: [] and status 1, whatever was asked.
    for args in (["--search", "zqzq"], ["2F/99"], ["-t", "5"], ["--grep", "zqzq"]):
        status, out, _ = show(show_binary, work, "--json", *args)
        if status != 1 or json.loads(out) != []:
            problems.append("%r: status %d, %r" % (args, status, out))
    # A SeeAlso item pasted whole narrows by its quoted name.
    status, out, _ = show(show_binary, work, "--brief", 'AX=4401h"DOS 2+"')
    if status != 0 or not out.startswith("21/44/01  "):
        problems.append("the pasted SeeAlso item shows %r" % out)
    return problems


def check_browser(site_browser, veldix, show_binary, cases_dir, work):
    site = os.path.join(work, "site")
    status, out, err = show(show_binary, work, "--html", site)
    if status != 0:
        raise AssertionError("writing the site failed: " + err)
    chromium = site_browser.find_chromium()
    if chromium is None:
        raise site_browser.Skip("no Chromium found (install the chromium package)")
    profile = os.path.join(work, "profile")
    os.mkdir(profile)
    browser = site_browser.Browser(chromium, profile)
    problems = []
    try:
        try:
            browser.send("Browser.getVersion", session=False, timeout=30)
        except (EOFError, TimeoutError, BrokenPipeError) as e:
            raise site_browser.Skip("Chromium cannot run here (%s)" % e)
        target = browser.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = browser.send("Target.attachToTarget",
                                {"targetId": target["targetId"], "flatten": True},
                                session=False)
        browser.session = attached["sessionId"]
        for domain in ("Page.enable", "Runtime.enable", "Log.enable"):
            browser.send(domain)
        index = "file://" + os.path.join(site, "index.html")
        browser.send("Page.navigate", {"url": index})
        browser.wait_for("document.readyState === 'complete' && window.veldixSelector",
                         "index.html and its search script")
        loaded = browser.evaluate(
            "[].map.call(document.scripts, function (s) { return s.src; })"
            ".filter(function (s) { return /search-/.test(s); })")
        if loaded:
            problems.append("search data loaded before a search: %r" % loaded)

        # Both parsers of the notation read it alike.
        for query, wanted in read_tsv(os.path.join(cases_dir, "selector_cases.tsv")):
            got = browser.evaluate(
                "(function(){var s=veldixSelector.parse(%s);"
                "return s ? veldixSelector.describe(s) : 'error';})()" % json.dumps(query))
            if got != wanted:
                problems.append("selector %r: the script reads %r, not %r"
                                % (query, got, wanted))

        first = ("(function(){var a=document.querySelector('#search-results a'),"
                 "n=document.querySelector('#search-results .note');"
                 "return a ? 'answer:' + a.textContent : n ? 'note:' + n.textContent : '';})()")
        for query, kind, wanted in read_tsv(os.path.join(cases_dir, "cases.tsv")):
            browser.evaluate(
                "(function(){var b=document.getElementById('search');b.value=%s;"
                "b.dispatchEvent(new Event('input'));})()" % json.dumps(query))
            expect = ("note:nothing found for " + query) if not wanted else None
            try:
                got = browser.wait_for(
                    "(function(){var t=%s;return (%s ? t === %s : t.indexOf(%s) === 0)"
                    " && t;})()" % (first, "true" if expect else "false",
                                    json.dumps(expect or ""),
                                    json.dumps("answer:" + wanted + " \u2014 ")),
                    "the answer to %r" % query)
            except AssertionError as e:
                problems.append("%r: %s" % (query, e))

        # List text in an answer stays text.
        browser.evaluate("(function(){var b=document.getElementById('search');"
                         "b.value='redirector';b.dispatchEvent(new Event('input'));})()")
        browser.wait_for("!!document.querySelector('#search-results a')", "an answer")
        html = browser.evaluate("document.getElementById('search-results').innerHTML")
        if "<b>" in html or "&lt;b&gt;x&lt;/b&gt; &amp; \"q\"" not in html:
            problems.append("the answer's title became markup: %r" % html[:300])

        # A URL with ?q= opens with the search done, its answers linked.
        browser.send("Page.navigate", {"url": index + "?q=device%20information"})
        browser.wait_for("document.readyState === 'complete'", "index.html?q=")
        got = browser.wait_for(
            "(function(){var a=document.querySelector('#search-results a');"
            "return a && [a.textContent, a.getAttribute('href'),"
            " document.getElementById('search').value];})()", "the answers of ?q=")
        if not got[0].startswith("21/44/00 \u2014 ") or "int-21.html#" not in got[1] \
                or got[2] != "device information":
            problems.append("?q= opens with %r" % got)
        # Typing keeps the query in the URL.
        browser.evaluate("(function(){var b=document.getElementById('search');"
                         "b.value='tsr';b.dispatchEvent(new Event('input'));})()")
        url = browser.wait_for("/[?]q=tsr/.test(location.search) && location.href",
                               "the query in the URL")
        if not url:
            problems.append("the URL does not keep the query")
        problems += check_repeated(browser, veldix, show_binary, cases_dir, work)
        problems += browser.exceptions()
    finally:
        browser.close()
    return problems


def answer_count(browser):
    return browser.evaluate(
        "(function(){var n=document.querySelectorAll('#search-results a').length;"
        "[].forEach.call(document.querySelectorAll('#search-results .note'),function(e){"
        "var m=/^([0-9]+) more/.exec(e.textContent); if (m) n += parseInt(m[1], 10);});"
        "return n;})()")


def check_repeated(browser, veldix, show_binary, cases_dir, work):
    """The list repeated: its word lists hold long runs that the data writes
    as repeats. The site finds as many answers as --grep does."""
    problems = []
    repeated = os.path.join(work, "repeated")
    os.mkdir(repeated)
    repeat = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench",
                          "repeat_list.py")
    subprocess.run([sys.executable, repeat, os.path.join(cases_dir, "INTERRUP.LST"),
                    os.path.join(repeated, "INTERRUP.LST"), "--bytes", "60000"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([veldix], cwd=repeated, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True)
    site = os.path.join(repeated, "site")
    status, _, err = show(show_binary, repeated, "--html", site)
    if status != 0:
        return ["the repeated list's site: " + err]
    browser.send("Page.navigate", {"url": "file://" + os.path.join(site, "index.html")})
    browser.wait_for("document.readyState === 'complete' && window.veldixSelector",
                     "the repeated list's index.html")
    for query in ("tsr", "device information", "terminate", "redirector"):
        status, out, _ = show(show_binary, repeated, "--json", "--brief", "--grep", query)
        wanted = len(json.loads(out))
        browser.evaluate(
            "(function(){var b=document.getElementById('search');b.value=%s;"
            "b.dispatchEvent(new Event('input'));})()" % json.dumps(query))
        browser.wait_for("document.getElementById('search-results').dataset.query === %s"
                         % json.dumps(query), "the answers to %r" % query)
        got = answer_count(browser)
        if got != wanted:
            problems.append("repeated list, %r: the site finds %r, --grep %d"
                            % (query, got, wanted))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("veldix")
    parser.add_argument("show")
    parser.add_argument("cases")
    parser.add_argument("--cli", action="store_true")
    parser.add_argument("--browser", action="store_true")
    args = parser.parse_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import site_browser_test as site_browser

    with tempfile.TemporaryDirectory(prefix="search_cases_test.") as work:
        compile_list(os.path.abspath(args.veldix), os.path.abspath(args.cases), work)
        try:
            if args.browser:
                problems = check_browser(site_browser, os.path.abspath(args.veldix),
                                         os.path.abspath(args.show),
                                         os.path.abspath(args.cases), work)
            else:
                problems = check_cli(os.path.abspath(args.show), os.path.abspath(args.cases),
                                     work)
        except site_browser.Skip as e:
            print("SKIPPED: %s" % e)
            return SKIP
    for problem in problems:
        print("FAIL:", problem)
    if problems:
        return 1
    print("ok: every search case gives its first answer (%s)"
          % ("in the site" if args.browser else "on the command line"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
