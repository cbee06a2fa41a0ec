#!/usr/bin/env python3
"""Times one command: median wall-clock seconds of N runs and the median peak
resident memory (KB, from /usr/bin/time -f %M). Prints "<seconds> <kb>".

usage: measure.py [--runs N] [--clean DIR] -- COMMAND...
--clean empties DIR before every run (outside the timing)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main(argv):
    runs, clean = 5, None
    while argv and argv[0] != "--":
        opt = argv.pop(0)
        if opt == "--runs":
            runs = int(argv.pop(0))
        elif opt == "--clean":
            clean = argv.pop(0)
        else:
            sys.exit("unknown option " + opt)
    command = argv[1:]
    walls, peaks = [], []
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        for _ in range(runs):
            if clean:
                shutil.rmtree(clean, ignore_errors=True)
                os.makedirs(clean)
            start = time.perf_counter()
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + command,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            walls.append(time.perf_counter() - start)
            if done.returncode != 0:
                sys.exit("failed: %s\n%s" % (" ".join(command[:4]), done.stderr.decode(errors="replace")[-2000:]))
            rss.seek(0)
            peaks.append(int(rss.read().split()[-1]))
    print("%.4f %d" % (statistics.median(walls), statistics.median(peaks)))


if __name__ == "__main__":
    main(sys.argv[1:])
