#!/usr/bin/env bash
# Output sizes against qpdf's on the same page selections (goal: ratio <= 1.05).
# Our outputs carry what qpdf's drop (stamp, dates, page labels, layers,
# attachments), so a ratio just over 1.00 is expected on tiny files; a ratio far
# over it means fonts or pictures are stored more than once.
#
#   bench/bench-sizes.sh BUILDDIR
# Inputs come from the shared generator, made once into BUILDDIR/bench-cache.
set -euo pipefail

build=$(cd "${1:?usage: bench-sizes.sh BUILDDIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/benchdata"
cache="$build/bench-cache"
ours="$build/bin/folioweave"
[ -x "$ours" ] || { echo "bench-sizes: $ours is not built" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "bench-sizes: qpdf is missing" >&2; exit 2; }

mkdir -p "$cache"
if [ ! -f "$cache/heavy200b.pdf" ] || [ ! -f "$cache/big2000.pdf" ] || [ ! -d "$cache/merge100" ]; then
    python3 "$gen/gen.py" "$cache" --only heavy,big,merge,small >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
unset DISPLAY WAYLAND_DISPLAY
mapfile -t merge100 < <(ls "$cache"/merge100/*.pdf | sort | head -n 20)

bytes() { du -cb "$@" | tail -n 1 | cut -f 1; }
size_row() {  # WORKLOAD OUR-BYTES QPDF-BYTES
    awk -v w="$1" -v o="$2" -v p="$3" \
        'BEGIN { printf "size %-48s ours %10d  qpdf %10d  ratio %.3f\n", w, o, p, o / p }'
}

heavy="$cache/heavy200.pdf"
"$ours" merge "$heavy" "$cache/heavy200b.pdf" -o "$work/m1.pdf"
qpdf --empty --pages "$heavy" "$cache/heavy200b.pdf" -- "$work/q1.pdf"
size_row "merge two image-heavy files" "$(bytes "$work/m1.pdf")" "$(bytes "$work/q1.pdf")"

"$ours" merge "$heavy" "$heavy" -o "$work/m2.pdf"
qpdf --empty --pages "$heavy" "$heavy" -- "$work/q2.pdf"
size_row "merge one image-heavy file listed twice" "$(bytes "$work/m2.pdf")" "$(bytes "$work/q2.pdf")"

"$ours" merge "${merge100[@]}" -o "$work/m3.pdf"
qpdf --empty --pages "${merge100[@]}" -- "$work/q3.pdf"
size_row "merge 20 files of 20 pages" "$(bytes "$work/m3.pdf")" "$(bytes "$work/q3.pdf")"

mkdir -p "$work/s10" "$work/q10"
"$ours" split --pages-per-file 10 --into "$work/s10" --name part "$cache/big2000.pdf"
qpdf --split-pages=10 "$cache/big2000.pdf" "$work/q10/part-%d.pdf"
size_row "split 2000 pages into files of 10 (all files)" "$(bytes "$work"/s10/*.pdf)" "$(bytes "$work"/q10/*.pdf)"

mkdir -p "$work/sr"
"$ours" split --ranges "1-4,6;5,6;12" --into "$work/sr" --name part "$cache/big2000.pdf"
qpdf --empty --pages "$cache/big2000.pdf" 1-4,6 -- "$work/qr1.pdf"
qpdf --empty --pages "$cache/big2000.pdf" 5,6 -- "$work/qr2.pdf"
qpdf --empty --pages "$cache/big2000.pdf" 12 -- "$work/qr3.pdf"
size_row "split by ranges 1-4,6;5,6;12 (all files)" "$(bytes "$work"/sr/*.pdf)" \
    "$(bytes "$work/qr1.pdf" "$work/qr2.pdf" "$work/qr3.pdf")"
