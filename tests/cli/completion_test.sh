#!/usr/bin/env bash
# The bash completion of folioweave: the words after the program, each
# subcommand's options, and files where a file is wanted. The helpers of the
# bash-completion package are replaced by stand-ins, so the test needs no package.
#   completion_test.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: completion_test.sh SOURCE_DIR}
failures=0

# As the package's with -s: "--option=value" is split into prev and cur.
_init_completion() {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    split=false
    if [[ $1 == -s && $cur == --?*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
        split=true
    fi
}
_filedir() { COMPREPLY=("<files${1:+ $1}>"); }
# shellcheck source=/dev/null
source "$source_dir/data/bash-completion/folioweave"

# expect "WORDS ON THE LINE" "the completions, in compgen's order"
expect() {
    read -r -a COMP_WORDS <<<"$1"
    [[ "$1" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _folioweave
    local got="${COMPREPLY[*]}"
    if [[ "$got" != "$2" ]]; then
        echo "FAIL: '$1' completes to '$got', expected '$2'"
        failures=$((failures + 1))
    fi
}

expect "folioweave " "split mix merge"
expect "folioweave m" "mix merge"
expect "folioweave -q" "-qs -qm"
expect "folioweave --" "--help --version"
expect "folioweave split --pa" "--pages-per-file --password-file"
expect "folioweave split --e" "--every --encrypt-password-file"
expect "folioweave split --into " "<files -d>"
expect "folioweave split " "<files @(pdf|PDF)>"
expect "folioweave split --groups " ""
expect "folioweave mix --b-" "--b-groups --b-every --b-from --b-password-file"
expect "folioweave merge a.pdf --pa" "--pages --password-file"
expect "folioweave merge a.pdf -o " "<files @(pdf|PDF)>"
expect "folioweave merge --password-file " "<files>"
expect "folioweave split --watermark " "<files @(png|PNG|jpg|JPG|jpeg|JPEG|bmp|BMP|gif|GIF)>"
expect "folioweave split --progress=a" "auto always"
expect "folioweave split --progress " "<files @(pdf|PDF)>"
expect "folioweave split --into=" "<files -d>"
expect "folioweave -qs a.pdf " ""
expect "folioweave -qm a.pdf -" "-o"
expect "folioweave Split " ""

if ((failures > 0)); then
    echo "$failures failed"
    exit 1
fi
echo "completion: all cases passed"
