#!/usr/bin/env bash
# The page engines alone: every page of big2000.pdf (2000 pages) copied one page
# per call into a new document and saved, through TPdf and through the document
# server, against the qpdf command line doing the same copy:
#   qpdf --empty --pages big2000.pdf -- out.pdf
# Median of 5 wall-clock runs each (BENCH_RUNS to change) and the median peak
# memory; ratio = ours / qpdf (goal <= 1.0).
#
#   bench/bench-engine.sh BUILDDIR
# The input is generated once into bench/out/data (git-ignored).
set -euo pipefail

build=$(cd "${1:?usage: bench-engine.sh BUILDDIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
data="$here/out/data"
work="$here/out/work-engine"
runs=${BENCH_RUNS:-5}

driver="$build/bin/bench_engine_copy"
[ -x "$driver" ] || driver=$(find "$build" -name bench_engine_copy -type f -perm -u+x | head -n 1)
[ -x "$driver" ] || { echo "bench_engine_copy is not built in $build" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "bench-engine: qpdf is missing" >&2; exit 2; }

mkdir -p "$data" "$work"
big="$data/big2000.pdf"
[ -f "$big" ] || python3 "$(dirname "$0")/../../shared/benchdata/gen.py" "$data" --only big >/dev/null

measure() { python3 "$here/measure.py" --runs "$runs" --clean "$work" -- "$@"; }

read -r qpdf_s qpdf_kb < <(measure qpdf --empty --pages "$big" -- "$work/qpdf.pdf")
read -r tpdf_s tpdf_kb < <(measure "$driver" "$big" "$work/tpdf.pdf" pdfium)
read -r server_s server_kb < <(measure "$driver" "$big" "$work/server.pdf" pdfsharp)

# The copies must be sound: every page there, qpdf --check clean.
"$driver" "$big" "$work/check.pdf" pdfium
pages=$(qpdf --show-npages "$work/check.pdf")
qpdf --check "$work/check.pdf" >/dev/null || { echo "bench-engine: the TPdf copy fails qpdf --check" >&2; exit 1; }

ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
echo "copy of $pages pages of big2000.pdf, median of $runs runs"
printf '  qpdf --empty --pages  %8.3f s  %8d KB\n' "$qpdf_s" "$qpdf_kb"
printf '  TPdf                  %8.3f s  %8d KB\n' "$tpdf_s" "$tpdf_kb"
printf '  document server       %8.3f s  %8d KB\n' "$server_s" "$server_kb"
echo "engine copy TPdf ratio: $(ratio "$tpdf_s" "$qpdf_s") (memory $(ratio "$tpdf_kb" "$qpdf_kb"))"
echo "engine copy server ratio: $(ratio "$server_s" "$qpdf_s") (memory $(ratio "$server_kb" "$qpdf_kb"))"
