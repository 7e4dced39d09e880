# The model description the verbs hand the engine: its table is the table of
# the same model in the positional form of the preprocessing routines, and a
# malformed description fails naming the element.

describe_fit <- function(fit) {
  m <- fit$spec
  list(m = m, d = dyadix:::model_description(m), p = positional_inputs(m), ev = dyadix:::replay_events(m))
}

test_that("a description and the positional form of its model give identical tables", {
  ev <- rem_stream(5, n = 5, m = 60)
  set.seed(2)
  x <- matrix(rnorm(25), 5)
  x <- x + t(x)
  tv <- list(`0` = x, `9.5` = 2 * x + 1)
  actors <- data.frame(actor = 1:5, a = c(2, 0, 1, 4, 3))
  ints <- dem_stream(6, n = 5, m = 40)
  fits <- list(
    rem(~ inertia + reciprocity(window = 2.5) + sig(inertia(window = 2.5), scale = 3) + log(degree_out_sender) +
          sig(dyad(x), scale = 2) + sig(dyad(tv)) + recip(sender(a)), ev, actors = actors,
        covariates = list(x = x, tv = tv)),
    rem(~ bin(inertia(window = 1)) + reciprocity(window = 4) + dyad(tv), ev, covariates = list(tv = tv),
        directed = FALSE, burn_in = 5),
    dem(~ inertia + sig(reciprocity(window = 1.5), scale = 0.5) + dyad(tv), ~ current_interaction + inertia, ints,
        covariates = list(tv = tv)),
    dem(~ inertia(window = 2) + log(degree_out_sender), ints, busy = FALSE))
  for (i in seq_along(fits)) {
    r <- describe_fit(fits[[i]])
    start <- dyadix:::history_end(r$m)
    got <- .Call(routine("model_table"), r$d, r$ev, start, r$m$end_time, FALSE)
    want <- if (r$m$model == "rem") {
      preprocess_rem(r$ev, r$p$natives, r$p$covariate_list, r$p$trans, length(r$m$labels), r$m$directed,
                     r$p$windows, start, r$m$end_time)
    } else {
      preprocess(r$ev, r$p$natives, r$p$covariate_list, r$p$trans, length(r$m$labels), r$m$directed, !r$m$busy,
                 r$p$windows, start, r$m$end_time)
    }
    expect_identical(got, want, info = i)
    agg <- .Call(routine("model_aggregated"), r$d, r$ev, start, r$m$end_time, TRUE, FALSE, FALSE, FALSE)
    want_agg <- if (r$m$model == "rem") {
      preprocess_rem_aggregated(r$ev, r$p$natives, r$p$covariate_list, r$p$trans, length(r$m$labels),
                                r$m$directed, r$p$windows, start, r$m$end_time, sender_effects = TRUE)
    } else {
      preprocess_aggregated(r$ev, r$p$natives, r$p$covariate_list, r$p$trans, length(r$m$labels), r$m$directed,
                            !r$m$busy, r$p$windows, start, r$m$end_time, sender_effects = TRUE)
    }
    colnames(want_agg$table) <- colnames(agg$table)
    expect_identical(agg, want_agg, info = i)
  }
})

test_that("held-out scores of a description are those of the positional form of its model", {
  ev <- rem_stream(7, n = 5, m = 90)
  set.seed(4)
  x <- matrix(rnorm(25), 5)
  tv <- list(`0` = x, `30` = 2 * x + 1, `80` = x - 1)
  ints <- dem_stream(6, n = 5, m = 60)
  train <- ints[ints$end < ints$start[40], ]
  cases <- list(
    list(fit = rem(~ inertia + reciprocity(window = 2.5) + sig(dyad(tv), scale = 2), ev[1:60, ],
                   covariates = list(tv = tv), effects = "sender", end_time = ev$time[60]), test = ev[61:90, ]),
    list(fit = dem(~ inertia + reciprocity(window = 1.5) + dyad(tv), ~ current_interaction, train,
                   covariates = list(tv = tv)), test = ints[ints$start >= max(train$end), ]))
  for (cs in cases) {
    m <- cs$fit$spec
    mats <- dyadix:::held_out_matrices(m, dyadix:::held_out_stream(cs$fit, cs$test))
    d <- dyadix:::fitted_description(cs$fit)
    p <- positional_inputs(m)
    r <- d$rates
    positional <- list(mats$train, mats$test, p$natives, p$covariate_list, p$trans, length(m$labels),
                       r$beta_start, end_coefficients = if (is.null(r$beta_end)) numeric(0) else r$beta_end,
                       actor_effects = r$actor_start,
                       end_actor_effects = if (is.null(r$actor_end)) numeric(0) else r$actor_end,
                       directed = m$directed, ignore_availability = !m$busy, relational = m$model == "rem",
                       windows = p$windows, baseline = r$baseline_start, end_baseline = r$baseline_end)
    scores <- function(what, extra = 1) .Call(routine("model_scores"), d, mats$train, mats$test, what, extra, NULL, FALSE)
    expect_identical(c(scores("loglik")), do.call(get_oos_likelihood, positional), info = m$model)
    expect_identical(scores("rank", 4), do.call(get_probabilities_per_test_event, c(positional, extra = 4)),
                     info = m$model)
  }
})

test_that("a malformed description fails naming its element", {
  fit <- rem(~ inertia(window = 2) + sig(dyad(x), scale = 2), rem_stream(5, n = 4, m = 20),
             covariates = list(x = matrix(1:16, 4, 4)))
  r <- describe_fit(fit)
  run <- function(d) .Call(routine("model_table"), d, r$ev, 0, r$m$end_time, FALSE)
  with <- function(path, value) { d <- r$d; d[[path]] <- value; d }
  terms_with <- function(col, value) { d <- r$d; d$terms[[col]] <- value; d }
  cases <- list(
    list("not a list", "model description: must be a named list"),
    list(r$d[setdiff(names(r$d), "windows")], "element 'windows' is missing"),
    list(with("kind", "tem"), "'kind' must be \"rem\" or \"dem\""),
    list(with("n_actors", -1), "n_actors must be a non-negative whole number"),
    list(with("directed", NA), "directed must be"),
    list(with("windows", -2), "'windows' must be positive finite lengths"),
    list(with("covariates", list(matrix(1, 3, 3))), "covariate 1 is 3 x 3, not 4 x 4"),
    list(with("covariates", list(list(times = c(0, 1), values = list(matrix(1, 4, 4))))),
         "covariate 1 values must be a list of one matrix per measurement time"),
    list(terms_with("family", c("inertia", "inertiaa")), "term 2 ('sig(dyad(x), scale = 2)'): no registered term named 'inertiaa'"),
    list(terms_with("window", c(3, NA)), "term 1 ('inertia_wt2'): its window is not one of 'windows'"),
    list(terms_with("scale", c(NA, -1)), "the scale must be one positive number or NA"),
    list(terms_with("covariate", c(NA, 2)), "the covariate must be an index into 'covariates'"),
    list(terms_with("transformation", c("identity", "sigmoid")), "unknown transformation 'sigmoid'"),
    list(terms_with("label", "one"), "the columns of 'terms' must have one entry per term"))
  for (case in cases) {
    e <- condition_of(run(case[[1]]))
    expect_false(is.null(e), info = case[[2]])
    expect_match(conditionMessage(e), case[[2]], fixed = TRUE, info = case[[2]])
  }
})
