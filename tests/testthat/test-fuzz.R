# Fuzz tests (driver in fuzz-driver.R): every registered routine and every
# entry point of the modelling interface (cases in fuzz-entries.R), one
# argument at a time malformed, each call in a forked child of a
# memory-limited R process. Seeded and bounded here; `make fuzz` runs every
# value. DYADIX_FUZZ_PER_ARG and DYADIX_FUZZ_SEED override the
# bounds; DYADIX_FUZZ_NO_ULIMIT drops the memory limit (sanitizer builds
# reserve more address space than any limit allows).

run_fuzz_child <- function(seed, per_arg, target) {
  driver <- normalizePath(test_path("fuzz-driver.R"))
  result <- tempfile(fileext = ".rds")
  on.exit(unlink(result))
  rscript <- file.path(R.home("bin"), "Rscript")
  run <- paste(shQuote(rscript), shQuote(driver), seed, per_arg, shQuote(result), target)
  limit <- if (nzchar(Sys.getenv("DYADIX_FUZZ_NO_ULIMIT"))) "" else "ulimit -v 4000000 && "
  status <- system2("sh", c("-c", shQuote(paste0(limit, "exec ", run))),
                    env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = ":"))),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0 || !file.exists(result)) stop("the fuzz driver itself failed (status ", status, ")")
  readRDS(result)
}

fuzz_settings <- function() {
  list(seed = as.integer(Sys.getenv("DYADIX_FUZZ_SEED", "20261214")),
       per_arg = as.integer(Sys.getenv("DYADIX_FUZZ_PER_ARG", "1")))
}

expect_clean_fuzz_run <- function(target, heading) {
  skip_on_os("windows")
  s <- fuzz_settings()
  failures <- run_fuzz_child(s$seed, s$per_arg, target)
  expect_gt(attr(failures, "n_calls"), 0)
  shown <- with(failures, paste0(routine, " argument ", argument, " = ", value, ": ", outcome, " ", detail))
  expect(nrow(failures) == 0, paste(c(heading, shown), collapse = "\n"))
}

test_that("every routine returns or raises an R error for malformed arguments", {
  expect_clean_fuzz_run("routines", "Calls that did not end cleanly:")
})

test_that("every entry point returns or stops with a clear error naming the malformed argument", {
  expect_clean_fuzz_run("entries", "Calls that did not end in a result or a clear error about an argument:")
})
