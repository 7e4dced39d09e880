# Clear errors from the modelling interface for inputs that once reached R
# or library internals: each case must stop with a simpleError naming the
# argument.

entry_error_fixture <- function() {
  ev <- data.frame(time = 1:6, sender = c("a", "b", "c", "a", "b", "c"),
                   receiver = c("b", "c", "a", "c", "a", "b"), stringsAsFactors = FALSE)
  talks <- data.frame(sender = c("a", "c", "a", "b", "a", "c"), receiver = c("b", "d", "b", "c", "b", "d"),
                      start = c(1, 2, 4, 5, 6.2, 6.6), end = c(1.5, 3, 4.5, 6, 6.5, 6.9), stringsAsFactors = FALSE)
  # Fits of six events: their coefficients do not matter here, so the fits'
  # warnings about them are not shown.
  suppressWarnings(list(ev = ev, talks = talks,
                        rem_fit = rem(~ inertia + reciprocity, ev, actors = c("a", "b", "c", "d"), end_time = 7),
                        dem_fit = dem(~ inertia, ~ inertia, events = talks, actors = c("a", "b", "c", "d"),
                                      end_time = 7)))
}

test_that("malformed fits, held-out times, counts and collinear terms end in errors naming the argument", {
  f <- entry_error_fixture()
  fake <- structure(list(), class = class(f$rem_fit))
  no_spec <- f$rem_fit
  no_spec$spec <- NULL
  dated <- transform(f$ev, time = as.Date(time + 10, origin = "2020-01-01"))
  listed <- f$talks[5:6, ]
  listed$sender <- as.list(listed$sender)
  same_time <- transform(f$ev, time = 1)
  shifted <- transform(f$talks[5:6, ], start = start + 10, end = end + 10)
  shifted_dated <- transform(shifted, start = as.POSIXct(start, origin = "2020-01-01", tz = "UTC"),
                             end = as.POSIXct(end, origin = "2020-01-01", tz = "UTC"))
  cases <- list(
    list(call = quote(predict(fake, f$ev)), arg = "object"),
    list(call = quote(predict(no_spec, f$ev)), arg = "object"),
    list(call = quote(evaluate(no_spec, f$ev)), arg = "fit"),
    list(call = quote(simulate(fake, n_events = 3)), arg = "object"),
    list(call = quote(interval_table(no_spec)), arg = "fit"),
    list(call = quote(fixef(fake)), arg = "object"),
    list(call = quote(evaluate(f$rem_fit, dated)), arg = "newdata", what = "Date"),
    list(call = quote(predict(f$dem_fit, shifted, type = "loglik")), arg = NA),
    list(call = quote(predict(f$dem_fit, shifted_dated, type = "loglik")), arg = "newdata", what = "POSIXct"),
    list(call = quote(evaluate(f$dem_fit, transform(shifted, start = as.Date(start, origin = "2020-01-01")))),
         arg = "newdata", what = "'start' and 'end'"),
    list(call = quote(evaluate(f$dem_fit, listed)), arg = "newdata", what = "sender"),
    list(call = quote(simulate(f$rem_fit, nsim = 2^31)), arg = "nsim"),
    list(call = quote(simulate_rem(~ inertia, actors = 1e10, coef = c("(Intercept)" = -1, inertia = 0.5),
                                   n_events = 3)), arg = "actors"),
    list(call = quote(rem(~ inertia + reciprocity, same_time, actors = c("a", "b", "c", "d"), end_time = 7)),
         arg = "formula", what = "reciprocity")
  )
  for (case in cases) {
    e <- tryCatch({ eval(case$call); NULL }, error = function(e) e)
    label <- deparse(case$call)[1]
    if (is.na(case$arg)) {  # a valid call, kept as a control
      expect_null(e, label = label)
      next
    }
    expect_s3_class(e, "simpleError")
    expect_match(conditionMessage(e), paste0("'", case$arg, "'"), fixed = TRUE, label = label)
    if (!is.null(case$what)) expect_match(conditionMessage(e), case$what, fixed = TRUE, label = label)
  }
})
