# Sampled risk sets: the rate models fitted on case-control samples drawn in
# one replay of the stream. Each modelled event is kept with probability
# sample_events; a kept event gets `controls` dyads drawn uniformly without
# replacement from the dyads at risk at that instant. The ordinal likelihood
# fits the conditional logit stratified by event (nested case-control); the
# interval likelihood fits the weighted Poisson likelihood whose weights are
# the rows' inverse inclusion probabilities, an unbiased estimate of the full
# log-likelihood. Replicates are drawn in the same pass and combined.

# The sampling settings of rem() and dem(), checked; NULL without controls.
sampling_setting <- function(controls, sample_events, replicates, seed, given) {
  if (is.null(controls)) {
    extra <- names(given)[given]
    if (length(extra))
      input_error("'", extra[1], "' sets how risk sets are sampled; give 'controls' (the number of control ",
                  "dyads per event) to sample them")
    return(NULL)
  }
  whole <- function(x, arg, low, what) {
    if (!is.numeric(x) || length(x) != 1 || !is.finite(x) || x != trunc(x) || x < low || x > 4294967295)
      input_error("'", arg, "' must be one whole number >= ", low, " (", what, "), not ", value_text(x))
    as.numeric(x)
  }
  stratified <- !is.null(names(controls))
  if (stratified) {
    if (!is.numeric(controls) || length(controls) != 2 || !setequal(names(controls), c("past", "new")) ||
        !all(is.finite(controls)) || any(controls != trunc(controls)) || any(controls < 0) || sum(controls) < 1 ||
        any(controls > 4294967295))
      input_error("'controls' must be one whole number >= 1 (control dyads per event) or c(past = , new = ), ",
                  "whole numbers >= 0 of controls among the dyads with and without a past event, not ",
                  value_text(controls))
    controls <- c(past = as.numeric(controls[["past"]]), new = as.numeric(controls[["new"]]))
  } else controls <- whole(controls, "controls", 1, "control dyads per event")
  if (!is.numeric(sample_events) || length(sample_events) != 1 || !is.finite(sample_events) ||
      sample_events <= 0 || sample_events > 1)
    input_error("'sample_events' must be one probability in (0, 1] (the share of events sampled), not ",
                value_text(sample_events))
  replicates <- whole(replicates, "replicates", 1, "samples drawn in the pass")
  if (replicates > 1e4) input_error("'replicates' must be at most 10000, not ", value_text(replicates))
  if (is.null(seed)) seed <- floor(stats::runif(1) * 4294967295)
  seed <- whole(seed, "seed", 0, "the seed of the samples")
  list(controls = controls, stratified = stratified, sample_events = as.numeric(sample_events),
       replicates = replicates, seed = seed)
}

# Fails naming 'controls' when the sampled fit cannot take model m.
check_sampling_model <- function(m, method) {
  if (is.null(m$sampling)) return(invisible())
  if (method == "table")
    input_error("'controls': sampled risk sets are drawn on the event stream; method = \"table\" fits the ",
                "full risk sets (leave 'controls' out for it)")
  refusal <- if (has_periods(m)) "they are drawn without tv() terms so far"
  if (is.null(refusal) && !m$directed) refusal <- "they are drawn in directed networks so far"
  if (is.null(refusal) && m$effects != "none") refusal <- "they are drawn without actor effects ('effects') so far"
  if (!is.null(refusal))
    input_error("'controls': sampled risk sets cannot be drawn for this model: ", refusal,
                "; leave 'controls' out and use method = \"table\"")
  if (m$sampling$stratified && m$model == "dem")
    input_error("'controls': controls stratified by past events are drawn for rem() so far; give dem() one number")
}

# The case-control rows of part k: a numeric matrix (replicate, stratum,
# time, sender, receiver, case, weight, span, at_risk, group, set_weight,
# statistics).
sampled_rows <- function(m, k, progress = FALSE) {
  inputs <- stream_columns(m, k)
  s <- m$sampling
  settings <- function(seed) {
    if (s$stratified) c(s$controls[["new"]], s$sample_events, s$replicates, seed, m$likelihood == "interval", TRUE,
                        s$controls[["past"]])
    else c(s$controls, s$sample_events, s$replicates, seed, m$likelihood == "interval", FALSE, 0)
  }
  one <- c(inputs[c("description", "columns", "roles", "intercept", "risk")], list(progress = progress))
  if (isTRUE(m$shards > 1)) {
    events <- replay_events(m)
    bounds <- shard_bounds(events[, 1], replay_changepoints(events, inputs$description), m$shards,
                           start = history_end(m))
  } else bounds <- NULL
  rows <- tryCatch({
    if (!length(bounds)) sampled_chunks(m, c(one, list(sampling = settings(s$seed))))
    else {
      # Time blocks, one future each: a block replays the events before it
      # to build the network and samples its own time with a seed of its own
      # derived from `seed`, so the rows do not depend on the plan.
      task_of <- function(j) {
        task <- shard_task(j, events, inputs$description, m$end_time, NULL, NULL, bounds, history_end(m))
        block <- one
        block$description <- task$description
        block$progress <- FALSE
        c(block, task[c("events", "start", "closing")],
          list(sampling = settings((s$seed + 2654435761 * (j - 1)) %% 4294967296)))
      }
      do.call(rbind, run_shards(length(bounds) + 1L, task_of, worker = sampled_block))
    }
  }, error = function(e) input_error(conditionMessage(e)))
  p <- m$parts[[k]]
  # Renamed only where the engine's names differ: renaming copies the matrix.
  want <- c(if (p$intercept) "(Intercept)", p$labels)
  if (!identical(colnames(rows)[-seq_len(11)], want)) colnames(rows)[-seq_len(11)] <- want
  rows
}

# The sampled rows of the whole stream in one pass fed chunk by chunk (of
# the event file, or cut from the stream in memory), so that the event
# matrix of the replay is never built whole.
sampled_chunks <- function(m, task) {
  run <- .Call(`_dyadix_case_control_start`, task$description, task$columns, task$roles, task$intercept, task$risk,
               history_end(m), m$end_time, task$sampling, stream_rows(m$stream), task$progress)
  done <- FALSE
  # A pass stopped between chunks (an error, Ctrl-C) is ended at once, with its progress bar.
  on.exit(if (!done) try(.Call(`_dyadix_case_control_finish`, run), silent = TRUE))
  chunk <- replay_chunker(m)
  # R's collector runs by the size of R's heap, blind to the native state
  # growing beside it, so the chunks' temporaries would pile up (to a few
  # times the live heap, the user's events included) before it ran: they are
  # collected every 2^20 rows fed, a collection of the young generation.
  fed <- 0
  each_stream_chunk(m, function(time, sender, receiver, kind, last) {
    .Call(`_dyadix_case_control_feed`, run, chunk(time, sender, receiver, kind, last))
    fed <<- fed + length(time)
    if (fed >= 1048576) {
      fed <<- 0
      gc(full = FALSE)
    }
  })
  done <- TRUE
  .Call(`_dyadix_case_control_finish`, run)
}

# The number of event rows (starts and ends) of a stream.
stream_rows <- function(stream) if (is_file_stream(stream)) stream$n_rows else length(stream$time)

# What a worker runs: the sampled rows of one time block.
sampled_block <- function(task) {
  .Call(`_dyadix_case_control`, task$description, task$columns, task$roles, task$intercept, task$risk, task$events,
        task$start, task$closing, task$sampling, task$progress)
}

# One replicate's fit of sampled rows `r` (a matrix as sampled_rows gives) of
# the rate model given by argument `arg`.
sampled_replicate_fit <- function(r, names, m, control, arg) {
  X <- r[, names, drop = FALSE]
  case <- r[, "case"]
  stratum <- match(r[, "stratum"], unique(r[, "stratum"]))
  if (m$likelihood == "ordinal") {
    # The conditional logit compares the rows of a risk set with each other: a
    # term that takes one value within every sampled risk set has no effect
    # on it (with few controls among many dyads, e.g. a dyad count that is
    # zero on the controls and the cases alike).
    first <- match(stratum, stratum)
    flat <- names[vapply(names, function(v) all(X[, v] == X[first, v]), TRUE)]
    if (length(flat))
      input_error("'", arg, "': the term '", flat[1], "' takes one value within every sampled risk ",
                  "set of replicate ", r[1, "replicate"], ", so the conditional logit cannot estimate its effect; ",
                  "raise 'controls' or drop the term")
    # The conditional logit with the rows' weights in their risk sets (equal
    # within a risk set unless the controls are stratified): the Poisson
    # likelihood with one effect per stratum and the weights as exposures,
    # the effects profiled out, whose Newton steps hold up where the
    # estimates lie far from 0.
    f <- withCallingHandlers(
      fit_poisson(X, case, r[, "set_weight"], sender = stratum, n_senders = max(stratum), control = control),
      error = function(e) {
        msg <- conditionMessage(e)
        if (grepl("and the actor effects on the rows that carry weight", msg, fixed = TRUE))
          stop(sub("and the actor effects on the rows that carry weight", "within the sampled risk sets", msg,
                   fixed = TRUE), call. = FALSE)
      })
    eta <- drop(X %*% f$coefficients) + log(r[, "set_weight"])
    top <- stats::ave(eta, stratum, FUN = max)
    loglik <- sum(case * eta) - sum(log(rowsum(exp(eta - top), stratum, reorder = FALSE)) +
                                      top[!duplicated(stratum)])
    return(list(coefficients = f$coefficients, vcov = f$vcov, loglik = loglik, converged = f$converged,
                iterations = f$iterations, infinite = f$infinite))
  }
  # Scaled by p (cases weigh 1/p): the same maximum, with case counts 0 or 1.
  exposure <- r[, "weight"] * r[, "span"] * m$sampling$sample_events
  f <- fit_poisson(X, case, exposure, control = control)
  b <- f$coefficients
  eta <- drop(X %*% b)
  # The weighted log-likelihood estimates the full one (sum of the log-rates
  # of the events minus the integrated rate) without bias.
  loglik <- sum(r[, "weight"] * (case * eta - r[, "span"] * exp(eta)))
  V <- sampled_interval_vcov(r, X, eta, m$sampling$sample_events)
  dimnames(V) <- list(names, names)
  list(coefficients = b, vcov = V, loglik = loglik, converged = f$converged, iterations = f$iterations,
       infinite = f$infinite)
}

# The variance of a replicate's interval estimate: A^-1 (A + S) A^-1, with A
# the weighted information (which estimates the full fit's) and S the
# variance the sampling adds to the score: within each sampled stratum that
# of the controls' estimate of the stratum's integrated rate (N^2 (1/m - 1/N)
# times the sample covariance of the controls' rate-weighted statistics, N
# dyads to draw m from), and the variance of keeping a stratum with
# probability p ((1 - p) / p of its score contribution squared), both
# weighted 1/p^2 as the strata kept stand for all.
sampled_interval_vcov <- function(r, X, eta, p) {
  stratum <- match(r[, "stratum"], unique(r[, "stratum"]))
  # Stratified controls: each group of a stratum is a sample of its own.
  group <- match(2 * r[, "stratum"] + r[, "group"], unique(2 * r[, "stratum"] + r[, "group"]))
  draw <- r[, "weight"] * p         # N / m for a control, 1 for a case
  z <- r[, "span"] * exp(eta) * X
  A <- crossprod(X, r[, "weight"] * r[, "span"] * exp(eta) * X)
  u <- rowsum(r[, "case"] * X - draw * z, stratum, reorder = FALSE)
  S <- (1 - p) / p^2 * crossprod(u)
  control <- r[, "case"] == 0
  if (!any(control)) return(chol2inv(chol(A)) %*% (A + S) %*% chol2inv(chol(A)))
  G <- max(group)
  m <- tabulate(group[control], nbins = G)
  N <- numeric(G)
  N[group[control]] <- draw[control] * m[group[control]]
  c_k <- ifelse(m > 1, N^2 * (1 / m - 1 / pmax(N, 1)) / pmax(m - 1, 1), 0) / p^2
  sums <- rowsum(z[control, , drop = FALSE], group[control], reorder = FALSE)
  at <- as.integer(rownames(sums))
  S <- S + crossprod(z[control, , drop = FALSE] * sqrt(c_k[group[control]])) -
    crossprod(sums * sqrt(c_k[at] / m[at]))
  Ai <- chol2inv(chol(A))
  Ai %*% (A + S) %*% Ai
}

# The sampled fit of part k: every replicate fitted, then combined. The
# estimate is the replicates' mean. W, the mean of the replicates' variances,
# estimates the variance of one replicate's estimate (the full fit's plus the
# sampling variance); B, the covariance of the estimates between replicates,
# the sampling variance. The mean's variance is then W - B + B / R (W when
# that is not positive definite, or with one replicate).
sampled_fit_part <- function(m, k, control, progress = FALSE) {
  p <- m$parts[[k]]
  names <- c(if (p$intercept) "(Intercept)", p$labels)
  rows <- sampled_rows(m, k, progress)
  R <- m$sampling$replicates
  of <- split(seq_len(nrow(rows)), factor(rows[, "replicate"], levels = seq_len(R)))
  fits <- lapply(seq_len(R), function(j) {
    r <- rows[of[[j]], , drop = FALSE]
    if (!any(r[, "case"] == 1))
      input_error("'sample_events': replicate ", j, " sampled no event of '", p$arg, "'; raise sample_events")
    f <- fit_warnings_as(paste0("replicate ", j, " of the sampled fit"),
                         fit_errors_as(m, k, sampled_replicate_fit(r, names, m, control, p$arg)))
    # A replicate's temporaries (copies of its rows, its design) are collected
    # before the next one's: R's collector, going by a heap that holds all the
    # rows, would let them pile up to several times one replicate's.
    rm(r)
    if (R > 1) gc(full = FALSE)
    f
  })
  est <- do.call(rbind, lapply(fits, `[[`, "coefficients"))
  colnames(est) <- names
  rownames(est) <- NULL
  W <- Reduce(`+`, lapply(fits, `[[`, "vcov")) / R
  B <- if (R > 1) stats::cov(est) else W * 0
  V <- W - (1 - 1 / R) * B
  if (is.null(tryCatch(chol(V), error = function(e) NULL))) V <- W
  dimnames(V) <- dimnames(W) <- dimnames(B) <- list(names, names)
  # Per replicate: the sampled events (cases), the strata and the rows.
  cases <- vapply(of, function(i) sum(rows[i, "case"]), 0)
  strata <- vapply(of, function(i) length(unique(rows[i, "stratum"])), 0)
  list(coefficients = colMeans(est), vcov = V, loglik = mean(vapply(fits, `[[`, 0, "loglik")),
       df = length(names), iterations = max(vapply(fits, function(f) as.numeric(f$iterations), 0)),
       converged = all(vapply(fits, function(f) isTRUE(f$converged), TRUE)),
       infinite = intersect(names, unlist(lapply(fits, `[[`, "infinite"))), nobs = mean(cases),
       n_intervals = NA_real_, n_rows = NA_real_, risk_totals = NULL,
       sampled = list(estimates = est, within = W, between = B, events = modelled_count(m, k),
                      cases = unname(cases), strata = unname(strata), rows = unname(lengths(of))))
}

# The sampled fit of every part: the end rate of a durational model has few
# dyads at risk and is fitted exactly on the stream.
sampled_fits <- function(m, control, progress) {
  fits <- lapply(names(m$parts), function(k) {
    if (m$parts[[k]]$risk == "end") {
      # The exact fit replays the whole stream at every step: from a file it is read into memory.
      if (is_file_stream(m$stream)) m$stream <- file_stream_in_memory(m)
      stream_fit_part(m, k, control, progress)
    }
    else sampled_fit_part(m, k, control, progress)
  })
  names(fits) <- names(m$parts)
  fits
}

replicate_estimates <- function(fit) {
  check_fit(fit, "fit")
  if (is.null(fit$spec$sampling))
    input_error("'fit' was fitted on the full risk sets; replicate estimates come from fits with 'controls'")
  parts <- Filter(Negate(is.null), lapply(fit$models, function(f) f$sampled$estimates))
  if (length(parts) == 1) return(parts[[1]])
  do.call(cbind, Map(function(e, k) {
    colnames(e) <- paste0(k, ":", colnames(e))
    e
  }, parts, names(parts)))
}

sampled_table <- function(fit, progress = FALSE) {
  check_fit(fit, "fit")
  check_flag(progress, "progress")
  m <- fit$spec
  if (is.null(m$sampling))
    input_error("'fit' was fitted on the full risk sets; sampled tables come from fits with 'controls' ",
                "(interval_table() gives the full table)")
  parts <- names(m$parts)[vapply(m$parts, function(p) p$risk != "end", TRUE)]
  out <- lapply(parts, function(k) {
    rows <- sampled_rows(m, k, progress)
    d <- as.data.frame(rows, check.names = FALSE)
    d$time <- from_clock(rows[, "time"], m$stream$scale)
    d$sender <- m$labels[rows[, "sender"]]
    d$receiver <- m$labels[rows[, "receiver"]]
    for (v in c("replicate", "stratum", "case", "group")) d[[v]] <- as.integer(d[[v]])
    if (m$model == "dem") d <- cbind(rate = k, d, stringsAsFactors = FALSE)
    d
  })
  do.call(rbind, out)
}

# What summary() says about the sampling: how the risk sets were drawn, then
# the counts of each replicate's sample.
sampling_note <- function(object) {
  s <- object$spec$sampling
  if (is.null(s)) return(NULL)
  sampled <- Filter(function(f) !is.null(f$sampled), object$models)
  f <- sampled[[1]]$sampled
  drawn <- if (s$stratified)
    paste0(s$controls[["past"]], " and ", s$controls[["new"]], " dyads per event drawn uniformly among the dyads at ",
           "risk with and without a past event (Borgan-Goldstein-Langholz weights; the case counts as one of its group's)")
  else paste0(s$controls, " control dyad", if (s$controls > 1) "s", " per event drawn uniformly among the dyads at risk")
  several <- s$replicates > 1
  # One count per replicate: one number when they agree, a list of a few, else their range.
  counts <- function(x) {
    if (all(x == x[1])) return(format(x[1], scientific = FALSE))
    if (length(x) <= 5) return(paste(format(x, scientific = FALSE, trim = TRUE), collapse = ", "))
    paste0(format(min(x), scientific = FALSE), " to ", format(max(x), scientific = FALSE), " (mean ",
           format(mean(x), digits = 4), ")")
  }
  paste0("Sampled risk sets: ", drawn,
         if (s$sample_events < 1) paste0("; each of the ", format(f$events, scientific = FALSE), " events sampled with probability ", s$sample_events),
         if (length(object$models) > 1) paste0(" (", names(sampled)[1], " rate; the end rate is exact)"), ".",
         "\nReplicates: ", s$replicates, " (seed ", format(s$seed, scientific = FALSE), ")", if (several) "; per replicate" else ":",
         " ", counts(f$cases), " sampled event", if (any(f$cases != 1)) "s", ", ", counts(f$strata),
         if (object$likelihood == "ordinal") " risk sets (strata)" else " strata (stretches of time at risk)", ", ",
         counts(f$rows), " rows.",
         "\nEstimates: ", if (several) "the replicates' mean; standard errors from the mean model-based " else
           "standard errors from the model-based ",
         if (object$likelihood == "interval") "(design-based) " else "", "variance",
         if (several) " and the between-replicate variance", ".",
         if (object$likelihood == "interval") "\nLog-likelihood: the weighted estimate of the full one."
         else "\nLog-likelihood: the partial log-likelihood of the sampled risk sets.")
}
