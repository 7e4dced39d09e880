# Shared by the R benchmarks: elapsed and CPU time and peak memory of one call. Peak
# memory is the growth of the process's peak resident set (VmHWM) during the
# call, after the inputs are built; /proc/self/clear_refs resets the peak.
status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}
measure <- function(expr_fn) {
  invisible(gc())
  writeLines("5", "/proc/self/clear_refs")
  base <- status_kb("VmRSS")
  t <- system.time(res <- expr_fn())
  list(seconds = t[["elapsed"]], cpu = t[["user.self"]] + t[["sys.self"]],
       peak_mb = (status_kb("VmHWM") - base) / 1024, result = res)
}
