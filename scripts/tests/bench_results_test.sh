#!/bin/sh
# scripts/bench-results runs every benchmark past a miss and ends `make bench` with one table that
# fails when any target was missed, a benchmark crashed, or a benchmark without targets failed.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
tool="$root/scripts/bench-results"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# bench <name> <exit status> [<RESULT line>...]: a benchmark that prints the lines and exits so.
bench() {
  name=$1 status=$2
  shift 2
  {
    echo '#!/bin/sh'
    echo 'echo "some figures first"'
    for line in "$@"; do echo "echo '$line'"; done
    echo "exit $status"
  } >"$scratch/$name"
  chmod +x "$scratch/$name"
}
bench all_met 0 'RESULT all_met | CPU per key | 3.1 ms | <= 4 ms | met' \
  'RESULT all_met | ratio | 1.10× | <= 1.25× | met'
bench one_missed 1 'RESULT one_missed | p90 | 412 ms | <= 300 ms | MISSED' \
  'RESULT one_missed | posts listed | 1000 | 1000 | met'
bench crashed 134 'RESULT crashed | peak | 20 MB | <= 300 MB | met'
bench no_targets 0
bench no_targets_failing 1

fail() {
  echo "FAIL: $1"
  cat "$scratch/out"
  exit 1
}

# Control: benchmarks that meet everything give a table that passes.
"$tool" run "$scratch/good.log" "$scratch/all_met" >"$scratch/out"
"$tool" run "$scratch/good.log" "$scratch/no_targets" >>"$scratch/out"
grep -q 'some figures first' "$scratch/out" || fail "a benchmark's own output is not shown"
"$tool" table "$scratch/good.log" >"$scratch/out" || fail "a table of met targets fails"
grep -q '^benchmark  *figure  *value  *target  *met$' "$scratch/out" || fail "no table heading"
grep -q '^all_met  *ratio  *1.10×  *<= 1.25×  *met$' "$scratch/out" || fail "a met row is missing"
grep -q '^no_targets  *finished  *exit status 0' "$scratch/out" || fail "a benchmark without targets is missing"
grep -q '^3 of 3 targets met$' "$scratch/out" || fail "wrong count of met targets"

# Each kind of failure fails the table, and every benchmark still runs after it.
for failing in one_missed crashed no_targets_failing; do
  log="$scratch/$failing.log"
  "$tool" run "$log" "$scratch/all_met" >"$scratch/out"
  "$tool" run "$log" "$scratch/$failing" >>"$scratch/out" || fail "run stopped at $failing"
  "$tool" run "$log" "$scratch/no_targets" >>"$scratch/out"
  if "$tool" table "$log" >"$scratch/out"; then fail "the table passes despite $failing"; fi
  grep -q "^no_targets  *finished" "$scratch/out" || fail "nothing ran after $failing"
  grep -q "MISSED" "$scratch/out" || fail "no MISSED row for $failing"
done
"$tool" table "$scratch/one_missed.log" >"$scratch/out" || true
grep -q '^one_missed  *p90  *412 ms  *<= 300 ms  *MISSED$' "$scratch/out" || fail "the missed row is wrong"
# A benchmark that missed a target says so itself: no second row for its exit status.
if grep -q '^one_missed  *finished' "$scratch/out"; then fail "a missed target is counted twice"; fi
grep -q '; 1 MISSED$' "$scratch/out" || fail "the closing line does not count the miss"
"$tool" table "$scratch/crashed.log" >"$scratch/out" || true
grep -q '^crashed  *finished  *exit status 134' "$scratch/out" || fail "a crash is not a row"

# No results at all is a failure, not an empty success.
: >"$scratch/empty.log"
if "$tool" table "$scratch/empty.log" 2>"$scratch/out"; then fail "an empty log passes"; fi
echo "bench-results: ok"
