#!/usr/bin/env bash
# Installs the build into a prefix with a space in its path and runs the installed
# program from there (a watermarked merge too, through the installed picture reader
# module, and a window form, through the installed window program); validates the desktop entry and AppStream metadata; builds the
# Debian package, unpacks it into a scratch root and runs it from there too; runs
# lintian on the package (skipped, exit 77, where lintian is not installed).
#   install_test.sh SOURCE_DIR BUILD_DIR [install|package|lintian]
set -euo pipefail
src=$1
build=$2
what=${3:-install}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The program with no display at all, and settings of its own.
run_quiet() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" XDG_DATA_HOME="$scratch/home/data" \
    setsid "$@" </dev/null
}

check_runs() {
  local exe=$1 label=$2
  local version
  version=$(run_quiet "$exe" --version) || fail "$label: --version exited $?"
  [[ "$version" == "Folioweave "* ]] || fail "$label: --version printed '$version'"
  mkdir -p "$scratch/in"
  cp "$src/data/testFile.pdf" "$scratch/in/one.pdf"
  cp "$src/data/testFile.pdf" "$scratch/in/two.pdf"
  rm -f "$scratch/in/out.pdf"
  local line
  line=$(run_quiet "$exe" -qm "$scratch/in/one.pdf" "$scratch/in/two.pdf" -o "$scratch/in/out.pdf") \
    || fail "$label: quiet merge exited $?"
  [[ "$line" == "Silent Merge operation done." ]] || fail "$label: quiet merge printed '$line'"
  [[ "$(qpdf --show-npages "$scratch/in/out.pdf")" == 2 ]] || fail "$label: merged output lacks pages"
}

# The window forms start the window program from the private folder in the
# program's place: still running after a moment, as folioweave-window.
check_window() {
  local exe=$1 label=$2
  env QT_QPA_PLATFORM=offscreen HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" \
    XDG_DATA_HOME="$scratch/home/data" "$exe" -m "$scratch/in/one.pdf" </dev/null >/dev/null 2>&1 &
  local pid=$! running=
  for _ in $(seq 1 50); do
    running=$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)" 2>/dev/null || true)
    [[ "$running" == folioweave-window ]] && break
    sleep 0.1
  done
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "$label: the window program ended at once"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  [[ "$running" == folioweave-window ]] || fail "$label: the window form runs '$running', not the window program"
}

# A quiet merge with a watermark set in the settings: the installed picture reader
# module decodes the picture and every page of the output draws it.
check_watermark() {
  local exe=$1 label=$2
  local config="$scratch/home/config/Tolvane"
  mkdir -p "$config" "$scratch/in/pic ture"
  cp "$src/data/icons/16x16/folioweave.png" "$scratch/in/pic ture/mark.png"
  printf '[General]\nwatermarkPath="%s"\nwatermarkX=10\nwatermarkY=20\n' "$scratch/in/pic ture/mark.png" \
    >"$config/Folioweave.conf"
  rm -f "$scratch/in/out.pdf"
  local line
  line=$(run_quiet "$exe" -qm "$scratch/in/one.pdf" "$scratch/in/two.pdf" -o "$scratch/in/out.pdf") \
    || fail "$label: watermarked merge exited $?"
  [[ "$line" == "Silent Merge operation done." ]] || fail "$label: watermarked merge printed '$line'"
  local drawn
  drawn=$(qpdf --show-pages --with-images "$scratch/in/out.pdf" | grep -c '/FwWm0: .*, 16 x 16$' || true)
  [[ "$drawn" == 2 ]] || fail "$label: the watermark is on $drawn of 2 pages"
  rm -f "$config/Folioweave.conf"
}

# The man page and the changelog compressed as Debian wants them (no name or time
# in the gzip header); the copyright in the machine-readable format.
check_documents() {
  local share=$1 doc
  for doc in man/man1/folioweave.1.gz doc/folioweave/changelog.Debian.gz; do
    gzip -t "$share/$doc" || fail "$doc is not gzip-compressed"
    [[ "$(file -b "$share/$doc")" != *"was "* && "$(file -b "$share/$doc")" != *"last modified"* ]] \
      || fail "$doc: gzip header keeps a name or time: $(file -b "$share/$doc")"
  done
  grep -q '^\.SH "\?SEE ALSO' <<<"$(zcat "$share/man/man1/folioweave.1.gz")" || fail "man page lacks SEE ALSO"
  # Read first, then matched: with pipefail, grep -q ending a pipe early fails its writer.
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    <<<"$(head -n 1 "$share/doc/folioweave/copyright")" || fail "copyright file not in the machine-readable format"
}

# AppStream metadata valid under --strict, but for the one remark that the reserved
# example domain of the component ID brings (its top-level name is unknown to the
# validator); every screenshot in docs/ listed on the maker's host; the same
# categories as the desktop entry.
check_metadata() {
  local metainfo=$1 desktop=$2 report remarks host shot
  report=$(appstreamcli validate --strict --no-net "$metainfo" 2>&1) || true
  remarks=$(grep -E '^[EWI]: ' <<<"$report" | grep -v ' cid-maybe-not-rdns ' || true)
  [[ -z "$remarks" ]] || fail "AppStream metadata: $remarks"
  grep -q 'Validation was successful\|Validation failed: infos: 1\(,\|$\)' <<<"$report" \
    || fail "AppStream validation: $report"
  host=$(sed -n 's/^FOLIOWEAVE_WEB_HOST:STRING=//p' "$build/CMakeCache.txt")
  [[ -n "$host" ]] || fail "no web host in the build's cache"
  for shot in "$src"/docs/*.png; do
    grep -q "<image type=\"source\"[^>]*>https://$host/folioweave/screenshots/$(basename "$shot")</image>" "$metainfo" \
      || fail "screenshot $(basename "$shot") not listed on https://$host/"
  done
  local from_desktop from_metainfo
  from_desktop=$(sed -n 's/^Categories=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
  from_metainfo=$(sed -n 's:.*<category>\(.*\)</category>.*:\1:p' "$metainfo" | sort | tr '\n' ' ')
  [[ -n "$from_desktop" && "$from_desktop" == "$from_metainfo" ]] \
    || fail "categories differ: desktop entry '$from_desktop', AppStream '$from_metainfo'"
}

if [[ "$what" == install ]]; then
  prefix="$scratch/pre fix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for f in bin/folioweave share/folioweave/testFile.pdf share/folioweave/languages/English.ini \
           share/applications/folioweave.desktop share/applications/folioweave-open.desktop \
           share/metainfo/example.tolvane.Folioweave.metainfo.xml \
           share/icons/hicolor/scalable/apps/folioweave.svg share/icons/hicolor/48x48/apps/folioweave.png \
           share/man/man1/folioweave.1.gz share/doc/folioweave/copyright share/doc/folioweave/changelog.Debian.gz \
           share/bash-completion/completions/folioweave; do
    [[ -e "$prefix/$f" ]] || fail "not installed: $f"
  done
  check_documents "$prefix/share"
  desktop-file-validate "$prefix/share/applications/folioweave.desktop" || fail "desktop entry invalid"
  desktop-file-validate "$prefix/share/applications/folioweave-open.desktop" || fail "open-with desktop entry invalid"
  check_metadata "$prefix/share/metainfo/example.tolvane.Folioweave.metainfo.xml" \
                 "$prefix/share/applications/folioweave.desktop"
  # The menu starts the program on its Split page; files from a file manager go to the
  # Merge page through an entry the menus do not show.
  grep -q '^Exec=folioweave$' "$prefix/share/applications/folioweave.desktop" || fail "desktop Exec line"
  grep -q '^MimeType=' "$prefix/share/applications/folioweave.desktop" && fail "the menu entry opens files"
  grep -q '^Exec=folioweave -m %F$' "$prefix/share/applications/folioweave-open.desktop" || fail "open-with Exec line"
  grep -q '^NoDisplay=true$' "$prefix/share/applications/folioweave-open.desktop" || fail "open-with entry shown in menus"
  grep -q '^MimeType=application/pdf;$' "$prefix/share/applications/folioweave-open.desktop" || fail "open-with MIME type"
  commandlines=("$prefix"/lib*/folioweave/folioweave-command-line)
  [[ ${#commandlines[@]} == 1 && -x "${commandlines[0]}" ]] || fail "command-line program not installed: ${commandlines[*]}"
  modules=("$prefix"/lib*/folioweave/folioweave-picture-reader.so)
  [[ ${#modules[@]} == 1 && -f "${modules[0]}" ]] || fail "picture reader module not installed: ${modules[*]}"
  keyrings=("$prefix"/lib*/folioweave/folioweave-keyring.so)
  [[ ${#keyrings[@]} == 1 && -f "${keyrings[0]}" ]] || fail "keyring module not installed: ${keyrings[*]}"
  windows=("$prefix"/lib*/folioweave/folioweave-window)
  [[ ${#windows[@]} == 1 && -x "${windows[0]}" ]] || fail "window program not installed: ${windows[*]}"
  renderers=("$prefix"/lib*/folioweave/folioweave-page-renderer)
  [[ ${#renderers[@]} == 1 && -x "${renderers[0]}" ]] || fail "page drawing program not installed: ${renderers[*]}"
  check_runs "$prefix/bin/folioweave" "installed copy"
  check_watermark "$prefix/bin/folioweave" "installed copy"
  check_window "$prefix/bin/folioweave" "installed copy"

  # Without its language folder the installed copy falls back to English and still works.
  rm -rf "$prefix/share/folioweave/languages"
  check_runs "$prefix/bin/folioweave" "copy without languages"
  echo "install: 1 passed, 0 failed"
elif [[ "$what" == package ]]; then
  (cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null) || fail "cpack failed"
  deb=$(ls "$scratch"/pkg/*.deb | head -n 1)
  [[ -f "$deb" ]] || fail "no package built"
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libqpdf libqt6widgets6 libqt6network6 libqt6keychain; do
    [[ "$depends" == *"$lib"* ]] || fail "package does not depend on $lib: $depends"
  done
  for lib in libqt6gui6 libqt6pdf6; do
    [[ "$depends" == *"$lib"* ]] || fail "package does not depend on $lib: $depends"
  done
  contents=$(dpkg-deb -c "$deb")
  grep -q '/usr/lib.*/folioweave/folioweave-command-line$' <<<"$contents" || fail "package lacks the command-line program"
  grep -q '/usr/lib.*/folioweave/folioweave-picture-reader\.so$' <<<"$contents" \
    || fail "package lacks the picture reader module"
  grep -q '/usr/lib.*/folioweave/folioweave-keyring\.so$' <<<"$contents" || fail "package lacks the keyring module"
  grep -q '/usr/lib.*/folioweave/folioweave-window$' <<<"$contents" || fail "package lacks the window program"
  grep -q '/usr/lib.*/folioweave/folioweave-page-renderer$' <<<"$contents" || fail "package lacks the page drawing program"
  control=$(dpkg-deb -I "$deb")
  # Nothing to run on installing or removing: no ldconfig for the private module,
  # and nothing left behind in the rc state after removal.
  ! grep -Eq ' (preinst|postinst|prerm|postrm|triggers)( |$)' <<<"$control" \
    || fail "package has maintainer scripts or triggers: $control"
  dpkg-deb -x "$deb" "$scratch/root"
  elves=("$scratch/root/usr/bin/folioweave" "$scratch"/root/usr/lib*/folioweave/folioweave-window
         "$scratch"/root/usr/lib*/folioweave/folioweave-page-renderer
         "$scratch"/root/usr/lib*/folioweave/folioweave-command-line
         "$scratch"/root/usr/lib*/folioweave/folioweave-picture-reader.so
         "$scratch"/root/usr/lib*/folioweave/folioweave-keyring.so)
  for elf in "${elves[@]}"; do
    ! grep -Eq ' \.(symtab|debug_[a-z]+|comment) ' <<<"$(readelf -SW "$elf")" || fail "$(basename "$elf") is not stripped"
  done
  "$src/tests/install/hardening_test.sh" "${elves[@]}" >/dev/null || fail "packaged programs not hardened"
  # Their debug symbols beside the package, under each program's build ID.
  ddeb=$(ls "$scratch"/pkg/folioweave-dbgsym_*.ddeb 2>/dev/null | head -n 1)
  [[ -f "$ddeb" ]] || fail "no debug symbol package built"
  [[ "$(dpkg-deb -f "$ddeb" Depends)" == "folioweave (= $(dpkg-deb -f "$deb" Version))" ]] \
    || fail "debug symbols not tied to the package's version: $(dpkg-deb -f "$ddeb" Depends)"
  dpkg-deb -x "$ddeb" "$scratch/dbgsym"
  for elf in "${elves[@]}"; do
    id=$(readelf -n "$elf" | sed -n 's/.*Build ID: *//p')
    debug="$scratch/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    [[ -n "$id" && -f "$debug" ]] || fail "no debug symbols for $(basename "$elf") (build ID '$id')"
    grep -q ' \.debug_info ' <<<"$(readelf -SW "$debug")" || fail "$(basename "$elf"): its debug file holds no debug information"
    [[ " $(dpkg-deb -f "$ddeb" Build-Ids) " == *" $id "* ]] || fail "Build-Ids lacks $(basename "$elf")'s"
  done
  check_documents "$scratch/root/usr/share"
  check_runs "$scratch/root/usr/bin/folioweave" "unpacked package"
  check_watermark "$scratch/root/usr/bin/folioweave" "unpacked package"
  check_window "$scratch/root/usr/bin/folioweave" "unpacked package"
  echo "package: 1 passed, 0 failed"
elif [[ "$what" == lintian ]]; then
  command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
  (cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null) || fail "cpack failed"
  deb=$(ls "$scratch"/pkg/*.deb | head -n 1)
  [[ -f "$deb" ]] || fail "no package built"
  # Errors and warnings fail; the informational and pedantic remarks are shown.
  report=$(lintian --fail-on error,warning -EvIL +pedantic "$deb" 2>&1) || fail "lintian: $report"
  grep -E '^[EW]: ' <<<"$report" && fail "lintian reports errors or warnings"
  echo "$report"
  echo "lintian: 1 passed, 0 failed"
else
  fail "unknown check '$what'"
fi
