# The demo script of `make demo`, run at a reduced size.
test_that("the demo runs and writes its plots and report", {
  script <- file.path("..", "..", "demo", "dyadix-demo.R")
  skip_if_not(file.exists(script), "demo script not in this tree")
  env <- new.env()
  sys.source(script, envir = env)
  out <- file.path(tempdir(), "dyadix-demo")
  unlink(out, recursive = TRUE)
  res <- NULL
  utils::capture.output(res <- env$run_demo(out, small = TRUE))
  expect_setequal(basename(res$plots), c("coefficients_wtc.png", "activity_wtc.png", "evaluation_wtc.png",
                                         "coefficients_simulated.png", "evaluation_simulated.png", "zph_wtc.png",
                                         "gof_wtc.png"))
  expect_true(all(file.size(res$plots) > 1000))
  expect_true(all(readBin(res$plots[1], "raw", 8) == as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a))))
  report <- readLines(res$report)
  expect_true(any(grepl("recall", report)))
  expect_gt(res$evaluation$wtc$recall_10[1], res$evaluation$wtc$recall_10[2])
  expect_true(any(grepl("covered", report)))
  expect_gt(res$evaluation$simulated$recall_10[1], res$evaluation$simulated$recall_10[2])
})
