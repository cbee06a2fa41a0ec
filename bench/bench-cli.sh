#!/usr/bin/env bash
# A quiet merge of two small files from the command line, process start included:
#   folioweave -qm a.pdf b.pdf -o out.pdf
# with no display. Median of 20 runs; the goal is well under a second (no widget,
# font or platform plugin is loaded by the quiet forms). Also the same merge with
# the qpdf command line, for scale; and the split subcommand on 20 000 pages
# against qpdf --split-pages=10.
#   bench/bench-cli.sh BUILDDIR
set -euo pipefail
build=$(cd "${1:?usage: bench-cli.sh BUILDDIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work="$here/out/work-cli"
mkdir -p "$work"
cp "$here/../data/testFile.pdf" "$work/a.pdf"
cp "$here/../data/testFile.pdf" "$work/b.pdf"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
read -r ours ours_kb < <(env -u DISPLAY -u WAYLAND_DISPLAY python3 "$here/measure.py" --runs 20 -- \
    "$build/bin/folioweave" -qm "$work/a.pdf" "$work/b.pdf" -o "$work/out.pdf")
read -r peer peer_kb < <(python3 "$here/measure.py" --runs 20 -- \
    qpdf --empty --pages "$work/a.pdf" "$work/b.pdf" -- "$work/out-qpdf.pdf")
printf 'quiet merge of two small files: %.3f s (%d KB peak); qpdf %.3f s (%d KB)\n' "$ours" "$ours_kb" "$peer" "$peer_kb"
awk -v t="$ours" 'BEGIN { if (t < 1.0) print "quiet merge under one second: yes"; else { print "quiet merge under one second: NO"; exit 1 } }'

# The whole command line (list inspection and the window program's libraries
# included) on the merge inputs of bench-jobs.sh, against the faster of qpdf and mutool.
data="$here/out/data"
if [ -d "$data/merge100" ] && [ -d "$data/small1000" ] && command -v mutool >/dev/null; then
    for set in merge100 small1000; do
        mapfile -t files < <(ls "$data/$set"/*.pdf | sort)
        read -r ours ours_kb < <(env -u DISPLAY -u WAYLAND_DISPLAY python3 "$here/measure.py" --runs 5 -- \
            "$build/bin/folioweave" -qm "${files[@]}" -o "$work/cli.pdf")
        read -r q q_kb < <(python3 "$here/measure.py" --runs 5 -- qpdf --empty --pages "${files[@]}" -- "$work/cli-qpdf.pdf")
        read -r m m_kb < <(python3 "$here/measure.py" --runs 5 -- mutool merge -o "$work/cli-mutool.pdf" "${files[@]}")
        awk -v s="$set" -v o="$ours" -v ok="$ours_kb" -v q="$q" -v qk="$q_kb" -v m="$m" 'BEGIN {
            peer = q < m ? q : m
            printf "command line -qm %-10s ours %6.3f s %6.1f MB | fastest peer %6.3f s | qpdf %6.1f MB | ratio %.2f | memory ratio %.2f\n",
                   s, o, ok / 1024, peer, qk / 1024, o / peer, ok / qk }'
    done
fi
# The split subcommand on 20 000 pages into 10-page files, process start included,
# against qpdf's own split: the subcommand must cost no more than the job it runs.
if [ ! -f "$data/big20000.pdf" ]; then
    mkdir -p "$data"
    [ -f "$data/big2000.pdf" ] || python3 "$here/../../shared/benchdata/gen.py" "$data" --only big >/dev/null
    qpdf --empty --pages $(for _ in 1 2 3 4 5 6 7 8 9 10; do echo "$data/big2000.pdf"; done) -- "$data/big20000.pdf"
fi
mkdir -p "$work/split" "$work/split-qpdf"
read -r ours ours_kb < <(env -u DISPLAY -u WAYLAND_DISPLAY python3 "$here/measure.py" --runs 3 -- \
    "$build/bin/folioweave" split --pages-per-file 10 --into "$work/split" "$data/big20000.pdf")
read -r q q_kb < <(python3 "$here/measure.py" --runs 3 -- \
    qpdf --split-pages=10 "$data/big20000.pdf" "$work/split-qpdf/part.pdf")
awk -v o="$ours" -v ok="$ours_kb" -v q="$q" -v qk="$q_kb" 'BEGIN {
    printf "command line split --pages-per-file 10 of 20000 pages: ours %6.3f s %6.1f MB | qpdf --split-pages=10 %6.3f s %6.1f MB | ratio %.2f | memory ratio %.2f\n",
           o, ok / 1024, q, qk / 1024, o / q, ok / qk }'
rm -rf "$work"
