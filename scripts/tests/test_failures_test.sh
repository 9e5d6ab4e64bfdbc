#!/bin/sh
# scripts/test-failures names each failed test of a ctest log with why it failed (the test that was
# running when the program died, the assertion, the sanitizer report's first frames) and says nothing of passed tests.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/Testing/Temporary"
cat >"$scratch/Testing/Temporary/LastTest.log" <<'LOG'
Start testing: Dec 17 13:03 UTC
----------------------------------------------------------
1/3 Testing: quiet_tests
1/3 Test: quiet_tests
Output:
----------------------------------------------------------
[ RUN      ] Quiet.Passes
[       OK ] Quiet.Passes (1 ms)
<end of output>
Test time =   1.00 sec
----------------------------------------------------------
Test Passed.
2/3 Testing: walk_tests
2/3 Test: walk_tests
Output:
----------------------------------------------------------
[       OK ] Walk.Before (3 ms)
[ RUN      ] Walk.EveryScreen
walking Accounts (dark)
==123==ERROR: AddressSanitizer: heap-use-after-free on address 0x1 at pc 0x2
READ of size 8 at 0x1 thread T0
    #0 0x1 in grabAround walk.cpp:68
    #1 0x2 in checkContrast walk.cpp:256
SUMMARY: AddressSanitizer: heap-use-after-free walk.cpp:68 in grabAround
<end of output>
Test time = 100.37 sec
----------------------------------------------------------
Test Failed.
3/3 Testing: cards_tests
3/3 Test: cards_tests
Output:
----------------------------------------------------------
[ RUN      ] Cards.Open
cards_test.cpp:12: Failure
Value of: waitUntil(pillShown)
  Actual: false
Expected: true
[  FAILED  ] Cards.Open (60000 ms)
[ RUN      ] Cards.Close
[       OK ] Cards.Close (5 ms)
[==========] 2 tests from 1 test suite ran. (60005 ms total)
<end of output>
Test time =  61.00 sec
----------------------------------------------------------
Test Failed.
LOG
out=$("$root/scripts/test-failures" "$scratch")
failures=0
expect() {
  case "$out" in
    *"$1"*) ;;
    *) echo "FAIL: no \"$1\" in:"; echo "$out"; failures=$((failures + 1)) ;;
  esac
}
expect "==== why walk_tests failed"
expect "died in: [ RUN      ] Walk.EveryScreen"
expect "#1 0x2 in checkContrast walk.cpp:256"
expect "SUMMARY: AddressSanitizer: heap-use-after-free"
expect "==== why cards_tests failed"
expect "Value of: waitUntil(pillShown)"
expect "[  FAILED  ] Cards.Open"
case "$out" in
  *quiet_tests* | *Walk.Before* | *Cards.Close*)
    echo "FAIL: a passed test or step is named: $out"
    failures=$((failures + 1))
    ;;
esac
# Without a log (no test ran) it says so and does not fail the caller's report.
"$root/scripts/test-failures" "$scratch/none" 2>/dev/null || { echo "FAIL: no log fails"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
