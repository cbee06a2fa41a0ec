#!/usr/bin/env bash
# The three jobs against the fastest command-line peers on the same inputs:
# merging 100 x 20 pages and 1000 x 1 page (stamp and dates, then with a password)
# against qpdf and mutool, and splitting a 2000-page file into single pages and
# into 10-page files, and a 20 000-page file into 10-page files, against qpdf
# --split-pages. Median of 5 wall-clock runs and
# the median peak memory of each; ratio = ours / the faster peer (goal <= 1.0).
# The 2000-page split into single pages is also run over the outputs of an earlier
# run, which it replaces (each replaced file must be on the disk before it takes
# the old one's name): "vs fresh" is that time over the split into an empty folder
# (goal <= 1.2), and qpdf replaces its own outputs too.
#
#   bench/bench-jobs.sh BUILDDIR [ENGINE...]     (engines: pdfium pdfsharp; default both)
#   BENCH_ONLY=split bench/bench-jobs.sh ...     (the splits alone)
# Inputs are generated once into bench/out/data (git-ignored).
set -euo pipefail

build=$(cd "${1:?usage: bench-jobs.sh BUILDDIR [ENGINE...]}" && pwd)
shift
engines=("$@")
((${#engines[@]})) || engines=(pdfium pdfsharp)
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out"
data="$out/data"
work="$out/work-jobs"
measure="$here/measure.py"
runs=${BENCH_RUNS:-5}

driver="$build/bin/bench_jobs_driver"
[ -x "$driver" ] || driver=$(find "$build" -name bench_jobs_driver -type f -perm -u+x | head -n 1)
[ -x "$driver" ] || { echo "bench_jobs_driver is not built in $build" >&2; exit 2; }
tools=(qpdf /usr/bin/time python3)
[ "${BENCH_ONLY:-}" = split ] || tools+=(mutool)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "bench-jobs: $tool is missing (make bench installs it)" >&2; exit 2; }
done

if [ ! -f "$data/big2000.pdf" ] || [ ! -d "$data/merge100" ] || [ ! -d "$data/small1000" ]; then
    mkdir -p "$data"
    python3 "$(dirname "$0")/../../shared/benchdata/gen.py" "$data" --only merge,small,big >/dev/null
fi
# Ten copies of the 2000-page file in one, as qpdf writes it: a flat page tree
# whose root lists all 20 000 pages.
if [ ! -f "$data/big20000.pdf" ]; then
    qpdf --empty --pages "$data/big2000.pdf" "$data/big2000.pdf" "$data/big2000.pdf" "$data/big2000.pdf" \
        "$data/big2000.pdf" "$data/big2000.pdf" "$data/big2000.pdf" "$data/big2000.pdf" "$data/big2000.pdf" \
        "$data/big2000.pdf" -- "$data/big20000.pdf"
fi
mapfile -t merge100 < <(ls "$data"/merge100/*.pdf | sort)
mapfile -t small1000 < <(ls "$data"/small1000/*.pdf | sort)
big="$data/big2000.pdf"
pw=bench-password
mkdir -p "$work"

# measure NAME [--clean DIR] -- COMMAND... : sets REPLY to "<seconds> <kb>"
measure() {
    REPLY=$(python3 "$measure" --runs "$runs" "$@")
}

# report WORKLOAD ENGINE OURS QPDF [MUTOOL]
report() {
    local workload=$1 engine=$2 ours=$3 qpdf=$4 mutool=${5:-}
    awk -v w="$workload" -v e="$engine" -v o="$ours" -v q="$qpdf" -v m="$mutool" 'BEGIN {
        split(o, O, " "); split(q, Q, " ")
        peer = "qpdf"; pt = Q[1]
        if (m != "") { split(m, M, " "); if (M[1] < pt) { peer = "mutool"; pt = M[1] } }
        printf "%-34s %-8s ours %7.3f s %6.1f MB | %-6s %7.3f s | qpdf %6.1f MB | ratio %.2f | memory ratio %.2f\n",
               w, e, O[1], O[2] / 1024, peer, pt, Q[2] / 1024, O[1] / pt, O[2] / Q[2]
    }'
}

merge_case() {
    local label=$1 password=$2
    shift 2
    local files=("$@")
    local qpdf_enc=() mutool_enc=() ours_enc=()
    if [ -n "$password" ]; then
        qpdf_enc=(--encrypt "$password" "$password" 256 --)
        mutool_enc=(-O "encrypt=aes-256,user-password=$password,owner-password=$password")
        ours_enc=(--password "$password")
    fi
    measure -- qpdf --empty "${qpdf_enc[@]}" --pages "${files[@]}" -- "$work/qpdf.pdf"; local q=$REPLY
    measure -- mutool merge "${mutool_enc[@]}" -o "$work/mutool.pdf" "${files[@]}"; local m=$REPLY
    for engine in "${engines[@]}"; do
        measure -- "$driver" merge --engine "$engine" "${ours_enc[@]}" ${listed:+--list yes} "$work/ours.pdf" "${files[@]}"
        report "$label" "$engine" "$REPLY" "$q" "$m"
    done
}

split_case() {
    local label=$1 size=$2 source=${3:-$big}
    local qpdf_split=--split-pages
    [ "$size" = 1 ] || qpdf_split=--split-pages=$size
    measure --clean "$work/split-qpdf" -- qpdf "$qpdf_split" "$source" "$work/split-qpdf/out-%d.pdf"; local q=$REPLY
    for engine in "${engines[@]}"; do
        measure --clean "$work/split-ours" -- "$driver" split --engine "$engine" "$source" "$work/split-ours" "$size"
        report "$label" "$engine" "$REPLY" "$q"
    done
}

# The same split twice into one folder, the second timed: every output replaces one.
resplit_case() {
    local label=$1 size=$2 source=${3:-$big}
    rm -rf "$work/resplit-qpdf" && mkdir -p "$work/resplit-qpdf"
    qpdf --split-pages "$source" "$work/resplit-qpdf/out-%d.pdf"
    measure -- qpdf --split-pages "$source" "$work/resplit-qpdf/out-%d.pdf"; local q=$REPLY
    for engine in "${engines[@]}"; do
        measure --clean "$work/split-ours" -- "$driver" split --engine "$engine" "$source" "$work/split-ours" "$size"
        local fresh=$REPLY
        rm -rf "$work/resplit-ours" && mkdir -p "$work/resplit-ours"
        "$driver" split --engine "$engine" "$source" "$work/resplit-ours" "$size"
        measure -- "$driver" split --engine "$engine" "$source" "$work/resplit-ours" "$size"
        report "$label" "$engine" "$REPLY" "$q"
        awk -v w="$label" -v e="$engine" -v r="$REPLY" -v f="$fresh" 'BEGIN {
            split(r, R, " "); split(f, F, " ")
            printf "%-34s %-8s fresh split %7.3f s | vs fresh %.2f\n", w, e, F[1], R[1] / F[1]
        }'
    done
}

if [ "${BENCH_ONLY:-}" != split ]; then
    merge_case "merge 100x20 stamp+dates" "" "${merge100[@]}"
    merge_case "merge 100x20 password" "$pw" "${merge100[@]}"
    merge_case "merge 1000x1 stamp+dates" "" "${small1000[@]}"
    merge_case "merge 1000x1 password" "$pw" "${small1000[@]}"
    # Each file opened and counted first, as the file list does when files are added.
    [ -f "$data/big1000.pdf" ] || qpdf --empty --pages "$big" 1-1000 -- "$data/big1000.pdf"
    listed=yes merge_case "merge 1000 pages + 1, listed first" "" "$data/big1000.pdf" "${small1000[0]}"
    # One file listed three times: stored once, as qpdf stores it.
    for engine in "${engines[@]}"; do
        "$driver" merge --engine "$engine" "$work/twice.pdf" "${merge100[0]}" "${merge100[1]}" "${merge100[0]}" "${merge100[0]}"
        qpdf --empty --pages "${merge100[0]}" "${merge100[1]}" "${merge100[0]}" "${merge100[0]}" -- "$work/twice-qpdf.pdf"
        awk -v e="$engine" -v o="$(stat -c %s "$work/twice.pdf")" -v q="$(stat -c %s "$work/twice-qpdf.pdf")" 'BEGIN {
            printf "%-34s %-8s ours %8d bytes | qpdf %8d bytes | size ratio %.2f\n", "merge a b a a (one file thrice)", e, o, q, o / q }'
    done
fi
split_case "split 2000 into single pages" 1
resplit_case "re-split 2000 over earlier outputs" 1
split_case "split 2000 into 10-page files" 10
split_case "split 20000 into 10-page files" 10 "$data/big20000.pdf"
rm -rf "$work"
