# The streaming fit: the exact maximum-likelihood fit of a relational event
# model computed by replaying the event stream once per Newton step on a
# sparse network state, with the risk-set sums kept as sums over senders and
# receivers plus corrections over the dyads with events, never forming the
# interval table.

# Why the streaming fit cannot take one of the terms of m (NULL when it can
# take them all), as the engine reads their declared behaviour: a pass over
# no events.
stream_term_refusal <- function(m) {
  for (k in names(m$parts)) {
    inputs <- stream_columns(m, k)
    inputs$events <- matrix(0, 0, 4)
    err <- tryCatch({
      stream_pass(m, k, numeric(length(inputs$columns) + inputs$intercept), inputs = inputs)
      NULL
    }, error = function(e) conditionMessage(e))
    if (!is.null(err)) return(err)
  }
  NULL
}

# The roles of the terms' covariates as the engine reads them.
stream_roles <- function(m) {
  vapply(m$terms, function(tm) if (is.null(tm$covariate)) "statistic" else tm$covariate$source, "")
}

# What the engine needs to know of part k besides the events: the
# description, its term columns, the covariate roles, the intercept and the
# dyads at risk.
stream_columns <- function(m, k) {
  p <- m$parts[[k]]
  list(description = model_description(m, attributes = TRUE), columns = as.numeric(match(p$labels, vapply(m$terms, `[[`, "", "label"))),
       roles = stream_roles(m), intercept = p$intercept,
       risk = switch(p$risk, event = "every", start = "start", end = "end"))
}

# The inputs of the passes of part k, prepared once; with shards or tv()
# terms, the time blocks: their bounds (the shards' of equal cost, as the
# table's shards cut them, and the breaks of the part's tv() terms in the
# scored time), and per block its own event rows, the description with the
# measurements up to its end and a checkpoint of the sparse state at its
# start (one replay of the network, here), so that every pass replays each
# event once. Each block lies in one period of every tv() term: its pass
# takes the coefficients of the periods in force (`block_columns`, their
# positions among the part's columns), whose sums it then adds to.
stream_inputs <- function(m, k) {
  inputs <- stream_columns(m, k)
  inputs$events <- ev <- replay_events(m)
  shards <- if (isTRUE(m$shards > 1))
    shard_bounds(ev[, 1], replay_changepoints(ev, inputs$description), m$shards,
                 start = history_end(m), share = stream_cost_share(ev, length(m$labels), history_end(m)))
  inputs$shards <- length(shards) + 1L
  labels <- m$parts[[k]]$labels
  breaks <- unlist(lapply(labels, function(lab) term_of(m, lab)$break_clock))
  if (any(breaks <= history_end(m))) {
    # A period that ends by the end of the burn-in has no modelled time.
    ends <- unlist(lapply(labels, function(lab) {
      term <- term_of(m, lab)
      if (is.null(term$break_clock)) Inf else term_periods(m, term)$bounds[-1]
    }))
    input_error("'", m$parts[[k]]$arg, "': the term '", period_columns(m, labels)[which(ends <= history_end(m))[1]],
                "' ends at or before 'burn_in', with no modelled time, so its effect cannot be estimated")
  }
  inputs$bounds <- sort(unique(c(shards, breaks[breaks > history_end(m)])))
  if (length(inputs$bounds) || length(breaks)) inputs$blocks <- stream_blocks(m, inputs)
  if (length(breaks)) {
    intercept <- if (m$parts[[k]]$intercept) 1L
    inputs$block_columns <- lapply(inputs$blocks, function(b)
      c(intercept, length(intercept) + columns_at(m, labels, b$closing)))
    inputs$n_columns <- length(intercept) + length(period_columns(m, labels))
  }
  inputs
}

# The part's coefficient names (without the intercept): each tv() term's one per period.
stream_labels <- function(m, k) period_columns(m, m$parts[[k]]$labels)

# Cost of a block's own event row in a pass, relative to a row that changes
# no receiver part: an event of a new dyad moves the receiver-side degrees of
# its actors, and such a change visits the stored dyads the actor receives
# (dyads so far / n on average). Measured by bench/stream.R cost on its
# workload (one pass in 10 blocks: 0.7 us per row + 0.33 us per new-dyad row
# and received dyad; see bench/README.md).
stream_row_cost <- c(row = 1, new_dyad_per_received = 0.47)

# share(k, K): the share of the rows before the k-th of K blocks of equal cost
# under stream_row_cost (rows up to `start` only build the network: no cost).
stream_cost_share <- function(events, n, start) {
  event <- events[, 4] == 1
  key <- ifelse(event, events[, 2] * (n + 1) + events[, 3], NA)
  new <- event & !duplicated(key, incomparables = NA)
  cost <- cumsum((stream_row_cost[["row"]] + stream_row_cost[["new_dyad_per_received"]] * new * cumsum(new) / n) *
                   (events[, 1] > start))
  function(k, K) (findInterval(k / K * cost[length(cost)], cost) + 1) / length(cost)
}

# The blocks' tasks: rows, description, scored time and the checkpoint to start from.
stream_blocks <- function(m, inputs) {
  ev <- inputs$events
  bounds <- inputs$bounds
  checkpoints <- .Call(`_dyadix_stream_checkpoints`, inputs$description, inputs$columns, inputs$roles,
                       inputs$intercept, inputs$risk, ev, as.numeric(bounds))
  lapply(seq_len(length(bounds) + 1L), function(j) {
    task <- shard_task(j, ev, inputs$description, m$end_time, NULL, NULL, bounds, history_end(m))
    if (j > 1) task$events <- task$events[task$events[, 1] > task$start, , drop = FALSE]
    c(task[c("events", "description", "start", "closing")], list(checkpoint = if (j > 1) checkpoints[[j - 1]]))
  })
}

# One pass: log-likelihood, score and information of part k at beta. With
# shards, one future per block under the user's plan (else the blocks in
# turn): each starts from its block's checkpoint and accumulates its own time;
# the totals add up, each block's sums on the columns of its periods.
stream_pass <- function(m, k, beta, progress = FALSE, inputs = stream_inputs(m, k)) {
  if (length(inputs$blocks)) {
    at <- inputs$block_columns
    task_of <- function(j) {
      c(inputs$blocks[[j]],
        list(columns = inputs$columns, roles = inputs$roles, intercept = inputs$intercept, risk = inputs$risk,
             beta = as.numeric(if (is.null(at)) beta else beta[at[[j]]]), likelihood = m$likelihood,
             scored = inputs$scored, sender_effects = inputs$sender_effects, receiver_effects = inputs$receiver_effects))
    }
    results <- if (inputs$shards > 1) run_shards(length(inputs$blocks), task_of, worker = stream_block_pass)
               else lapply(seq_along(inputs$blocks), function(j) stream_block_pass(task_of(j)))
    if (!is.null(at)) results <- Map(period_pass, results, at, inputs$n_columns)
    return(add_stream_passes(results))
  }
  .Call(`_dyadix_stream_pass`, inputs$description, inputs$columns, inputs$roles, inputs$intercept, inputs$risk,
        inputs$events, history_end(m), m$end_time, as.numeric(beta), m$likelihood, progress, inputs$scored, NULL,
        inputs$sender_effects, inputs$receiver_effects)
}

# What a worker runs: the pass over one time block, with its time.
stream_block_pass <- function(task) {
  clock <- proc.time()[["elapsed"]]
  out <- .Call(`_dyadix_stream_pass`, task$description, task$columns, task$roles, task$intercept, task$risk,
               task$events, task$start, task$closing, task$beta, task$likelihood, FALSE, task$scored,
               task$checkpoint, task$sender_effects, task$receiver_effects)
  out$block <- c(start = task$start, rows = nrow(task$events), seconds = proc.time()[["elapsed"]] - clock)
  out
}

# A block's pass on the columns of its periods `at` among p columns, zero on
# the others: the sums by column (score, event sums, integrals), the
# information between two of its columns, and per actor the integrals of
# the rate-weighted columns.
period_pass <- function(pass, at, p) {
  spread <- function(x) {
    out <- numeric(p)
    out[at] <- x
    out
  }
  for (name in c("score", "event_sums", "integral_x")) pass[[name]] <- spread(pass[[name]])
  info <- matrix(0, p, p)
  info[at, at] <- pass$information
  pass$information <- info
  for (name in c("sender_integral_x", "receiver_integral_x"))
    if (!is.null(pass[[name]])) {
      x <- matrix(pass[[name]], ncol = length(at))
      out <- matrix(0, nrow(x), p)
      out[, at] <- x
      pass[[name]] <- out
    }
  pass
}

# The blocks' totals added up.
add_stream_passes <- function(results) {
  out <- results[[1]]
  for (r in results[-1])
    for (name in c("loglik", "score", "information", "event_sums", "integral", "integral_x", "events", "exposure",
                   "rebuilds", "sender_events", "sender_integral", "sender_integral_x", "receiver_events",
                   "receiver_integral", "receiver_integral_x", "dyad_integral"))
      if (!is.null(out[[name]])) out[[name]] <- out[[name]] + r[[name]]
  out$stored_dyads <- max(vapply(results, `[[`, 0, "stored_dyads"))
  out$blocks <- length(results)
  out$block_times <- do.call(rbind, lapply(results, `[[`, "block"))
  out
}

# The interval likelihood's best intercept for the other coefficients of a
# pass is known in closed form: shifting it by d multiplies every rate by
# e^d, so the integrated rate I becomes e^d I and the optimum is d = log(N / I)
# for N events. Returns the pass moved there (beta, log-likelihood, score,
# information), which the Newton steps then take as their point.
profile_intercept <- function(pass, beta) {
  N <- pass$events
  integral <- pass$integral
  if (!(N > 0 && integral > 0 && is.finite(integral))) return(list(pass = pass, beta = beta))
  d <- log(N / integral)
  f <- N / integral
  # From the parts, not from differences of the pass's totals, which cancel
  # when the rates are far off.
  pass$loglik <- sum(beta * pass$event_sums) + N * d - N
  pass$score <- pass$event_sums - f * pass$integral_x
  pass$information <- f * pass$information
  beta[1] <- beta[1] + d
  list(pass = pass, beta = beta)
}

# Scored time of `share` of the events at `times` (ascending) in `stretches`
# stretches spread evenly: (from, to] pairs, from the time of the event before
# a stretch to that of its last event.
warm_windows <- function(times, start, share = 0.1, stretches = 20) {
  N <- length(times)
  len <- max(1, ceiling(share * N / stretches))
  first <- unique(pmax(1, round((seq_len(stretches) - 0.5) * N / stretches - len / 2)))
  from <- ifelse(first > 1, times[pmax(first - 1, 1)], start)
  to <- times[pmin(first + len - 1, N)]
  keep <- to > from
  from <- from[keep]
  to <- to[keep]
  # Stretches that touch become one.
  out <- numeric(0)
  for (i in seq_along(from)) {
    if (length(out) && from[i] <= out[length(out)]) out[length(out)] <- max(out[length(out)], to[i])
    else out <- c(out, from[i], to[i])
  }
  out
}

# Which events of the stream rate model k models: those of its kind after the burn-in.
modelled_events <- function(m, k) rows_of_kind(m$stream, modelled_kind(m$parts[[k]]), after = history_end(m))

# The kind of the rows a rate model (a part of the model) models: 0 for ends, 1 for events and starts.
modelled_kind <- function(part) if (part$risk == "end") 0 else 1

# Their number, in memory or in an event file (whose reading counted them).
modelled_count <- function(m, k) {
  kind <- modelled_kind(m$parts[[k]])
  st <- m$stream
  if (!is_file_stream(st)) return(count_rows(st, kind, after = history_end(m)))
  at <- if (kind == 1) "start" else "end"
  st$rows_by_kind[[at]] - st$history[[at]]
}

# The damped Newton ascent of the fits on tables, each step one pass: stop
# when the Newton decrement g'H^-1 g falls below tol * (|loglik| + 1), after
# taking that last step and computing the information where it lands.
stream_fit_part <- function(m, k, control, progress = FALSE) {
  if (m$effects != "none") return(stream_fit_effects(m, k, control, progress))
  p <- m$parts[[k]]
  names <- c(if (p$intercept) "(Intercept)", stream_labels(m, k))
  n <- length(m$labels)
  modelled <- modelled_events(m, k)
  events <- sum(modelled)
  exposure <- (m$end_time - history_end(m)) * n * (n - 1) / (if (m$directed) 1 else 2)
  if (!events)
    input_error("'", p$arg, "': no event of this rate model falls in the observation, so its rates cannot be estimated")
  beta <- numeric(length(names))
  if (p$intercept) beta[1] <- log(events / exposure)
  inputs <- stream_inputs(m, k)
  # A long stream starts from the fit to a tenth of it: 20 stretches of
  # events spread evenly over the stream, the network replayed in between
  # without sums. Its estimates lie within a few standard errors of the
  # final ones, wherever the process drifts over time. Only the start values
  # come from it.
  # That fit in turn starts, from 10^5 events on, from the fit to the first
  # hundredth of them (a pass over them stops at its last one): from the intercept
  # alone, the first Newton steps overshoot and are shortened many times,
  # which costs a pass over the whole stream each in the tenth's fit.
  warm <- NULL
  threshold <- getOption("dyadix.stream_warm_start", 5e4)
  if (events >= threshold) {
    times <- sort(m$stream$time[modelled])
    warm_fit <- function(scored, beta) {
      warm_inputs <- inputs
      warm_inputs$scored <- scored
      fit <- tryCatch(suppressWarnings(stream_newton(m, k, warm_inputs, beta, names,
                                                     rem_control(tol = 1e-6, maxit = 25), FALSE)),
                      error = function(e) NULL)
      if (!is.null(fit) && all(is.finite(fit$beta))) fit else NULL
    }
    if (events >= 1e5) {
      first <- warm_fit(c(history_end(m), times[ceiling(events / 100)]), beta)
      if (!is.null(first)) beta <- first$beta
    }
    warm <- warm_fit(warm_windows(times, history_end(m)), beta)
    if (!is.null(warm)) beta <- warm$beta
  }
  fit <- stream_newton(m, k, inputs, beta, names, control, progress)
  cur <- fit$pass
  vc <- chol2inv(chol(cur$information))
  dimnames(vc) <- list(names, names)
  # As a table fit's part reports itself; a stream has no intervals or rows.
  list(coefficients = stats::setNames(as.numeric(fit$beta), names), vcov = vc, loglik = cur$loglik,
       df = length(fit$beta), iterations = fit$iterations, converged = fit$converged, infinite = fit$infinite,
       nobs = cur$events, n_intervals = NA_real_, n_rows = NA_real_,
       risk_totals = if (m$likelihood == "interval") c(events = cur$events, exposure = cur$exposure),
       passes = fit$passes, warm_passes = if (is.null(warm)) 0L else warm$passes,
       stored_dyads = cur$stored_dyads, shards = inputs$shards, block_times = cur$block_times)
}

# Newton steps from beta, one pass each (and one per shortened step); the one
# place that warns when they do not converge or coefficients run off to infinity.
stream_newton <- function(m, k, inputs, beta, names, control, progress,
                          pass_at = function(b) stream_pass(m, k, b, progress, inputs), n_coef = length(names)) {
  p <- m$parts[[k]]
  what <- "the stream fit"
  part <- paste0(if (m$model == "dem") paste0("the ", k, " model's ") else "the ", "stream fit")
  profiled <- p$intercept && m$likelihood == "interval"
  # A pass at b, moved to the best intercept where that is known.
  pass <- function(b) {
    res <- tryCatch(pass_at(b), error = function(e) input_error(conditionMessage(e)))
    if (profiled && is.finite(res$loglik)) profile_intercept(res, b) else list(pass = res, beta = b)
  }
  at <- pass(beta)
  cur <- at$pass
  beta <- at$beta
  if (!is.finite(cur$loglik)) input_error(what, ": the log-likelihood is not finite at the start values")
  iterations <- 0L
  converged <- FALSE
  small <- FALSE
  passes <- 1L
  reach <- Inf
  next_step <- NULL
  repeat {
    sys <- newton_system(cur)
    if (is.null(sys$R)) {
      d <- sys$diagonal
      bad <- which(!is.finite(d) | d <= 1e-12 * max(abs(d), 1))[1]
      if (is.na(bad)) bad <- length(d)
      input_error("'", p$arg, "': the term '", names[length(names) - length(d) + bad], "' cannot be estimated: ",
                  "its effect is not identified by the other terms", if (length(d) < length(names)) " and the actor effects",
                  " and the data")
    }
    if (small) {
      converged <- TRUE
      next_step <- sys$solve(cur$score)
      break
    }
    if (iterations >= control$maxit) break
    step <- sys$solve(cur$score)
    decrement <- sum(cur$score * step)
    if (!is.finite(decrement)) input_error(what, ": the Newton step is not finite (numerical overflow)")
    small <- decrement <= control$tol * (abs(cur$loglik) + 1)
    noise <- 1e-12 * (abs(cur$loglik) + 1)
    # A step whose Newton direction ran along a weakly identified ridge (the
    # quadratic model far off past a small part of it) was shortened: the
    # next one starts no longer than 4 times its length in the information's
    # metric, so each step does not pay the same failed trials again.
    t <- min(1, reach / sqrt(decrement))
    accepted <- NULL
    for (shortening in 0:49) {
      nxt <- pass(beta + t * step)
      passes <- passes + 1L
      ll <- nxt$pass$loglik
      if (is.finite(ll) && (ll > cur$loglik || (small && ll >= cur$loglik - noise))) {
        accepted <- nxt
        break
      }
      # Every step costs a pass: shorten it to the maximum of the quadratic
      # through the log-likelihood and its slope at 0 and its value at t,
      # within [t/10, t/2].
      drop <- cur$loglik + t * decrement - ll
      t <- if (is.finite(ll) && drop > 0) min(t / 2, max(t / 10, decrement * t^2 / (2 * drop))) else t / 10
    }
    iterations <- iterations + 1L
    if (is.null(accepted)) {
      # No step along the Newton direction raises the log-likelihood: at the
      # optimum up to rounding.
      converged <- small || decrement <= 1e3 * control$tol * (abs(cur$loglik) + 1)
      next_step <- step
      break
    }
    reach <- if (t == 1) Inf else 4 * t * sqrt(decrement)
    beta <- accepted$beta
    cur <- accepted$pass
    if (control$trace)
      message(sprintf("stream pass %d: log-likelihood %.10g, decrement %.3g, step %g", iterations, cur$loglik,
                      decrement, t))
  }
  if (!converged)
    warning(part, " did not converge in ", iterations, " Newton steps (raise it with ",
            "control = rem_control(maxit = ...))", call. = FALSE)
  # Coefficients running off to infinity, as in the table fits.
  last <- length(names) - n_coef + seq_len(n_coef)
  res <- list(converged = converged, next_step = as.numeric(next_step[last]), coefficients = beta[last])
  fit_warn_infinite(res, names[last], control, part)
  list(beta = beta, pass = cur, iterations = iterations, converged = converged, passes = passes,
       infinite = infinite_coefficients(res, names[last], control))
}

# The Newton system of a pass: R, the Cholesky factor of the coefficients'
# information (NULL when it is not positive definite, with its diagonal), and
# a solver of information %*% x = g. With actor effects the information over
# (first side's free effects, the rest) has a diagonal block, those effects'
# integrated rates d, coupled to the rest by G (one row per effect): the
# Schur complement H - G' D^-1 G of the rest's information H is factored
# instead, so no (n + p)^2 matrix is formed for one side of effects.
newton_system <- function(pass) {
  d <- pass$effect_information
  G <- pass$effect_cross
  S <- if (is.null(d)) pass$information else pass$information - crossprod(G / sqrt(d))
  R <- if (length(S)) tryCatch(chol(S), error = function(e) NULL) else S
  out <- list(R = R, diagonal = diag(S))
  if (is.null(R)) return(out)
  within <- function(g) if (length(g)) drop(backsolve(R, forwardsolve(t(R), g))) else numeric(0)
  out$solve <- if (is.null(d)) within else function(g) {
    m <- length(d)
    ga <- g[seq_len(m)]
    xb <- within(g[-seq_len(m)] - drop(crossprod(G, ga / d)))
    c((ga - drop(G %*% xb)) / d, xb)
  }
  out
}

# The streaming fit with actor fixed effects (the interval likelihood): the
# parameters are the free sender effects, the free receiver effects, then the
# coefficients. An actor without a scored event in a role leaves the fit in
# that role with its dyads (effect -Inf in the passes, rate 0) and, as in the
# table fit, reports no effect (NaN), as does one never at risk in it; with
# both effects the first receiver with an event is the reference (0). The
# effects of the first side start at their closed-form optimum for the rest
# at 0, log(N_a / I_a), from a first pass.
stream_fit_effects <- function(m, k, control, progress) {
  p <- m$parts[[k]]
  n <- length(m$labels)
  sides <- effect_sides(m$effects)
  inputs <- stream_inputs(m, k)
  labels <- stream_labels(m, k)
  beta <- numeric(length(labels))
  for (side in sides) inputs[[paste0(side, "_effects")]] <- numeric(n)
  first <- tryCatch(stream_pass(m, k, beta, progress, inputs), error = function(e) input_error(conditionMessage(e)))
  if (!first$events)
    input_error("'", p$arg, "': no event of this rate model falls in the observation, so its rates cannot be estimated")
  N <- I <- free <- effects <- list()
  dropped <- list()
  for (side in sides) {
    N[[side]] <- as.numeric(first[[paste0(side, "_events")]])
    I[[side]] <- as.numeric(first[[paste0(side, "_integral")]])
    free[[side]] <- which(N[[side]] > 0)
    dropped[[side]] <- which(N[[side]] == 0 & I[[side]] > 0)
    effects[[side]] <- rep(NaN, n)
    effects[[side]][free[[side]]] <- if (side == sides[1]) log(N[[side]] / I[[side]])[free[[side]]] else 0
  }
  if (length(sides) == 2) free$receiver <- free$receiver[-1]  # the reference
  if (sum(lengths(dropped))) eventless_note(m, k, dropped)
  m_free <- lengths(free)
  names <- c(unlist(lapply(sides, function(side) paste0(side, ":", m$labels[free[[side]]]))), labels)
  at <- cumsum(c(0, m_free))
  # A pass at theta = (free effects by side, coefficients), with the blocks of
  # its information: the first side's diagonal, its coupling to the rest, and
  # the rest's.
  pass_at <- function(theta) {
    for (i in seq_along(sides)) {
      e <- ifelse(is.na(effects[[sides[i]]]), -Inf, effects[[sides[i]]])
      e[free[[sides[i]]]] <- theta[at[i] + seq_len(m_free[i])]
      inputs[[paste0(sides[i], "_effects")]] <- e
    }
    res <- stream_pass(m, k, theta[-seq_len(sum(m_free))], progress, inputs)
    integral <- function(side) as.numeric(res[[paste0(side, "_integral")]])[free[[side]]]
    cross_x <- function(side) matrix(res[[paste0(side, "_integral_x")]], n)[free[[side]], , drop = FALSE]
    res$score <- c(unlist(lapply(sides, function(side) N[[side]][free[[side]]] - integral(side))),
                   as.numeric(res$score))
    res$effect_information <- integral(sides[1])
    res$effect_cross <- cross_x(sides[1])
    if (length(sides) == 2) {
      G2 <- cross_x("receiver")
      res$effect_cross <- cbind(matrix(res$dyad_integral, n)[free$sender, free$receiver, drop = FALSE],
                                res$effect_cross)
      res$information <- rbind(cbind(diag(integral("receiver"), m_free[2]), G2), cbind(t(G2), res$information))
    }
    res
  }
  start <- unlist(lapply(sides, function(side) effects[[side]][free[[side]]]))
  fit <- stream_newton(m, k, inputs, c(start, beta), names, control, progress, pass_at = pass_at,
                       n_coef = length(labels))
  cur <- fit$pass
  sys <- newton_system(cur)
  d <- cur$effect_information
  # The inverse of the full information: that of the eliminated system for
  # the rest, and for the first side 1/d + diag(U S^-1 U') with U = D^-1 B.
  inverse <- if (length(sys$R)) chol2inv(sys$R) else matrix(0, 0, 0)
  U <- cur$effect_cross / d
  variances <- c(1 / d + if (length(inverse)) rowSums((U %*% inverse) * U) else 0, diag(inverse))
  coefs <- length(labels)
  vc <- inverse[nrow(inverse) - coefs + seq_len(coefs), nrow(inverse) - coefs + seq_len(coefs), drop = FALSE]
  dimnames(vc) <- list(labels, labels)
  f <- list(coefficients = stats::setNames(as.numeric(fit$beta[sum(m_free) + seq_len(coefs)]), labels), vcov = vc,
            sender_effects = NULL, receiver_effects = NULL, sender_se = NULL, receiver_se = NULL)
  for (i in seq_along(sides)) {
    side <- sides[i]
    est <- effects[[side]]
    est[free[[side]]] <- fit$beta[at[i] + seq_len(m_free[i])]
    se <- rep(NA_real_, n)
    se[free[[side]]] <- sqrt(variances[at[i] + seq_len(m_free[i])])
    f[[paste0(side, "_effects")]] <- est
    f[[paste0(side, "_se")]] <- se
  }
  f <- c(f, list(loglik = cur$loglik, df = coefs + sum(m_free), iterations = fit$iterations,
                 converged = fit$converged, infinite = fit$infinite, nobs = cur$events, n_intervals = NA_real_,
                 n_rows = NA_real_, risk_totals = c(events = first$events, exposure = first$exposure),
                 passes = fit$passes + 1L, warm_passes = 0L, stored_dyads = cur$stored_dyads,
                 shards = inputs$shards))
  label_actor_effects(f, m$labels, lapply(dropped, function(a) m$labels[a]))
}
