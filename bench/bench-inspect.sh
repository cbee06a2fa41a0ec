#!/bin/sh
# Adding a file to a list inspects it once (getPageCount). This times that
# inspection on a 2000-page document and on a large (~500 MB) one, median of 5,
# with the bytes each inspection read. The "qpdf-lib" rows are the floor: qpdf
# alone opening the file and walking its page tree, as the inspection must. The
# qpdf command line (--show-npages trusts the root /Count instead of walking the
# tree) is timed last for scale. Goal: well under a second per file.
#
#   bench/bench-inspect.sh BUILDDIR [LARGE_MB]
# Inputs are made once into BUILDDIR/bench-data and reused.
set -eu

build=${1:?usage: bench-inspect.sh BUILDDIR [LARGE_MB]}
large_mb=${2:-500}
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data"
driver="$build/bench/bench_inspect_pagecount"
[ -x "$driver" ] || driver=$(find "$build" -name bench_inspect_pagecount -type f -perm -u+x | head -n 1)
[ -x "$driver" ] || { echo "bench_inspect_pagecount not built in $build" >&2; exit 2; }

mkdir -p "$data"
[ -f "$data/big2000.pdf" ] || python3 "$here/../../shared/benchdata/gen.py" "$data" --only big
large="$data/large-${large_mb}mb.pdf"
[ -f "$large" ] || "$driver" --make-large "$large" "$large_mb"

"$driver" "$data/big2000.pdf" "$large"

if command -v qpdf >/dev/null; then
    echo "qpdf --show-npages, median of 5:"
    for f in "$data/big2000.pdf" "$large"; do
        for i in 1 2 3 4 5; do
            s=$(date +%s%N); qpdf --show-npages "$f" >/dev/null; e=$(date +%s%N)
            echo $(( (e - s) / 1000 ))
        done | sort -n | sed -n 3p | awk -v f="$(basename "$f")" '{ printf "%-28s %12.2f ms\n", f, $1 / 1000 }'
    done
fi
