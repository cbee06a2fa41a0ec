#!/bin/sh
# The preview window's first thumbnails of a 2000-page file (the pages a window
# shows before any scrolling), from asking to drawn, starting the drawing program
# included. Goal: within 1 s. Peak memory of the window side and of the program.
#   bench/bench-preview.sh BUILDDIR
set -eu
build=${1:?usage: bench-preview.sh BUILDDIR}
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data"
driver="$build/bin/bench_preview_first_thumbnails"
[ -x "$driver" ] || { echo "bench_preview_first_thumbnails not built in $build" >&2; exit 2; }
# The drawing program is started from beside the driver, as from beside the window program.
[ -x "$build/bin/folioweave-page-renderer" ] || { echo "folioweave-page-renderer not built in $build" >&2; exit 2; }
mkdir -p "$data"
[ -f "$data/big2000.pdf" ] || python3 "$here/../../shared/benchdata/gen.py" "$data" --only big
"$driver" "$data/big2000.pdf" 24 5
