#!/usr/bin/env bash
# The summary table of `make bench`: the program's command line forms against the
# fastest peer tools on the same inputs, each pair timed in turn (interleave.py:
# one warm-up round, then the median of the rounds), peak memory from
# /usr/bin/time -f %M. ratio = ours / peer (goal <= 1.00; against cat, the bare
# cost of reading and writing the same bytes, <= 3.00).
#
#   bench/bench-rows.sh BUILDDIR [--quick]     (BENCH_QUICK=1 is --quick; BENCH_RUNS=N sets the rounds)
# --quick takes 2 rounds instead of 5: the whole table in a few minutes. Inputs are
# generated once into BUILDDIR/bench-cache and reused; outputs go to the page
# cache of a fresh file each run (the replace-and-flush path is not timed here).
set -euo pipefail

build=$(cd "${1:?usage: bench-rows.sh BUILDDIR [--quick]}" && pwd)
quick=${BENCH_QUICK:-}
[ "${2:-}" = --quick ] && quick=1
runs=${BENCH_RUNS:-$([ -n "$quick" ] && echo 2 || echo 5)}
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/benchdata"
cache="$build/bench-cache"
work="$cache/work"
table="$cache/rows.txt"
ours="$build/bin/folioweave"
maker="$build/bin/bench_inspect_pagecount"

for tool in "$ours" "$maker"; do
    [ -x "$tool" ] || { echo "bench-rows: $tool is not built" >&2; exit 2; }
done
for tool in qpdf mutool python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench-rows: $tool is missing (make bench installs it)" >&2; exit 2; }
done

mkdir -p "$cache"
if [ ! -f "$cache/heavy200b.pdf" ] || [ ! -f "$cache/big2000.pdf" ] || [ ! -d "$cache/merge100" ] || [ ! -d "$cache/small1000" ]; then
    python3 "$gen/gen.py" "$cache" --only heavy,big,merge,small >/dev/null
fi
[ -f "$cache/wm.png" ] && [ -f "$cache/wm.pdf" ] || python3 "$gen/mkwm.py" "$cache" >/dev/null
large="$cache/large-500mb-940p.pdf"
[ -f "$large" ] || "$maker" --make-large "$large" 500 940 >/dev/null
[ -f "$cache/big1000.pdf" ] || qpdf --empty --pages "$cache/big2000.pdf" 1-1000 -- "$cache/big1000.pdf"
[ -f "$cache/one-page.pdf" ] || qpdf --empty --pages "$here/../data/testFile.pdf" 1 -- "$cache/one-page.pdf"
cp -f "$here/../data/testFile.pdf" "$cache/a.pdf"
cp -f "$here/../data/testFile.pdf" "$cache/b.pdf"
mapfile -t merge100 < <(ls "$cache"/merge100/*.pdf | sort)
mapfile -t small1000 < <(ls "$cache"/small1000/*.pdf | sort)

rm -rf "$work"
mkdir -p "$work/ours" "$work/peer"
# No stored settings of this user: no password, no watermark but the one asked for.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
unset DISPLAY WAYLAND_DISPLAY
: >"$table"

# row WORKLOAD PEER -- OUR COMMAND... :: PEER COMMAND...
# Both write under $work/ours and $work/peer, emptied before every run.
row() {
    local workload=$1 peer=$2
    shift 3
    local ourcmd=() peercmd=()
    while [ "$1" != "::" ]; do ourcmd+=("$1"); shift; done
    shift
    peercmd=("$@")
    local result
    result=$(python3 "$here/interleave.py" --runs "$runs" --clean "$work/ours" --clean "$work/peer" \
        :: ours "${ourcmd[@]}" :: peer "${peercmd[@]}")
    awk -v w="$workload" -v p="$peer" '
        $1 == "ours" { ot = $2; om = $3 } $1 == "peer" { pt = $2; pm = $3 }
        END { printf "| %-44s | %-18s | %8.3f s | %8.3f s | %6.2f | %7.1f MB | %7.1f MB | %6.2f |\n",
                     w, p, ot, pt, ot / pt, om / 1024, pm / 1024, om / pm }' <<<"$result" | tee -a "$table"
}

heavy=("$cache/heavy200.pdf" "$cache/heavy200b.pdf")
row "merge two 36 MB image-heavy files" "mutool merge" -- \
    "$ours" merge "${heavy[@]}" -o "$work/ours/out.pdf" :: mutool merge -o "$work/peer/out.pdf" "${heavy[@]}"
row "merge two 36 MB image-heavy files" "cat" -- \
    "$ours" merge "${heavy[@]}" -o "$work/ours/out.pdf" :: sh -c 'cat "$1" "$2" >"$3"' cat "${heavy[@]}" "$work/peer/out.pdf"
row "merge a 500 MB file + 1 page" "mutool merge" -- \
    "$ours" merge "$large" "$cache/one-page.pdf" -o "$work/ours/out.pdf" \
    :: mutool merge -o "$work/peer/out.pdf" "$large" "$cache/one-page.pdf"
row "split a 500 MB file (940 pages) into pages" "qpdf --split-pages" -- \
    "$ours" split --into "$work/ours" "$large" :: qpdf --split-pages "$large" "$work/peer/out-%d.pdf"
row "split 2000 pages into single pages" "qpdf --split-pages" -- \
    "$ours" split --into "$work/ours" "$cache/big2000.pdf" :: qpdf --split-pages "$cache/big2000.pdf" "$work/peer/out-%d.pdf"
row "watermark on 200 image pages" "qpdf --overlay" -- \
    "$ours" split --pages-per-file 200 --watermark "$cache/wm.png" --at 0,0 --into "$work/ours" "$cache/heavy200.pdf" \
    :: qpdf "$cache/heavy200.pdf" --overlay "$cache/wm.pdf" --repeat=1 -- "$work/peer/out.pdf"
row "merge 1000 one-page files" "mutool merge" -- \
    "$ours" merge "${small1000[@]}" -o "$work/ours/out.pdf" :: mutool merge -o "$work/peer/out.pdf" "${small1000[@]}"
row "merge 100 x 20 pages" "mutool merge" -- \
    "$ours" merge "${merge100[@]}" -o "$work/ours/out.pdf" :: mutool merge -o "$work/peer/out.pdf" "${merge100[@]}"
row "merge one 1000-page file + 1 page" "mutool merge" -- \
    "$ours" merge "$cache/big1000.pdf" "$cache/one-page.pdf" -o "$work/ours/out.pdf" \
    :: mutool merge -o "$work/peer/out.pdf" "$cache/big1000.pdf" "$cache/one-page.pdf"
row "quiet two-file merge (-qm)" "mutool merge" -- \
    "$ours" -qm "$cache/a.pdf" "$cache/b.pdf" -o "$work/ours/out.pdf" :: mutool merge -o "$work/peer/out.pdf" "$cache/a.pdf" "$cache/b.pdf"
row "--version (memory at start)" "mutool -v" -- "$ours" --version :: mutool -v

# The outputs of the last round are sound.
"$ours" merge "${heavy[@]}" -o "$work/ours/check.pdf"
qpdf --check "$work/ours/check.pdf" >/dev/null || { echo "bench-rows: the merged output fails qpdf --check" >&2; exit 1; }
rm -rf "$work"

echo
echo "== summary: ours / peer, median of $runs rounds in turn; $(uptime | sed 's/.*load/load/')"
printf '| %-44s | %-18s | %10s | %10s | %6s | %10s | %10s | %6s |\n' workload peer "ours" "peer" ratio "ours peak" "peer peak" "memory"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..20})" "------------" "------------" "--------" "------------" "------------" "--------"
cat "$table"
