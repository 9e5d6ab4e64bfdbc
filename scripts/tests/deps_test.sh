#!/bin/sh
# `make run` installs only what building and running TOLVARA needs; `make test`, `make build` and
# CI install everything, test peers included. Reads the commands and package lists; installs
# nothing.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Which deps command each make target runs (dry run: nothing is executed).
deps_line() { make -n "$1" 2>/dev/null | grep 'scripts/deps' | head -n 1; }
[ "$(deps_line run)" = "./scripts/deps --run" ] || fail "make run runs '$(deps_line run)'"
for target in test build; do
  [ "$(deps_line "$target")" = "./scripts/deps" ] || fail "make $target runs '$(deps_line "$target")'"
done
grep -qx 'make test' .ci/run || fail ".ci/run does not run make test"

run_list=$(./scripts/deps --run --list) || fail "scripts/deps --run --list failed"
all_list=$(./scripts/deps --list) || fail "scripts/deps --list failed"
has() { printf '%s\n' "$1" | grep -qx "$2"; }

# Building and running the application: in both sets.
for p in cmake ninja-build mold qt6-base-dev qtkeychain-qt6-dev qt6-base-private-dev libicu-dev \
  libcurl4-openssl-dev publicsuffix fonts-inter fonts-noto-color-emoji libavcodec-dev; do
  has "$run_list" "$p" || fail "--run lacks $p"
  has "$all_list" "$p" || fail "the full set lacks $p"
done
# Tests, their peers, benchmarks and fuzzing: only in the full set.
for p in libgtest-dev libbenchmark-dev libcpp-httplib-dev libyaml-cpp-dev gnome-keyring apache2 \
  wordpress mariadb-server php-cli clang libclang-rt-14-dev ffmpeg sox xvfb libxtst-dev nodejs \
  npm desktop-file-utils appstream; do
  has "$run_list" "$p" && fail "--run installs $p"
  has "$all_list" "$p" || fail "the full set lacks $p"
done
# Installing, on a machine that has every package: only the full set sets up the npm test peers.
# The script runs from a scratch folder beside a stand-in peers script; dpkg-query, node and npm
# are stand-ins that report everything present, apt-get one that records being called.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/scripts" "$scratch/bin"
cp scripts/deps "$scratch/scripts/deps"
printf '#!/bin/sh\necho peers >> "%s/calls"\n' "$scratch" > "$scratch/scripts/peers"
printf '#!/bin/sh\necho apt-get >> "%s/calls"\n' "$scratch" > "$scratch/bin/apt-get"
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$scratch/bin/dpkg-query"
for tool in node npm; do printf '#!/bin/sh\n' > "$scratch/bin/$tool"; done
chmod +x "$scratch/scripts/"* "$scratch/bin/"*
PATH="$scratch/bin:$PATH" "$scratch/scripts/deps" --run || fail "scripts/deps --run failed"
[ ! -e "$scratch/calls" ] || fail "scripts/deps --run called: $(cat "$scratch/calls")"
PATH="$scratch/bin:$PATH" "$scratch/scripts/deps" || fail "scripts/deps failed"
[ "$(cat "$scratch/calls" 2>/dev/null)" = peers ] || fail "scripts/deps did not set up the peers"

./scripts/deps --bogus >/dev/null 2>&1 && fail "an unknown option is accepted"

[ "$failures" -eq 0 ] || exit 1
echo "deps: ok"
