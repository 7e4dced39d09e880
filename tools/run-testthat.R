# Runs the testthat suite against the package installed in .lib and writes
# "passed failed" (counted per test block) to the file given as argument.
# Optional arguments: the library (default .lib) and a regular expression of
# test files to leave out (matched against the name without "test-" and ".R").
args <- commandArgs(trailingOnly = TRUE)
out_file <- args[1]
lib <- if (length(args) > 1) args[2] else ".lib"
leave_out <- if (length(args) > 2 && nzchar(args[3])) args[3] else NULL
.libPaths(c(normalizePath(lib), .libPaths()))
suppressPackageStartupMessages({
  library(testthat)
  library(dyadix)
})
res <- as.data.frame(test_dir("tests/testthat", filter = leave_out, invert = TRUE,
                              reporter = ProgressReporter$new(show_praise = FALSE),
                              stop_on_failure = FALSE, load_package = "none"))
failed <- sum(res$failed > 0 | res$error)
passed <- nrow(res) - failed
writeLines(paste(passed, failed), out_file)
