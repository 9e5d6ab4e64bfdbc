#!/bin/sh
# TOLVARA installed as a desktop application: `cmake --install` into a scratch folder, then the
# desktop entry and the AppStream file checked by the desktop's own validators, and the entry's
# program is the one installed.
# Usage: desktop_install_test.sh <build folder>
set -u
build=$1
id=org.tolvara.TOLVARA
scratch=$(mktemp -d)
prefix=$scratch/prefix
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi
entry=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "the desktop entry does not validate"
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$program" ] || fail "the entry starts '$program', which is not installed"
  grep -qx "Icon=$id" "$entry" || fail "the desktop entry names another icon"
else
  fail "no desktop entry at $entry"
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "the AppStream file does not validate"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream file does not name the desktop entry"
else
  fail "no AppStream file at $metainfo"
fi
[ "$failures" -eq 0 ] && echo "desktop install: all checks passed"
[ "$failures" -eq 0 ]
