# Runs the testthat suite against the package installed in .lib and writes
# "passed failed" (counted per test block) to the file given as argument.
args <- commandArgs(trailingOnly = TRUE)
out_file <- args[1]
lib <- if (length(args) > 1) args[2] else ".lib"
.libPaths(c(normalizePath(lib), .libPaths()))
suppressPackageStartupMessages({
  library(testthat)
  library(dyadix)
})
res <- as.data.frame(test_dir("tests/testthat", reporter = ProgressReporter$new(show_praise = FALSE),
                              stop_on_failure = FALSE, load_package = "none"))
failed <- sum(res$failed > 0 | res$error)
passed <- nrow(res) - failed
writeLines(paste(passed, failed), out_file)
