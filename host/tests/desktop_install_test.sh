#!/bin/sh
# TOLVARA installed as a desktop application: `cmake --install` into a scratch folder, then the
# desktop entry and the AppStream file checked by the desktop's own validators, the icon they name
# in the hicolor theme at each size, and the installed program started: its window comes up with
# the icon and the entry's name, and its login item starts the installed program.
# Usage: desktop_install_test.sh <build folder>
set -u
build=$(cd "$1" && pwd)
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
# A PNG's size from its header: width and height as 4-byte big-endian numbers from byte 16.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}
for side in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${side}x$side/apps/$id.png
  if [ ! -f "$icon" ]; then
    fail "no ${side}px icon at $icon"
  elif [ "$(od -An -tx1 -N8 "$icon" | tr -d ' ')" != 89504e470d0a1a0a ]; then
    fail "the ${side}px icon is not a PNG"
  elif [ "$(png_size "$icon")" != "${side}x$side" ]; then
    fail "the ${side}px icon is $(png_size "$icon")"
  fi
done

# The installed program, on the offscreen display, reports its first painted frame and quits. A
# test build's own shared libraries are not installed (a release build links them in), so they
# are found in the build folder.
home=$scratch/home
mkdir -p "$home/tolvara"
printf '%s' '{"screens":[{"name":"test","x":0,"y":0,"width":1440,"height":900,"logicalDpi":96,"dpr":1}]}' \
  >"$scratch/screen.json"
libs=$(find "$build" -name 'lib*.so' -printf '%h\n' | sort -u | paste -sd: -)
(cd "$scratch" && env -u DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME="$home" \
  XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  QT_QPA_PLATFORM="offscreen:configfile=$scratch/screen.json" TOLVARA_PROBE=tree \
  ASAN_OPTIONS=detect_leaks=0 LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  timeout 120 "$prefix/bin/TOLVARA") >"$scratch/run.out" 2>"$scratch/run.err"
ran=$?
if [ "$ran" -ne 0 ]; then
  tail -20 "$scratch/run.err" >&2
  fail "the installed program ended with $ran"
fi
grep -q '^window visible=1 ' "$scratch/run.out" || fail "the installed program showed no window"
grep -qx "desktop icon=1 desktop-file=$id" "$scratch/run.out" ||
  fail "the window lacks its icon or entry name: $(grep '^desktop ' "$scratch/run.out")"
grep -qxF "login-item Exec=\"$prefix/bin/TOLVARA\" --minimized" "$scratch/run.out" ||
  fail "the login item starts another program: $(grep '^login-item ' "$scratch/run.out")"

[ "$failures" -eq 0 ] && echo "desktop install: all checks passed"
[ "$failures" -eq 0 ]
