#!/bin/sh
# make sanitize: builds the package, the example extension and the C++ test
# binaries (the R-free core's and the one embedding R) with AddressSanitizer and UndefinedBehaviorSanitizer under build/san/,
# runs the C++ and R suites under them and fails when a suite fails or any
# sanitizer wrote a report (reports go to build/san/log/, also those of forked
# children). SANITIZE_LEAVE_OUT: a regular expression of R test files to leave
# out (name without "test-" and ".R"), e.g. "fuzz|interrupts".
set -u
SAN=build/san
rm -rf "$SAN/pkg" "$SAN/log" "$SAN/lib"
mkdir -p "$SAN/pkg" "$SAN/lib" "$SAN/log"

# A copy of the package, so the sanitizer objects never mix with the normal build.
tar -cf - --exclude=./build --exclude=./.lib --exclude=./.git --exclude='*.o' --exclude='*.so' . | tar -xf - -C "$SAN/pkg"
export R_MAKEVARS_USER="$PWD/tools/Makevars.sanitize"
MAKEFLAGS=-j2 R CMD INSTALL --no-test-load --library="$SAN/lib" "$SAN/pkg" > "$SAN/build.log" 2>&1 || { cat "$SAN/build.log"; exit 1; }
# Loading the instrumented dyadix while the extension is installed needs the runtime first.
PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
LD_PRELOAD="$PRELOAD" ASAN_OPTIONS=detect_leaks=0 R_LIBS="$PWD/$SAN/lib" R CMD INSTALL --no-test-load --library="$SAN/lib" "$SAN/pkg/tests/extension" > "$SAN/extension.log" 2>&1 ||
  { cat "$SAN/extension.log"; exit 1; }
unset R_MAKEVARS_USER

SAN_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
MAKEFLAGS=-j2 make -f tools/cpptest.mk BUILD="$SAN/cpp" SANITIZE="$SAN_FLAGS" LIB_OBJ_DIR="$SAN/pkg/src" \
  "$SAN/cpp/dyadix_tests" ||
  exit 1
MAKEFLAGS=-j2 make -f tools/core.mk BUILD="$SAN/core" SANITIZE="$SAN_FLAGS" "$SAN/core/dyadix_core_tests" ||
  exit 1

# Leak checking is off: R itself keeps memory until exit. Allocations beyond
# 8 GB return null (a clean allocation failure) instead of aborting.
ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=8192:log_path=$PWD/$SAN/log/asan"
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$PWD/$SAN/log/ubsan"
export ASAN_OPTIONS UBSAN_OPTIONS

status=0
rm -f "$SAN/cpp-results.xml" "$SAN/core-results.xml"
"$SAN/core/dyadix_core_tests" --gtest_brief=1 --gtest_output=xml:"$SAN/core-results.xml" \
  > "$SAN/core-tests.log" 2>&1 || status=1
tail -3 "$SAN/core-tests.log"
R_HOME=$(R RHOME) "$SAN/cpp/dyadix_tests" --gtest_brief=1 --gtest_output=xml:"$SAN/cpp-results.xml" \
  > "$SAN/cpp-tests.log" 2>&1 || status=1
tail -3 "$SAN/cpp-tests.log"

# R is not instrumented: the runtime is preloaded so the package can load.
LD_PRELOAD="$PRELOAD" DYADIX_FUZZ_NO_ULIMIT=1 Rscript tools/run-testthat.R "$SAN/r-results.txt" "$SAN/lib" \
  "${SANITIZE_LEAVE_OUT:-}" > "$SAN/r-tests.log" 2>&1
if [ -f "$SAN/r-results.txt" ]; then
  read r_pass r_fail < "$SAN/r-results.txt"
  echo "R under sanitizers: $r_pass passed, $r_fail failed"
  [ "$r_fail" -eq 0 ] || { status=1; grep -A15 -E '^── (Failure|Error)' "$SAN/r-tests.log" | head -80; }
else
  echo "R suite under sanitizers produced no results"; tail -30 "$SAN/r-tests.log"; status=1
fi

if ls "$SAN"/log/* > /dev/null 2>&1; then
  echo "Sanitizer reports:"; head -60 "$SAN"/log/*; status=1
fi
# UndefinedBehaviorSanitizer writes its reports to standard error whatever
# log_path says: look for them in the suites' output as well.
for f in "$SAN/core-tests.log" "$SAN/cpp-tests.log" "$SAN/r-tests.log"; do
  if grep -q -E 'runtime error:|ERROR: (Address|Leak)Sanitizer' "$f"; then
    echo "Sanitizer reports in $f:"; grep -m3 -A12 -E 'runtime error:|ERROR: (Address|Leak)Sanitizer' "$f"; status=1
  fi
done
# One closing line over both suites; a sanitizer report counts as a failure.
cpp_total=0; cpp_fail=0
for xml in "$SAN/core-results.xml" "$SAN/cpp-results.xml"; do
  t=$(sed -n 's/.*<testsuites tests="\([0-9]*\)".*/\1/p' "$xml" 2>/dev/null | head -1)
  f=$(sed -n 's/.*<testsuites tests="[0-9]*" failures="\([0-9]*\)".*/\1/p' "$xml" 2>/dev/null | head -1)
  [ -n "$t" ] && [ -n "$f" ] || { t=1; f=1; }
  cpp_total=$((cpp_total + t)); cpp_fail=$((cpp_fail + f))
done
passed=$((cpp_total - cpp_fail + ${r_pass:-0}))
failed=$((cpp_fail + ${r_fail:-1}))
[ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
[ "$status" -eq 0 ] && echo "sanitize: no sanitizer reports, both suites passed"
echo "$passed passed, $failed failed"
exit "$status"
