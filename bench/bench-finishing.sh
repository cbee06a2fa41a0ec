#!/usr/bin/env bash
# The finishing of an output with a watermark: the picture drawn on all 200 pages
# of heavy200.pdf (every page a full-page JPEG, ~36 MB), with the stamp and dates,
# written back in place through protectOutputFile, against the qpdf command line
# laying a one-page watermark file over every page:
#   qpdf heavy200.pdf --overlay wm.pdf --repeat=1 -- out.pdf
# Median of 5 wall-clock runs each (BENCH_RUNS to change), runs interleaved, after
# one warm-up run each; the median peak memory too. ratio = ours / qpdf (goal <= 1.0).
#
#   bench/bench-finishing.sh BUILDDIR
# Inputs are generated once into bench/out/data (git-ignored); generating them
# needs ghostscript (heavy200.pdf) and ImageMagick (wm.png).
set -euo pipefail

build=$(cd "${1:?usage: bench-finishing.sh BUILDDIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out"
data="$out/data"
work="$out/work-finishing"
runs=${BENCH_RUNS:-5}

driver="$build/bin/bench_finishing_watermark"
[ -x "$driver" ] || driver=$(find "$build" -name bench_finishing_watermark -type f -perm -u+x | head -n 1)
[ -x "$driver" ] || { echo "bench_finishing_watermark is not built in $build" >&2; exit 2; }
for tool in qpdf python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench-finishing: $tool is missing" >&2; exit 2; }
done

mkdir -p "$data" "$work"
if [ ! -f "$data/heavy200.pdf" ]; then
    command -v gs >/dev/null || { echo "bench-finishing: ghostscript (gs) is needed to make heavy200.pdf" >&2; exit 2; }
    python3 "$(dirname "$0")/../../shared/benchdata/gen.py" "$data" --only heavy >/dev/null
fi
if [ ! -f "$data/wm.png" ] || [ ! -f "$data/wm.pdf" ]; then
    python3 "$(dirname "$0")/../../shared/benchdata/mkwm.py" "$data" >/dev/null
fi

python3 - "$runs" "$driver" "$data/heavy200.pdf" "$data/wm.png" "$data/wm.pdf" "$work" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

runs, driver, heavy, png, wm_pdf, work = int(sys.argv[1]), *sys.argv[2:]
ours_out = os.path.join(work, "ours.pdf")
qpdf_out = os.path.join(work, "qpdf.pdf")


def prepare_ours():
    shutil.copyfile(heavy, ours_out)  # finished in place: a fresh copy for every run, outside the timing


def prepare_qpdf():
    if os.path.exists(qpdf_out):
        os.remove(qpdf_out)


cases = {
    "ours": (prepare_ours, [driver, ours_out, png, "0", "0"]),
    "qpdf": (prepare_qpdf, ["qpdf", heavy, "--overlay", wm_pdf, "--repeat=1", "--", qpdf_out]),
}
walls = {name: [] for name in cases}
peaks = {name: [] for name in cases}
with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
    for attempt in range(runs + 1):  # the first round warms the caches and is not counted
        for name, (prepare, command) in cases.items():
            prepare()
            start = time.perf_counter()
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + command,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            wall = time.perf_counter() - start
            if done.returncode != 0:
                sys.exit("bench-finishing: %s failed\n%s" % (name, done.stderr.decode(errors="replace")[-2000:]))
            rss.seek(0)
            if attempt:
                walls[name].append(wall)
                peaks[name].append(int(rss.read().split()[-1]))

check = subprocess.run(["qpdf", "--check", ours_out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
pages = subprocess.run(["qpdf", "--show-npages", ours_out], stdout=subprocess.PIPE).stdout.decode().strip()
ours_t, qpdf_t = statistics.median(walls["ours"]), statistics.median(walls["qpdf"])
ours_m, qpdf_m = statistics.median(peaks["ours"]), statistics.median(peaks["qpdf"])
print("our output: %s pages, qpdf --check exit %d, %.1f MB (qpdf's %.1f MB)"
      % (pages, check.returncode, os.path.getsize(ours_out) / 1e6, os.path.getsize(qpdf_out) / 1e6))
print("%-34s ours %7.3f s %6.1f MB | qpdf %7.3f s %6.1f MB | ratio %.2f | memory ratio %.2f"
      % ("watermark heavy200 (200 pages)", ours_t, ours_m / 1024, qpdf_t, qpdf_m / 1024,
         ours_t / qpdf_t, ours_m / qpdf_m))
PY
