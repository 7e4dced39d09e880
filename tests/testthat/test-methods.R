# The standard methods of fitted event models (class "dyadix_fit"), as glm and
# coxph users expect them.

method_fits <- local({
  ev <- rem_stream(31, n = 5, m = 120)
  ints <- dem_stream(32)
  list(
    ev = ev, ints = ints,
    rem = rem(~ inertia + reciprocity + psABBA, ev),
    ordinal = rem(~ inertia + reciprocity + psABBA, ev, likelihood = "ordinal"),
    dem = dem(start = ~ inertia + reciprocity, end = ~ inertia, events = ints)
  )
})

test_that("every fit kind answers every method with the expected class and shape, or a clear error", {
  fits <- method_fits[c("rem", "ordinal", "dem")]
  is_anova <- function(x, rows) inherits(x, "anova") && identical(rownames(x), rows)
  terms_of <- function(f) {
    tl <- lapply(f$spec$parts, function(p) p$formula_labels)
    if (length(tl) == 1) tl[[1]] else unlist(Map(paste0, paste0(names(tl), ":"), tl), use.names = FALSE)
  }
  cases <- list(
    list("class", function(f) class(f), function(x, f) x[2] == "dyadix_fit" && length(x) == 2),
    list("coef(summary())", function(f) coef(summary(f)),
         function(x, f) is.matrix(x) && identical(rownames(x), names(coef(f))) &&
           identical(colnames(x), c("Estimate", "Std. Error", "z value", "Pr(>|z|)")) &&
           isTRUE(all.equal(x[, 2], sqrt(diag(vcov(f)))))),
    list("deviance", deviance, function(x, f) isTRUE(all.equal(x, -2 * as.numeric(logLik(f))))),
    list("extractAIC", extractAIC, function(x, f) isTRUE(all.equal(x, c(f$df, AIC(f))))),
    list("terms", terms, function(x, f) if (inherits(f, "dyadix_dem")) identical(names(x), c("start", "end")) &&
           all(vapply(x, inherits, TRUE, "terms")) else inherits(x, "terms")),
    list("model.matrix", model.matrix, function(x, f) {
      mats <- if (is.list(x)) x else list(x)
      named <- Map(function(m, k) paste0(if (length(mats) > 1) paste0(k, ":"), colnames(m)), mats, names(f$models))
      identical(unlist(named, use.names = FALSE), names(coef(f))) && all(vapply(mats, nrow, 0) > 0)
    }),
    list("model.frame", model.frame, function(x, f) is.data.frame(x) && nrow(x) == f$n_intervals),
    list("anova(fit)", anova, function(x, f) is_anova(x, c("NULL", terms_of(f))) &&
           isTRUE(all.equal(x$logLik[nrow(x)], as.numeric(logLik(f)))) && all(x$Chisq[-1] >= 0)),
    list("drop1", drop1, function(x, f) is_anova(x, c("<none>", terms_of(f))) && all(x$LRT[-1] >= 0)),
    list("predict()", predict, function(x, f) is.data.frame(x) && nrow(x) == length(f$spec$stream$time) &&
           "link" %in% names(x) && !anyNA(x$link)),
    list("predict(type = 'response')", function(f) predict(f, type = "response"),
         function(x, f) isTRUE(all.equal(x$rate, exp(predict(f)$link)))),
    list("tidy", function(f) tidy(f, conf.int = TRUE), function(x, f) {
      identical(names(x), c("term", "estimate", "std.error", "statistic", "p.value", "conf.low", "conf.high")) &&
        identical(x$term, names(coef(f))) && isTRUE(all.equal(unname(x$conf.low), unname(confint(f)[, 1])))
    }),
    list("glance", glance, function(x, f) nrow(x) == 1 && isTRUE(all.equal(x$AIC, AIC(f))) &&
           isTRUE(all.equal(x$BIC, BIC(f))) && x$nobs == nobs(f) && x$df == f$df),
    list("residuals", residuals, function(x, f) {
      mats <- if (is.list(x)) x else list(x)
      sum(vapply(mats, nrow, 0)) == nobs(f) && all(vapply(mats, is.matrix, TRUE))
    }),
    list("fitted", fitted, "fitted\\(\\) is not defined for event models; predict"),
    list("confint of an unknown coefficient", function(f) confint(f, "nope"),
         "'parm'.*'nope' is not one; the coefficients are '"),
    list("model.matrix of an unknown part", function(f) model.matrix(f, part = "middle"), "'part' must be one of"),
    list("drop1 of an unknown term", function(f) drop1(f, "nope"),
         "'scope' must name terms of the fit; the terms are '")
  )
  for (cs in cases) for (kind in names(fits)) {
    f <- fits[[kind]]
    label <- paste(cs[[1]], kind)
    if (is.character(cs[[3]])) {
      expect_error(cs[[2]](f), cs[[3]], info = label)
    } else {
      expect_true(cs[[3]](cs[[2]](f), f), label = label)
    }
  }
})

test_that("drop1() and sequential anova() equal the likelihood-ratio tests of refitted models", {
  ev <- method_fits$ev
  fit <- method_fits$rem
  d <- drop1(fit)
  for (term in c("inertia", "reciprocity", "psABBA")) {
    smaller <- update(fit, as.formula(paste("~ . -", term)))
    expect_equal(d[term, "LRT"], 2 * (as.numeric(logLik(fit)) - as.numeric(logLik(smaller))), tolerance = 1e-8,
                 info = term)
    expect_equal(d[term, "AIC"], AIC(smaller), tolerance = 1e-10, info = term)
  }
  expect_equal(drop1(fit, ~ reciprocity + psABBA), d[c("<none>", "reciprocity", "psABBA"), ], ignore_attr = TRUE)
  a <- anova(fit)
  # The model without terms: one rate for every dyad over the observation.
  n_dyads <- 20
  rate <- nrow(ev) / (n_dyads * max(ev$time))
  expect_equal(a["NULL", "logLik"], nrow(ev) * log(rate) - nrow(ev), tolerance = 1e-9)
  expect_equal(a["reciprocity", "logLik"],
               as.numeric(logLik(rem(~ inertia + reciprocity, ev))), tolerance = 1e-9)
  # Ordinal: the model without terms is the partial likelihood at zero (coxph's initial value).
  skip_if_not_installed("survival")
  suppressPackageStartupMessages(library(survival))
  tab <- interval_table(rem(~ inertia, ev))
  sets <- lapply(seq_len(nrow(ev)), function(k) {
    at <- tab$start < ev$time[k] & tab$end >= ev$time[k]
    data.frame(stratum = k, event = as.numeric(at & tab$sender == ev$sender[k] & tab$receiver == ev$receiver[k])[at],
               inertia = tab$inertia[at])
  })
  cl <- survival::clogit(event ~ inertia + strata(stratum), data = do.call(rbind, sets), method = "breslow")
  a <- anova(rem(~ inertia, ev, likelihood = "ordinal"))
  expect_equal(a$logLik, cl$loglik, tolerance = 1e-6)
})

test_that("predict() without new data gives the linear predictor of each training event's interval", {
  fit <- method_fits$rem
  ev <- method_fits$ev
  tab <- interval_table(fit)
  hit <- tab[tab$events > 0, ]
  eta <- drop(cbind(1, as.matrix(hit[c("inertia", "reciprocity", "psABBA")])) %*% coef(fit))
  p <- predict(fit)
  row <- match(paste(ev$time, ev$sender, ev$receiver), paste(hit$end, hit$sender, hit$receiver))
  expect_identical(p[c("time", "sender", "receiver")], data.frame(time = ev$time, sender = ev$sender,
                                                                  receiver = ev$receiver))
  expect_equal(p$link, unname(eta[row]), tolerance = 1e-12)
  # The log-likelihood is the sum of the events' log rates minus the integrated rate.
  X <- cbind(1, as.matrix(tab[c("inertia", "reciprocity", "psABBA")]))
  expect_equal(sum(p$link) - sum(tab$exposure * exp(X %*% coef(fit))), as.numeric(logLik(fit)), tolerance = 1e-9)
  d <- predict(method_fits$dem, type = "response")
  expect_identical(table(d$kind), table(rep(c("end", "start"), each = nrow(method_fits$ints))))
})

test_that("update() keeps the call as written and takes . ~ . formulas; step() runs", {
  ev <- method_fits$ev
  fit <- method_fits$rem
  first <- update(fit, events = ev[1:60, ])
  expect_identical(first$call$events, quote(ev[1:60, ]))
  expect_equal(nobs(first), 60)
  expect_identical(update(fit, events = ev[1:60, ], evaluate = FALSE)$events, quote(ev[1:60, ]))
  expect_identical(names(coef(update(fit, . ~ . - psABBA))), c("(Intercept)", "inertia", "reciprocity"))
  ints <- method_fits$ints
  d <- update(dem(start = ~ inertia + reciprocity, end = ~ inertia, events = ints), end = . ~ . + reciprocity)
  expect_identical(names(coef(d))[4:6], c("end:(Intercept)", "end:inertia", "end:reciprocity"))
  big <- rem(~ inertia + reciprocity + psABBA + degree_in_receiver, ev)
  s <- suppressMessages(step(big, trace = 0))
  expect_s3_class(s, "dyadix_rem")
  expect_lte(AIC(s), AIC(big))
  # model.frame() is the interval table, not a field of the fit matched in part.
  expect_identical(model.frame(fit), interval_table(fit))
})
