#!/usr/bin/env python3
"""Makes a list of real shape from a sample: its front matter once, then its
body repeated until the list reaches the size asked, tables renumbered
(with five digits) and their "#NNNN" references with them, the announced
counts made true.

Real lists repeat selectors: INT 21 alone has thousands of topics, many
sharing an AH. A list made this way repeats every selector of the sample in
every copy, so a reader that ranks every candidate of a selector for each
reference shows it at once.

usage: repeat_list.py SAMPLE OUTPUT [--bytes N]   (default 14 MB)
"""

import argparse
import re
import sys

TABLE = re.compile(rb"\(Table (\d{4,5})\)")
REFERENCE = re.compile(rb"#(\d{4,5})\b")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sample")
    parser.add_argument("output")
    parser.add_argument("--bytes", type=int, default=14 * 1000 * 1000)
    args = parser.parse_args()
    with open(args.sample, "rb") as sample:
        text = sample.read()
    text = text.rstrip(b"\x1a")
    first = text.find(b"\r\n--------") + 2
    if first < 2:
        sys.exit("repeat_list: the sample has no separator line")
    front, body = text[:first], text[first:]
    numbers = sorted({int(n) for n in TABLE.findall(body)})
    if not numbers:
        sys.exit("repeat_list: the sample has no table")
    topics_a_copy = len(re.findall(rb"^--------(?!!)", body, re.M))
    copies = max(1, (args.bytes - len(front)) // len(body))
    copies = min(copies, 65535 // max(1, topics_a_copy), 65535 // len(numbers))
    rank = {n: i for i, n in enumerate(numbers)}
    chunks = []
    for copy in range(copies):
        base = copy * len(numbers) + 1
        def renumber(match, form):
            n = int(match.group(1))
            if n not in rank:
                return match.group(0)
            return form % (base + rank[n])
        part = TABLE.sub(lambda m: renumber(m, b"(Table %05d)"), body)
        part = REFERENCE.sub(lambda m: renumber(m, b"#%05d"), part)
        chunks.append(part)
    front = re.sub(rb"\((\d+) entries\)", b"(%d entries)" % (topics_a_copy * copies), front)
    front = re.sub(rb"\((\d+) tables\)", b"(%d tables)" % (len(numbers) * copies), front)
    with open(args.output, "wb") as out:
        out.write(front)
        out.writelines(chunks)
    return 0


if __name__ == "__main__":
    sys.exit(main())
