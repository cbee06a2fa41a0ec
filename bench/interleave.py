#!/usr/bin/env python3
"""Times several commands in turn: one warm-up round, then N rounds in which each
command runs once, so that a change of the machine's load falls on all of them
alike. Prints one line per command: "<name> <median seconds> <median peak KB>"
(peak resident memory from /usr/bin/time -f %M).

usage: interleave.py [--runs N] [--clean PATH]... :: NAME COMMAND... [:: NAME COMMAND...]...
(the commands are apart by "::", as their own arguments may hold "--")
--clean removes PATH (a file or a folder, made again empty when it was one) before
every run, outside the timing."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def parse(argv):
    runs, clean = 5, []
    while argv and argv[0] != "::":
        opt = argv.pop(0)
        if opt == "--runs":
            runs = int(argv.pop(0))
        elif opt == "--clean":
            clean.append(argv.pop(0))
        else:
            sys.exit("unknown option " + opt)
    commands, current = [], None
    for arg in argv:
        if arg == "::":
            current = []
            commands.append(current)
        elif current is not None:
            current.append(arg)
    if not commands or any(len(c) < 2 for c in commands):
        sys.exit(__doc__)
    return runs, clean, commands


def tidy(paths):
    for path in paths:
        if os.path.isdir(path):
            shutil.rmtree(path)
            os.makedirs(path)
        elif os.path.lexists(path):
            os.remove(path)


def main(argv):
    runs, clean, commands = parse(argv)
    walls = {c[0]: [] for c in commands}
    peaks = {c[0]: [] for c in commands}
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        for round_ in range(runs + 1):  # round 0 warms the caches and is not counted
            for name, *command in commands:
                tidy(clean)
                start = time.perf_counter()
                done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + command,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                wall = time.perf_counter() - start
                if done.returncode != 0:
                    sys.exit("failed: %s\n%s" % (" ".join(command[:4]), done.stderr.decode(errors="replace")[-2000:]))
                rss.seek(0)
                if round_:
                    walls[name].append(wall)
                    peaks[name].append(int(rss.read().split()[-1]))
    tidy(clean)
    for name, *_ in commands:
        print("%s %.4f %d" % (name, statistics.median(walls[name]), statistics.median(peaks[name])))


if __name__ == "__main__":
    main(sys.argv[1:])
