#!/usr/bin/env bash
# Checks that programs and modules are built hardened, as Debian builds its own:
# bound at start (BIND_NOW) behind read-only relocations (GNU_RELRO), loaded at a
# random address (executables are PIE), stack protector in use, and, where a
# checked variant exists for a call the code makes, the checked string and memory
# functions (_FORTIFY_SOURCE).
#   hardening_test.sh [--fortified] ELF... (--fortified: the files after it must call a checked function)
set -euo pipefail

passed=0
failed=0
bad=
fail() { echo "FAIL: $*" >&2; bad=1; }

fortified=
for elf in "$@"; do
  if [[ "$elf" == --fortified ]]; then
    fortified=1
    continue
  fi
  bad=
  [[ -f "$elf" ]] || { fail "$elf: no such file"; failed=$((failed + 1)); continue; }
  name=$(basename "$elf")
  header=$(readelf -hW "$elf")
  dynamic=$(readelf -dW "$elf")
  segments=$(readelf -lW "$elf")
  imports=$(readelf --dyn-syms -W "$elf" | awk '$7 == "UND" {print $8}')

  grep -q 'Type: *DYN' <<<"$header" || fail "$name: not position independent ($(grep 'Type:' <<<"$header"))"
  grep -Eq '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .*NOW' <<<"$dynamic" || fail "$name: relocations not bound at start (-z now)"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$name: no read-only relocations (-z relro)"
  grep -q '^__stack_chk_fail@' <<<"$imports" || fail "$name: no stack protector (__stack_chk_fail not imported)"
  grep -q 'Shared library: \[libc\.so' <<<"$dynamic" || fail "$name: not linked against the C library"
  if grep -q 'INTERP' <<<"$segments"; then
    grep -Eq '\(FLAGS_1\) .*PIE' <<<"$dynamic" || fail "$name: executable not marked PIE"
  fi
  if [[ -n "$fortified" ]]; then
    grep -Eq '^__[a-z0-9_]+_chk@' <<<"$imports" || fail "$name: no checked functions (_FORTIFY_SOURCE)"
  fi
  if [[ -n "$bad" ]]; then failed=$((failed + 1)); else passed=$((passed + 1)); fi
done

((passed + failed > 0)) || { echo "FAIL: no file checked" >&2; failed=1; }
echo "hardening: $passed passed, $failed failed"
((failed == 0))
