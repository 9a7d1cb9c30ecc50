#!/usr/bin/env python3
"""Times writing the static site of two lists against wc -l on each, and
shows that the writer's memory does not grow with the list's text.

The writer is called as WRITER -l LIST -i INDEX --html DIR (veldix-show).
The generated list is about 13 MB: 16,000 topics of 8-24 lines, a table
every two topics. The list of real shape is the sample's text repeated to
14 MB (bench/repeat_list.py): every selector in every copy, so that a
writer that ranks every candidate of a reference shows it. Runs alternate
with wc -l (AB, BA, ...); each figure is the median. Memory is the peak
resident size, through peak_rss: on the generated list and on one with the
same topics and tables and twice the text; on the real-shaped list at half
its size and whole. The front page of the 16,000-topic list is weighed.

usage: site_bench.py --veldix V --writer W --gen G --peak-rss P --work DIR
                     --sample LIST [--runs N] [--topics N]
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

MB = 1000 * 1000
MIB = 1024 * 1024
TARGET_RATIO = 20
FRONT_PAGE_LIMIT = 2 * MB


def make_list(gen, veldix, folder, topics, length):
    """A generated list and the index veldix writes of it, in `folder`."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "INTERRUP.LST")
    subprocess.run([gen, "--seed", "14", "--topics", str(topics), "--lines", "8-24",
                    "--table-every", "2", "--length", str(length), path],
                   check=True, stdout=subprocess.DEVNULL)
    compiled = subprocess.run([veldix], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    index = os.path.join(folder, "INTERRUP.IDX")
    if compiled.returncode != 0 or not os.path.exists(index):
        sys.exit("site_bench: veldix could not index " + path)
    return path, index


def index_list(veldix, path):
    folder = os.path.dirname(path)
    compiled = subprocess.run([veldix], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    index = os.path.join(folder, "INTERRUP.IDX")
    if compiled.returncode != 0 or not os.path.exists(index):
        sys.exit("site_bench: veldix could not index " + path)
    return index


def real_list(sample, veldix, folder, size):
    """The sample repeated to `size` bytes, and its index, in `folder`."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "INTERRUP.LST")
    repeat = os.path.join(os.path.dirname(os.path.abspath(__file__)), "repeat_list.py")
    subprocess.run([sys.executable, repeat, sample, path, "--bytes", str(size)], check=True)
    return path, index_list(veldix, path)


def time_site(writer, wc, work, name, path, index, runs):
    """Median seconds of the site of `path` and of wc -l on it, and the site."""
    site = os.path.join(work, name + "-site")
    out = os.path.join(work, name + ".out")

    def write_site():
        if os.path.exists(site):
            shutil.rmtree(site)
        return measure.run_to_file([writer, "-l", path, "-i", index, "--html", site], out)

    def count_lines():
        return measure.run_to_file([wc, "-l", path], os.path.join(work, "wc.out"))

    measure.warm(path)
    write_site()  # once unmeasured, so both start from the page cache
    sites, counts = measure.alternate(write_site, count_lines, runs)
    return measure.median_seconds(sites), measure.median_seconds(counts), site


def measure_site(args):
    work = os.path.abspath(args.work)
    veldix = os.path.abspath(args.veldix)
    writer = os.path.abspath(args.writer)
    gen = os.path.abspath(args.gen)
    rss_tool = os.path.abspath(args.peak_rss)
    wc = shutil.which(args.wc) or args.wc
    plain, plain_index = make_list(gen, veldix, os.path.join(work, "plain"), args.topics, 100)
    double, double_index = make_list(gen, veldix, os.path.join(work, "double"), args.topics, 200)
    size = os.path.getsize(plain)
    size2 = os.path.getsize(double)
    measure.warm(plain)
    measure.warm(double)

    seconds, wc_seconds, site = time_site(writer, wc, work, "plain", plain, plain_index,
                                          args.runs)
    ratio = seconds / wc_seconds
    site_bytes = sum(os.path.getsize(os.path.join(site, name)) for name in os.listdir(site))
    front = os.path.getsize(os.path.join(site, "index.html"))

    sample = os.path.abspath(args.sample)
    real, real_index = real_list(sample, veldix, os.path.join(work, "real"), 14 * MB)
    half, half_index = real_list(sample, veldix, os.path.join(work, "half"), 7 * MB)
    real_size = os.path.getsize(real)
    real_seconds, real_wc, real_site = time_site(writer, wc, work, "real", real, real_index,
                                                 args.runs)
    real_ratio = real_seconds / real_wc
    real_bytes = sum(os.path.getsize(os.path.join(real_site, name))
                     for name in os.listdir(real_site))

    def peak(list_path, index_path):
        target = os.path.join(work, "site-rss")
        if os.path.exists(target):
            shutil.rmtree(target)
        return measure.peak_rss(rss_tool, [writer, "-l", list_path, "-i", index_path,
                                           "--html", target], os.path.join(work, "rss"), 3)

    rss1 = peak(plain, plain_index)
    rss2 = peak(double, double_index)
    # Flat: twice the text may cost buffers, not a share of the text.
    grown = rss2 - rss1
    flat = grown < (size2 - size) / 20
    # The real-shaped lists double their topics with their text: the
    # records are held, the text is not, so memory grows by less than it.
    rss_half = peak(half, half_index)
    rss_real = peak(real, real_index)
    half_size = os.path.getsize(half)
    real_flat = rss_real - rss_half < (real_size - half_size)

    rows = [
        ("site", f"{size / MB:.1f} MB list, {args.topics} topics, {site_bytes / MB:.1f} MB "
                 f"site in {seconds * 1000:.0f} ms; wc -l {wc_seconds * 1000:.1f} ms; "
                 f"time ratio {ratio:.1f}", f"<= {TARGET_RATIO}", ratio <= TARGET_RATIO),
        ("site mem", f"{rss1 / MIB:.1f} MiB on {size / MB:.0f} MB, {rss2 / MIB:.1f} MiB on "
                     f"{size2 / MB:.0f} MB (same topics)", "flat in the text", flat),
        ("front page", f"index.html {front / MB:.2f} MB at {args.topics} topics",
         f"<= {FRONT_PAGE_LIMIT / MB:.0f} MB", front <= FRONT_PAGE_LIMIT),
        ("site real", f"{real_size / MB:.1f} MB list of real shape, {real_bytes / MB:.1f} MB "
                      f"site in {real_seconds * 1000:.0f} ms; wc -l {real_wc * 1000:.1f} ms; "
                      f"time ratio {real_ratio:.1f}", f"<= {TARGET_RATIO}",
         real_ratio <= TARGET_RATIO),
        ("real mem", f"{rss_half / MIB:.1f} MiB on {half_size / MB:.0f} MB, "
                     f"{rss_real / MIB:.1f} MiB on {real_size / MB:.0f} MB (topics double)",
         "less than the text", real_flat),
    ]
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--veldix", required=True)
    parser.add_argument("--writer", required=True, help="veldix-show")
    parser.add_argument("--gen", required=True, help="bench/gen_list")
    parser.add_argument("--peak-rss", required=True)
    parser.add_argument("--work", required=True, help="a scratch folder")
    parser.add_argument("--wc", default="wc")
    parser.add_argument("--sample", required=True,
                        help="the list the real-shaped one repeats (examples/INTERRUP.LST)")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--topics", type=int, default=16000)
    args = parser.parse_args()
    rows = measure_site(args)
    width = max(len(r[1]) for r in rows)
    print(f"{'figure':<11} {'measured':<{width}}  {'target':<18} result")
    for name, measured, target, ok in rows:
        print(f"{name:<11} {measured:<{width}}  {target:<18} {measure.verdict(ok)}")
    return 0 if all(r[3] for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
