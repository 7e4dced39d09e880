#!/bin/sh
# Sums the C++ (GoogleTest XML of the R-free core's binary and of the one
# embedding R) and R (testthat) results into one line and exits non-zero when
# anything failed or a suite did not report.
R_RES=build/r-results.txt
cpp_pass=0; cpp_fail=0
for CPP_XML in build/core/results.xml build/cpp/results.xml; do
  total=; fails=
  if [ -f "$CPP_XML" ]; then
    total=$(sed -n 's/.*<testsuites tests="\([0-9]*\)".*/\1/p' "$CPP_XML" | head -1)
    fails=$(sed -n 's/.*<testsuites tests="[0-9]*" failures="\([0-9]*\)".*/\1/p' "$CPP_XML" | head -1)
    errs=$(sed -n 's/.*<testsuites .* errors="\([0-9]*\)".*/\1/p' "$CPP_XML" | head -1)
  else
    echo "C++ suite $CPP_XML produced no results"
  fi
  if [ -n "$total" ] && [ -n "$fails" ]; then
    f=$((fails + ${errs:-0})); cpp_fail=$((cpp_fail + f)); cpp_pass=$((cpp_pass + total - f))
  else
    cpp_fail=$((cpp_fail + 1))
  fi
done
r_pass=0; r_fail=1
if [ -f "$R_RES" ]; then
  read r_pass r_fail < "$R_RES"
else
  echo "R suite produced no results"
fi
echo "C++: $cpp_pass passed, $cpp_fail failed; R: $r_pass passed, $r_fail failed"
echo "$((cpp_pass + r_pass)) passed, $((cpp_fail + r_fail)) failed"
[ $((cpp_fail + r_fail)) -eq 0 ]
