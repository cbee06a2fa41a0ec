#!/usr/bin/env bash
# Installs the build into a prefix with a space in its path and runs the installed
# program from there (a watermarked merge too, through the installed picture reader
# module, and a window form, through the installed window program); validates the desktop entry and AppStream metadata; builds the
# Debian package, unpacks it into a scratch root and runs it from there too.
#   install_test.sh SOURCE_DIR BUILD_DIR [install|package]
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

if [[ "$what" == install ]]; then
  prefix="$scratch/pre fix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for f in bin/folioweave share/folioweave/testFile.pdf share/folioweave/languages/English.ini \
           share/applications/folioweave.desktop share/applications/folioweave-open.desktop \
           share/metainfo/example.tolvane.Folioweave.metainfo.xml \
           share/icons/hicolor/scalable/apps/folioweave.svg share/icons/hicolor/48x48/apps/folioweave.png \
           share/man/man1/folioweave.1; do
    [[ -e "$prefix/$f" ]] || fail "not installed: $f"
  done
  desktop-file-validate "$prefix/share/applications/folioweave.desktop" || fail "desktop entry invalid"
  desktop-file-validate "$prefix/share/applications/folioweave-open.desktop" || fail "open-with desktop entry invalid"
  appstreamcli validate --no-net "$prefix/share/metainfo/example.tolvane.Folioweave.metainfo.xml" >/dev/null \
    || fail "AppStream metadata invalid"
  # The menu starts the program on its Split page; files from a file manager go to the
  # Merge page through an entry the menus do not show.
  grep -q '^Exec=folioweave$' "$prefix/share/applications/folioweave.desktop" || fail "desktop Exec line"
  grep -q '^MimeType=' "$prefix/share/applications/folioweave.desktop" && fail "the menu entry opens files"
  grep -q '^Exec=folioweave -m %F$' "$prefix/share/applications/folioweave-open.desktop" || fail "open-with Exec line"
  grep -q '^NoDisplay=true$' "$prefix/share/applications/folioweave-open.desktop" || fail "open-with entry shown in menus"
  grep -q '^MimeType=application/pdf;$' "$prefix/share/applications/folioweave-open.desktop" || fail "open-with MIME type"
  modules=("$prefix"/lib*/folioweave/folioweave-picture-reader.so)
  [[ ${#modules[@]} == 1 && -f "${modules[0]}" ]] || fail "picture reader module not installed: ${modules[*]}"
  windows=("$prefix"/lib*/folioweave/folioweave-window)
  [[ ${#windows[@]} == 1 && -x "${windows[0]}" ]] || fail "window program not installed: ${windows[*]}"
  check_runs "$prefix/bin/folioweave" "installed copy"
  check_watermark "$prefix/bin/folioweave" "installed copy"
  check_window "$prefix/bin/folioweave" "installed copy"

  # Without its language folder the installed copy falls back to English and still works.
  rm -rf "$prefix/share/folioweave/languages"
  check_runs "$prefix/bin/folioweave" "copy without languages"
  echo "install: 1 passed, 0 failed"
else
  (cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null) || fail "cpack failed"
  deb=$(ls "$scratch"/pkg/*.deb | head -n 1)
  [[ -f "$deb" ]] || fail "no package built"
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libqpdf libqt6widgets6 libqt6network6 libqt6keychain; do
    [[ "$depends" == *"$lib"* ]] || fail "package does not depend on $lib: $depends"
  done
  for lib in libqt6gui6; do
    [[ "$depends" == *"$lib"* ]] || fail "package does not depend on $lib: $depends"
  done
  contents=$(dpkg-deb -c "$deb")
  grep -q '/usr/lib.*/folioweave/folioweave-picture-reader\.so$' <<<"$contents" \
    || fail "package lacks the picture reader module"
  grep -q '/usr/lib.*/folioweave/folioweave-window$' <<<"$contents" || fail "package lacks the window program"
  dpkg-deb -x "$deb" "$scratch/root"
  check_runs "$scratch/root/usr/bin/folioweave" "unpacked package"
  check_watermark "$scratch/root/usr/bin/folioweave" "unpacked package"
  check_window "$scratch/root/usr/bin/folioweave" "unpacked package"
  echo "package: 1 passed, 0 failed"
fi
