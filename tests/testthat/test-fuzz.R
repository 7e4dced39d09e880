# Fuzz test of the routine boundary (driver in fuzz-driver.R): every
# registered routine, one argument at a time malformed, each call in a forked
# child of a memory-limited R process. Seeded and bounded here; `make fuzz`
# runs every value. DYADIX_FUZZ_PER_ARG and DYADIX_FUZZ_SEED override the
# bounds; DYADIX_FUZZ_NO_ULIMIT drops the memory limit (sanitizer builds
# reserve more address space than any limit allows).

run_fuzz_child <- function(seed, per_arg) {
  driver <- normalizePath(test_path("fuzz-driver.R"))
  result <- tempfile(fileext = ".rds")
  on.exit(unlink(result))
  rscript <- file.path(R.home("bin"), "Rscript")
  run <- paste(shQuote(rscript), shQuote(driver), seed, per_arg, shQuote(result))
  limit <- if (nzchar(Sys.getenv("DYADIX_FUZZ_NO_ULIMIT"))) "" else "ulimit -v 4000000 && "
  status <- system2("sh", c("-c", shQuote(paste0(limit, "exec ", run))),
                    env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = ":"))),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0 || !file.exists(result)) stop("the fuzz driver itself failed (status ", status, ")")
  readRDS(result)
}

test_that("every routine returns or raises an R error for malformed arguments", {
  skip_on_os("windows")
  seed <- as.integer(Sys.getenv("DYADIX_FUZZ_SEED", "20261214"))
  per_arg <- as.integer(Sys.getenv("DYADIX_FUZZ_PER_ARG", "1"))
  failures <- run_fuzz_child(seed, per_arg)
  expect_gt(attr(failures, "n_calls"), 0)
  shown <- with(failures, paste0(routine, " argument ", argument, " = ", value, ": ", outcome, " ", detail))
  expect(nrow(failures) == 0, paste(c("Calls that did not end cleanly:", shown), collapse = "\n"))
})
