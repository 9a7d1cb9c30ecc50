#!/usr/bin/env python3
"""Times veldix on the lists run_bench.sh made and prints the table of figures.

Every comparison is measured side by side: the two commands alternate (in
turn AB, BA, ...), and each figure is the median of its runs. Wall time
covers spawn to exit. Peak resident memory is taken in runs of their own,
through peak_rss: a child spawned from here would count this script's
memory as its own.
"""

import argparse
import errno
import os
import re
import select
import statistics
import sys
import termios
import time

MIB = 1024 * 1024
# Resident memory allowed: fixed buffers, plus the entries.
FIXED_BUDGET = 16 * MIB
BYTES_PER_ENTRY = 48

# What each figure measures, for doc/benchmarks.md.
FIGURES = """\
- main list: 60000 topics of 20-70 lines (160 MB), a table every two
  topics, nearly every one after a gap (29000 "missing tables" warnings,
  five-digit numbers), output to a file and input from /dev/null, against
  `wc -l` on the same file, on every CPU the machine has; every run writes
  its transcript to a new file (the one before removed outside the time:
  truncating a 3 MB transcript costs about 3 ms, which `veldix > log` over
  an old log pays in the shell, before veldix starts);
- dense list: the same with topics of 8-16 lines (37 MB);
- real text: the sample list's text repeated to 14 MB (`bench/repeat_list.py`),
  every selector in every copy, tables renumbered;
- small list: 13 MB, 16650 topics and 8400 tables;
- one CPU: the main list with both commands pinned to one CPU;
- warnings: 5000 tables numbered 1, 3, 5.. (5000 warnings) against the same
  list numbered 1, 2, 3..;
- throughput: a realistic list (60000 topics, 165 MB, few gaps) against
  `wc -l`;
- growth: the same topics and tables with every topic longer (`gen_list
  --length 192`, twice the bytes; the index holds at most 65535 topics);
- ordering: 9999 tables in descending order against the same tables
  ascending (the most a list of four-digit numbers holds in strictly
  descending order; the ordering costs O(n log n) either way);
- memory: peak resident memory of both realistic lists, against
  16 MiB + 48 bytes per entry, with all of the scan's threads;
- terminal: the bytes a pseudo-terminal receives and the progress rows the
  frame clock draws in the busiest second (the rows drawn last before a
  warning or a stage-done marker are always drawn and are listed apart);
- reader: `veldix-show` looking up the realistic list's busiest interrupt,
  and the same lookup through three hostile indexes made from its index by
  the index's own encoder (`bench/hostile_index`: the topic records
  reversed; one 65,000-line topic named 65,535 times; every topic's count
  set to 65,000, so each runs over the ones after it), each under a second
  with peak memory flat.
"""

PROGRESS_PREFIXES = (b"processing line  :", b"writing topic index :",
                     b"sorting table index : ", b"writing table index :")


class Run:
    def __init__(self, seconds, status):
        self.seconds = seconds
        self.status = status


def spawn(argv, stdout_path, stdout_fd=None):
    """Runs argv with standard input from /dev/null; returns a Run.

    Output to a file goes to a new file each run: the transcript of the run
    before is removed first, outside the time, so that no run pays for
    dropping the page cache of the one before it (a 3 MB transcript costs
    about 3 ms to truncate, and wc -l's one line nothing)."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0)]
    if stdout_fd is None:
        try:
            os.unlink(stdout_path)
        except FileNotFoundError:
            pass
        actions.append((os.POSIX_SPAWN_OPEN, 1, stdout_path,
                        os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644))
        actions.append((os.POSIX_SPAWN_DUP2, 1, 2))
    else:
        actions.append((os.POSIX_SPAWN_DUP2, stdout_fd, 1))
        actions.append((os.POSIX_SPAWN_DUP2, stdout_fd, 2))
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    return pid, start


def finish(pid, start):
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    return Run(seconds, os.waitstatus_to_exitcode(status))


def run_to_file(argv, out_path):
    pid, start = spawn(argv, out_path)
    result = finish(pid, start)
    if result.status != 0:
        with open(out_path, "rb") as out:
            tail = out.read()[-2000:].decode("utf-8", "replace")
        sys.exit(f"measure: {' '.join(argv)} ended with {result.status}:\n{tail}")
    return result


def run_expecting(argv, out_path, status):
    """Runs argv, which must end with `status`; returns a Run."""
    pid, start = spawn(argv, out_path)
    result = finish(pid, start)
    if result.status != status:
        sys.exit(f"measure: {' '.join(argv)} ended with {result.status}, not {status}")
    return result


def hostile_indexes(tool, index_path, work):
    """Indexes made from a real one that break the reader's rules, by the
    index's own encoder (hostile_index): the topic records reversed; one
    topic of 65,000 lines named 65,535 times; and every topic's line count
    at 65,000, so that each runs over those after it. Also the interrupt
    with the most topics, to look up."""
    report = os.path.join(work, "hostile.txt")
    run_to_file([tool, index_path, work], report)
    with open(report) as f:
        busiest, count = f.read().split()
    return (os.path.join(work, "reversed.idx"), os.path.join(work, "repeated.idx"),
            os.path.join(work, "overlapping.idx"), busiest, int(count))


def run_on_terminal(argv):
    """Runs argv with its output on a pseudo-terminal; returns (Run, bytes)."""
    master, slave = os.openpty()
    # No output processing, so that the bytes are exactly those written.
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    os.set_inheritable(slave, True)
    pid, start = spawn(argv, None, stdout_fd=slave)
    os.close(slave)
    chunks = []
    while True:
        select.select([master], [], [])
        try:
            chunk = os.read(master, 1 << 16)
        except OSError as error:
            if error.errno == errno.EIO:  # every writer has gone
                break
            raise
        if not chunk:
            break
        chunks.append(chunk)
    os.close(master)
    result = finish(pid, start)
    data = b"".join(chunks)
    if result.status != 0:
        sys.exit(f"measure: {' '.join(argv)} on a terminal ended with "
                 f"{result.status}:\n{data[-2000:].decode('utf-8', 'replace')}")
    return result, data


def peak_rss(tool, argv, out_path, runs):
    """The highest peak resident memory of `runs` runs, in bytes."""
    peak = 0
    for _ in range(runs):
        report = out_path + ".rss"
        run_to_file([tool, out_path] + argv, report)
        with open(report) as f:
            peak = max(peak, int(f.read().split()[-1]) * 1024)
    return peak


def alternate(first, second, runs):
    """Runs two thunks in turn (AB, BA, ...); returns their lists of Runs."""
    a, b = [], []
    for i in range(runs):
        if i % 2 == 0:
            a.append(first())
            b.append(second())
        else:
            b.append(second())
            a.append(first())
    return a, b


def median_seconds(runs):
    return statistics.median(r.seconds for r in runs)


def entries_of(transcript_path):
    """Topics and tables from the scan's finished row."""
    with open(transcript_path, "rb") as out:
        text = out.read().decode("utf-8", "replace")
    match = re.search(r"processing line  :\s*\d+ topics :\s*(\d+) tables :\s*(\d+)", text)
    if not match:
        sys.exit(f"measure: no scan row in {transcript_path}")
    return int(match.group(1)), int(match.group(2))


def warnings_of(transcript_path):
    """The missing-tables warnings of a transcript."""
    with open(transcript_path, "rb") as out:
        return out.read().count(b"warning : missing tables")


def progress_rows(data):
    """Counts the progress rows drawn: (overwritten by the next one, others).

    A row followed by another progress row was drawn by the frame clock; any
    other row is the last one before other output, which is always drawn.
    """
    starts = sorted(m.start() for prefix in PROGRESS_PREFIXES
                    for m in re.finditer(re.escape(b"\r" + prefix), data))
    timed = forced = 0
    for start in starts:
        end = start + 1
        while end < len(data) and data[end] not in b"\r\n\x1b":
            end += 1
        following = data[end:end + 24]
        if any(following.startswith(b"\r" + p) for p in PROGRESS_PREFIXES):
            timed += 1
        else:
            forced += 1
    return timed, forced


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass


def verdict(ok):
    return "ok" if ok else "MISSED"


def against_wc_row(name, lead, seconds, wc_seconds, digits, limit):
    """A row of the table for a list timed against wc -l: both times in ms
    to `digits` places, and their ratio against `limit`."""
    ratio = seconds / wc_seconds
    return (name,
            f"{lead}veldix {seconds * 1000:.{digits}f} ms, "
            f"wc -l {wc_seconds * 1000:.{digits}f} ms; time ratio {ratio:.2f}",
            f"<= {limit:.2f}", ratio <= limit)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--veldix", required=True)
    parser.add_argument("--show", required=True, help="veldix-show")
    parser.add_argument("--peak-rss", required=True, help="the peak_rss tool")
    parser.add_argument("--hostile-index", required=True, help="the hostile_index tool")
    parser.add_argument("--markdown", help="also write the table here, as Markdown")
    parser.add_argument("--wc", default="/usr/bin/wc")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--work", required=True, help="folder for indexes and transcripts")
    parser.add_argument("realistic")
    parser.add_argument("doubled")
    parser.add_argument("descending")
    parser.add_argument("ascending")
    parser.add_argument("gapped", help="the main list: tables with gaps, five-digit numbers")
    parser.add_argument("dense", help="short topics, the same kind of tables")
    parser.add_argument("small", help="a list of about 14 MB")
    parser.add_argument("odd", help="5000 tables numbered 1, 3, 5...")
    parser.add_argument("consecutive", help="the same list numbered 1, 2, 3...")
    parser.add_argument("real", help="a list of real text, about 14 MB")
    args = parser.parse_args()

    veldix = os.path.abspath(args.veldix)
    lists = [os.path.abspath(p) for p in
             (args.realistic, args.doubled, args.descending, args.ascending,
              args.gapped, args.dense, args.small, args.odd, args.consecutive, args.real)]
    (realistic, doubled, descending, ascending, gapped, dense, small, odd, consecutive,
     real) = lists
    # veldix writes its index to the current folder.
    os.chdir(args.work)
    out = os.path.join(args.work, "transcript")

    def compile_list(path, tag):
        return lambda: run_to_file([veldix, path], f"{out}.{tag}")

    for path in lists:
        warm(path)
    tags = ("realistic", "double", "desc", "asc", "gapped", "dense", "small", "odd", "consec",
            "real")
    load_before = os.getloadavg()
    # One untimed run of each, for the caches and to fail early.
    for tag, path in zip(tags, lists):
        compile_list(path, tag)()
    run_to_file([args.wc, "-l", realistic], f"{out}.wc")

    size = os.path.getsize(realistic)
    size2 = os.path.getsize(doubled)
    topics, tables = entries_of(f"{out}.realistic")
    topics2, tables2 = entries_of(f"{out}.double")

    v, w = alternate(compile_list(realistic, "realistic"),
                     lambda: run_to_file([args.wc, "-l", realistic], f"{out}.wc"),
                     args.runs)
    tv, tw = median_seconds(v), median_seconds(w)

    g1, g2 = alternate(compile_list(realistic, "realistic"), compile_list(doubled, "double"),
                       args.runs)
    t1, t2 = median_seconds(g1), median_seconds(g2)

    # The ordering lists are small: more runs for the same steadiness.
    od, oa = alternate(compile_list(descending, "desc"), compile_list(ascending, "asc"),
                       3 * args.runs)
    td, ta = median_seconds(od), median_seconds(oa)
    desc_tables = entries_of(f"{out}.desc")[1]

    def against_wc(path, tag, runs):
        v, w = alternate(compile_list(path, tag),
                         lambda: run_to_file([args.wc, "-l", path], f"{out}.wc"), runs)
        return median_seconds(v), median_seconds(w)

    tg, tgw = against_wc(gapped, "gapped", args.runs)
    tdn, tdnw = against_wc(dense, "dense", args.runs)
    tsm, tsmw = against_wc(small, "small", 3 * args.runs)
    trl, trlw = against_wc(real, "real", 3 * args.runs)
    # Both on one CPU: the children inherit this process's affinity.
    cpus = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(cpus)})
    try:
        tp, tpw = against_wc(gapped, "gapped", args.runs)
    finally:
        os.sched_setaffinity(0, cpus)
    wo, wc_ = alternate(compile_list(odd, "odd"), compile_list(consecutive, "consec"),
                        3 * args.runs)
    two, twc = median_seconds(wo), median_seconds(wc_)
    gapped_size = os.path.getsize(gapped)
    gapped_topics, gapped_tables = entries_of(f"{out}.gapped")
    gapped_warnings = warnings_of(f"{out}.gapped")
    odd_warnings = warnings_of(f"{out}.odd")

    rss_tool = os.path.abspath(args.peak_rss)
    rss1 = peak_rss(rss_tool, [veldix, realistic], f"{out}.realistic", 3)
    rss2 = peak_rss(rss_tool, [veldix, doubled], f"{out}.double", 3)
    budget1 = FIXED_BUDGET + BYTES_PER_ENTRY * (topics + tables)
    budget2 = FIXED_BUDGET + BYTES_PER_ENTRY * (topics2 + tables2)

    terminal = [run_on_terminal([veldix, realistic]) for _ in range(args.runs)]
    terminal.sort(key=lambda pair: pair[0].seconds)
    term_run, term_bytes = terminal[len(terminal) // 2]
    timed, forced = progress_rows(term_bytes)
    scan_rows = term_bytes.count(b"\rprocessing line")
    # Rows the frame clock drew in the busiest second: a run shorter than a
    # second has all of them in one. The rows drawn before other output (a
    # warning, the stage-done marker) are always drawn and not counted.
    rate = timed / max(term_run.seconds, 1.0)

    # The reader on the realistic list, through its index and through the
    # hostile ones: each ends at once, or with output within the list's size.
    compile_list(realistic, "realistic")()
    show = os.path.abspath(args.show)
    reversed_idx, repeated_idx, overlapping_idx, busiest, busy_topics = hostile_indexes(
        os.path.abspath(args.hostile_index), os.path.join(args.work, "INTERRUP.IDX"),
        args.work)
    lookup = [show, "-l", realistic, busiest]

    def look(index, status, tag):
        return lambda: run_expecting(lookup[:1] + ["-i", index] + lookup[1:], f"{out}.{tag}",
                                     status)

    r_good, r_rev = alternate(look("INTERRUP.IDX", 0, "good"), look(reversed_idx, 1, "rev"),
                              args.runs)
    r_rep, r_over = alternate(look(repeated_idx, 1, "rep"), look(overlapping_idx, 0, "over"),
                              args.runs)
    t_good, t_rev = median_seconds(r_good), median_seconds(r_rev)
    t_rep, t_over = median_seconds(r_rep), median_seconds(r_over)
    over_bytes = os.path.getsize(f"{out}.over")
    rss_over = peak_rss(rss_tool, lookup[:1] + ["-i", overlapping_idx] + lookup[1:],
                        f"{out}.over", 3)
    worst = max(t_rev, t_rep, t_over)

    mb = 1e6
    rows = [
        against_wc_row("main list",
                       f"{gapped_size / mb:.0f} MB, {gapped_warnings} warnings: ",
                       tg, tgw, 1, 0.6),
        against_wc_row("dense list", f"{os.path.getsize(dense) / mb:.0f} MB: ",
                       tdn, tdnw, 1, 1.3),
        against_wc_row("real text", f"{os.path.getsize(real) / mb:.0f} MB: ",
                       trl, trlw, 2, 1.5),
        against_wc_row("small list", f"{os.path.getsize(small) / mb:.0f} MB: ",
                       tsm, tsmw, 2, 2.0),
        against_wc_row("one CPU", "main list, both pinned: ", tp, tpw, 1, 2.0),
        ("warnings",
         f"{odd_warnings} warnings (tables 1, 3, 5..) {two * 1000:.2f} ms vs none "
         f"{twc * 1000:.2f} ms; time ratio {two / twc:.2f}",
         "<= 1.50", two / twc <= 1.5),
        ("throughput",
         f"veldix {size / mb / tv:7.0f} MB/s ({tv * 1000:.1f} ms), "
         f"wc -l {size / mb / tw:7.0f} MB/s ({tw * 1000:.1f} ms); "
         f"time ratio {tv / tw:.2f}",
         "<= 2.00", tv / tw <= 2.0),
        ("growth",
         f"{size2 / mb:.1f} MB ({size2 / size:.2f}x bytes) {t2 * 1000:.1f} ms "
         f"vs {size / mb:.1f} MB {t1 * 1000:.1f} ms; time ratio {t2 / t1:.2f}",
         "<= 2.20", t2 / t1 <= 2.2),
        ("ordering",
         f"{desc_tables} tables (the most a four-digit list numbers) descending "
         f"{td * 1000:.2f} ms vs ascending "
         f"{ta * 1000:.2f} ms; time ratio {td / ta:.2f}",
         "<= 1.50", td / ta <= 1.5),
        ("memory",
         f"peak RSS {rss1 / MIB:.1f} MiB realistic ({topics + tables} entries, "
         f"limit {budget1 / MIB:.1f}), {rss2 / MIB:.1f} MiB doubled "
         f"({topics2 + tables2} entries, limit {budget2 / MIB:.1f})",
         "16 MiB+48 B/entry", rss1 < budget1 and rss2 < budget2),
        ("terminal",
         f"{len(term_bytes)} bytes to a pty, {scan_rows} scan rows; rows drawn: "
         f"{timed} by the frame clock + {forced} last before other output, "
         f"in {term_run.seconds * 1000:.0f} ms: {rate:.0f} in a second",
         "<= 40/s", rate <= 40),
        ("reader",
         f"INT {busiest} ({busy_topics} topics) {t_good * 1000:.1f} ms; hostile indexes: "
         f"reversed {t_rev * 1000:.1f} ms, one topic 65535 times {t_rep * 1000:.1f} ms, "
         f"overlapping {t_over * 1000:.1f} ms ({over_bytes / mb:.1f} MB out, peak RSS "
         f"{rss_over / MIB:.1f} MiB)",
         "< 1 s, RSS < 16 MiB", worst < 1.0 and rss_over < FIXED_BUDGET),
    ]
    load_after = os.getloadavg()
    head = [f"veldix benchmarks: {args.runs} alternating runs a figure "
            f"({3 * args.runs} for the small lists), medians; lists from the page cache; "
            f"{len(os.sched_getaffinity(0))} CPUs; load average {load_before[0]:.1f} "
            f"before, {load_after[0]:.1f} after",
            f"realistic list: {size / mb:.1f} MB, {topics} topics, {tables} tables; "
            f"main list: {gapped_size / mb:.1f} MB, {gapped_topics} topics, {gapped_tables} "
            f"tables; MB = 10^6 bytes"]
    for line in head:
        print(line)
    print()
    width = max(len(r[1]) for r in rows)
    print(f"{'figure':<11} {'measured':<{width}}  {'target':<18} result")
    for name, measured, target, ok in rows:
        print(f"{name:<11} {measured:<{width}}  {target:<18} {verdict(ok)}")
    if args.markdown:
        with open(args.markdown, "w") as md:
            md.write("# Benchmarks\n\nWritten by `make bench` (bench/measure.py) from one run; "
                     "every time is set beside `wc -l` or another run of its own, "
                     "measured in the same run, alternating.\n\n")
            for line in head:
                md.write(line + "\n\n")
            md.write("| figure | measured | target | result |\n|---|---|---|---|\n")
            for name, measured, target, ok in rows:
                md.write(f"| {name} | {measured} | {target} | {verdict(ok)} |\n")
            md.write("\nThe figures:\n\n" + FIGURES)


if __name__ == "__main__":
    main()
