#!/bin/sh
# Before/after comparison of two installed builds of dyadix, as whole-process runs.
# Run from the repository root:
#   sh bench/ab.sh BEFORE_LIB AFTER_LIB [PAIRS] [WORKLOAD ...]
# BEFORE_LIB and AFTER_LIB are library paths holding dyadix (e.g. a copy of a
# worktree's .lib after `make install`). PAIRS (default 3) pairs of runs per
# workload, before and after in turn, the order swapped every other pair
# (B A, A B, B A, ...) so that a drift of the machine's speed hits both alike.
# Workloads (default: all, about 8 minutes per 3 pairs on an idle 2-core machine):
#   preprocess-dem   bench/preprocess.R dem 5000      (interval rows per second)
#   preprocess-rem   bench/preprocess.R rem 10000
#   aggregate-rem200   bench/aggregate.R rem200 aggregated 2000
#   aggregate-rem1000  bench/aggregate.R rem1000 aggregated 3000
#   simulate         bench/simulate.R (events per second, rem and dem)
#   evaluate         bench/evaluate.R readme stream (evaluate() end to end)
#   pertime          bench/evaluate.R pertime (held-out likelihood per test time)
#   fit              bench/models.R (rem(), ordinal rem(), dem())
# Every run is timed by /usr/bin/time (elapsed, user + system CPU, peak resident
# memory); the scripts' own "figure NAME VALUE" lines time the call alone. The
# summary gives per figure the medians before and after, the after/before ratio of
# the medians and the median of the pair-by-pair ratios, and the speed-up
# (before/after for seconds and megabytes, after/before for rates: above 1 means
# the after build is faster or smaller), with the range of the load average seen
# at the start of the runs. Each workload's output, timings removed, is compared
# between the two builds (first pair). Logs and the table of figures go to
# $AB_OUT (default bench/ab-out/, not tracked).
set -eu
if [ $# -lt 2 ]; then
  echo "usage: sh bench/ab.sh BEFORE_LIB AFTER_LIB [PAIRS] [WORKLOAD ...]" >&2
  exit 2
fi
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
shift 2
pairs=3
case "${1:-}" in
  ''|*[!0-9]*) ;;
  *) pairs=$1; shift ;;
esac
workloads=${*:-preprocess-dem preprocess-rem aggregate-rem200 aggregate-rem1000 simulate evaluate pertime fit}
for lib in "$before" "$after"; do
  [ -d "$lib/dyadix" ] || { echo "no dyadix installed in $lib" >&2; exit 2; }
done
out=${AB_OUT:-bench/ab-out}
mkdir -p "$out"
table="$out/figures.tsv"
printf 'workload\tside\tpair\tload\tfigure\tvalue\n' > "$table"

# The command of one workload against one library.
command_of() {
  case "$1" in
    preprocess-dem) echo "Rscript bench/preprocess.R dem 5000" ;;
    preprocess-rem) echo "Rscript bench/preprocess.R rem 10000" ;;
    aggregate-rem200) echo "Rscript bench/aggregate.R rem200 aggregated 2000" ;;
    aggregate-rem1000) echo "Rscript bench/aggregate.R rem1000 aggregated 3000" ;;
    simulate) echo "Rscript bench/simulate.R $2" ;;
    evaluate) echo "Rscript bench/evaluate.R $2 readme stream" ;;
    pertime) echo "Rscript bench/evaluate.R $2 pertime" ;;
    fit) echo "Rscript bench/models.R $2" ;;
    *) echo "unknown workload: $1" >&2; return 2 ;;
  esac
}

# One whole-process run; appends its figures to the table.
run() {
  workload=$1 side=$2 pair=$3 lib=$4
  log="$out/$workload.$side.$pair.log"
  load=$(cut -d' ' -f1 /proc/loadavg)
  cmd=$(command_of "$workload" "$lib")
  # shellcheck disable=SC2086
  if ! DYADIX_LIB="$lib" /usr/bin/time -f 'process %e %U %S %M' -o "$log.time" timeout 900 $cmd > "$log" 2>&1; then
    echo "  $workload ($side, pair $pair) failed; see $log" >&2
  fi
  {
    awk -v w="$workload" -v s="$side" -v p="$pair" -v l="$load" \
      '$1 == "figure" { printf "%s\t%s\t%s\t%s\t%s\t%s\n", w, s, p, l, $2, $3 }' "$log"
    awk -v w="$workload" -v s="$side" -v p="$pair" -v l="$load" \
      '$1 == "process" { printf "%s\t%s\t%s\t%s\tprocess_wall_s\t%s\n%s\t%s\t%s\t%s\tprocess_cpu_s\t%s\n%s\t%s\t%s\t%s\tprocess_peak_mb\t%s\n",
                         w, s, p, l, $2, w, s, p, l, $3 + $4, w, s, p, l, $5 / 1024 }' "$log.time"
  } >> "$table"
}

# Output lines that do not depend on timing.
results() {
  grep -Ev '^figure |^dyadix from |[0-9] s\b|per second|per test' "$1" || true
}

echo "before: $before"
echo "after:  $after"
echo "$pairs pairs per workload; started $(date '+%F %T'), load $(cut -d' ' -f1-3 /proc/loadavg)"
for lib in "$before" "$after"; do  # warm the file cache
  Rscript -e ".libPaths(c('$lib', .libPaths())); suppressPackageStartupMessages(library(dyadix))" > /dev/null
done
for w in $workloads; do
  command_of "$w" x > /dev/null
  echo "$w: $(command_of "$w" LIB)"
  i=1
  while [ "$i" -le "$pairs" ]; do
    if [ $((i % 2)) -eq 1 ]; then
      run "$w" before "$i" "$before"; run "$w" after "$i" "$after"
    else
      run "$w" after "$i" "$after"; run "$w" before "$i" "$before"
    fi
    i=$((i + 1))
  done
  results "$out/$w.before.1.log" > "$out/$w.before.results"
  results "$out/$w.after.1.log" > "$out/$w.after.results"
  if cmp -s "$out/$w.before.results" "$out/$w.after.results"; then
    echo "  results agree"
  else
    echo "  results DIFFER: diff $out/$w.before.results $out/$w.after.results"
  fi
done
echo "finished $(date '+%F %T'), load $(cut -d' ' -f1-3 /proc/loadavg)"

Rscript - "$table" <<'EOF'
x <- read.delim(commandArgs(trailingOnly = TRUE)[1], stringsAsFactors = FALSE)
options(width = 200)
number <- function(v) format(signif(v, 4), scientific = FALSE, big.mark = ",")
rows <- list()
for (key in unique(paste(x$workload, x$figure))) {
  d <- x[paste(x$workload, x$figure) == key, ]
  b <- d[d$side == "before", ]
  a <- d[d$side == "after", ]
  both <- intersect(b$pair, a$pair)
  pairwise <- a$value[match(both, a$pair)] / b$value[match(both, b$pair)]
  ratio <- median(a$value) / median(b$value)
  rate <- grepl("per_s$", d$figure[1])
  rows[[key]] <- data.frame(workload = d$workload[1], figure = d$figure[1], n = length(both),
                            before = number(median(b$value)), after = number(median(a$value)),
                            after_over_before = round(ratio, 3), pairwise = round(median(pairwise), 3),
                            speedup = round(if (rate) ratio else 1 / ratio, 2),
                            load = sprintf("%.1f-%.1f", min(d$load), max(d$load)))
}
out <- do.call(rbind, rows)
rownames(out) <- NULL
cat("\nMedians (after_over_before: ratio of the medians; pairwise: median of the pair-by-pair ratios;\n",
    "speedup > 1: after faster or smaller)\n", sep = "")
print(out, right = FALSE)
EOF
