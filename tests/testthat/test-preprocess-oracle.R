# Preprocessing against a brute-force replay in plain R. Random durational and
# relational event streams are preprocessed; for every dyad and every
# elementary interval (between consecutive change points) the output row that
# covers the interval's midpoint must carry the status, availability and term
# values recomputed at that point from their definitions, and the rows ending
# with an event must be exactly the dyad's events.

# ---- definitions -----------------------------------------------------------

transform_value <- function(x, name, scale = 1) {
  switch(name, identity = x, log = log1p(x), bin = as.numeric(x > 0), sig = x / (x + scale),
         recip = 1 / (1 + x))
}

# Dyads in table order: directed by sender then receiver, undirected i < j.
dyad_pairs <- function(n, directed) {
  g <- expand.grid(r = seq_len(n), s = seq_len(n))[, c("s", "r")]
  g <- if (directed) g[g$s != g$r, ] else g[g$s < g$r, ]
  rownames(g) <- NULL
  g
}

dyad_number <- function(s, r, n, directed) {
  d <- dyad_pairs(n, directed)
  if (!directed) { lo <- pmin(s, r); r <- pmax(s, r); s <- lo }
  match(paste(s, r), paste(d$s, d$r))
}

# Number of events a -> b (undirected: between a and b, in both cells).
tally <- function(s, r, n, directed) {
  m <- matrix(0, n, n)
  for (k in seq_along(s)) {
    m[s[k], r[k]] <- m[s[k], r[k]] + 1
    if (!directed) m[r[k], s[k]] <- m[r[k], s[k]] + 1
  }
  m
}

# Number of shared partners of i and j of a kind, from the tie matrix tie.
shared_partners <- function(tie, i, j, kind) {
  switch(kind, OSP = sum(tie[i, ] & tie[j, ]), ISP = sum(tie[, i] & tie[, j]),
         OTP = sum(tie[i, ] & tie[, j]), ITP = sum(tie[, i] & tie[j, ]))
}

window_length <- function(term) {
  hit <- regmatches(term, regexpr("(?<=_wt)[0-9.]+", term, perl = TRUE))
  if (length(hit)) as.numeric(hit) else NA_real_
}

# Everything that holds at time point m (strictly between change points).
state_at <- function(x, m) {
  e <- x$ev[x$ev$time <= m, ]
  occurred <- e[e$kind == 1, ]
  counts <- function(rows) tally(rows$s, rows$r, x$n, x$directed)
  st <- list(full = counts(occurred), window = list())
  for (len in names(x$windows)) {
    st$window[[len]] <- counts(occurred[occurred$time + as.numeric(len) > m, ])
  }
  ended <- e[e$kind == 0, ]
  if (x$model == "dem") {
    st$ongoing <- st$full - counts(ended)
    st$ended <- counts(ended)
  } else {
    st$ongoing <- matrix(0, x$n, x$n)
  }
  st$last <- if (nrow(occurred)) unlist(occurred[nrow(occurred), c("s", "r")]) else c(0, 0)
  cps <- change_points(x)
  st$changepoint <- max(c(0, cps[cps <= m]))
  # A dyad's duration restarts at its own events: starts and ends (markers,
  # cuts and expiries are not events).
  touching <- e[e$kind %in% c(0, 1), ]
  st$touched <- tapply(touching$time, dyad_number(touching$s, touching$r, x$n, x$directed), max)
  st
}

change_points <- function(x) sort(unique(c(x$ev$time, x$measurements)))

covariate_at <- function(element, m) {
  if (!is.list(element)) return(element)
  times <- as.numeric(names(element))
  element[[which(times == max(times[times <= m]))[1]]]
}

# Raw value of one term on every dyad.
raw_term <- function(term, element, x, st, dyads) {
  i <- dyads$s; j <- dyads$r
  if (is.list(element) || (is.matrix(element) && nrow(element) == x$n)) {
    m <- covariate_at(element, st$m)
    return(m[cbind(i, j)])
  }
  len <- window_length(term)
  windowed <- !is.na(len) && as.character(len) %in% names(x$windows)
  general <- if (windowed) st$window[[as.character(len)]] else st$full
  h <- if (startsWith(term, "current_")) st$ongoing else general
  # Time from the dyad's last start or end to the change point that
  # opened the interval, while the dyad interacts.
  if (grepl("current_interaction", term)) {
    last <- st$touched[as.character(seq_len(nrow(dyads)))]
    status <- st$ongoing[cbind(i, j)] > 0
    return(ifelse(status, st$changepoint - last, 0))
  }
  if (grepl("inertia|number_interaction|reciprocity", term)) {
    if (x$model == "dem" && !windowed) h <- st$ended
    return(if (grepl("reciprocity", term)) h[cbind(j, i)] else h[cbind(i, j)])
  }
  if (grepl("^ps", term)) {
    a <- st$last[1]; b <- st$last[2]
    if (a == 0) return(rep(0, length(i)))
    v <- switch(term, psABBA = i == b & j == a, psABBY = i == b & j != a, psABAY = i == a & j != b,
                psABXA = j == a & i != b, psABXB = j == b & i != a,
                psABXY = !(i %in% c(a, b)) & !(j %in% c(a, b)))
    return(as.numeric(v))
  }
  tie <- h > 0
  deg_out <- rowSums(tie); deg_in <- colSums(tie)
  cnt_out <- rowSums(h); cnt_in <- colSums(h)
  both <- function(out, inn) if (x$directed) out + inn else out
  for (rule in list(
    list("degree_out_sender", deg_out[i]), list("degree_out_receiver", deg_out[j]),
    list("degree_in_sender", deg_in[i]), list("degree_in_receiver", deg_in[j]),
    list("degree_sum", both(deg_out, deg_in)[i] + both(deg_out, deg_in)[j]),
    list("degree_absdiff", abs(deg_out[i] - deg_out[j])),
    list("count_out_sender", cnt_out[i]), list("count_out_receiver", cnt_out[j]),
    list("count_in_sender", cnt_in[i]), list("count_in_receiver", cnt_in[j]),
    list("count_sum", both(cnt_out, cnt_in)[i] + both(cnt_out, cnt_in)[j]),
    list("count_absdiff", abs(cnt_out[i] - cnt_out[j])))) {
    if (grepl(rule[[1]], term)) return(unname(rule[[2]]))
  }
  kind <- if (grepl("_ISP", term)) "ISP" else if (grepl("_OTP", term)) "OTP" else
    if (grepl("_ITP", term)) "ITP" else "OSP"
  shared <- mapply(function(a, b) shared_partners(tie, a, b, kind), i, j)
  if (grepl("common_partner", term)) return(shared)
  if (grepl("triangle", term)) return(shared * tie[cbind(i, j)])
  stop("no definition for term ", term)
}

# Expected columns 4.. of the interval table (status, actors, availability,
# terms) for every dyad at time point m.
expected_at <- function(x, m) {
  st <- state_at(x, m)
  st$m <- m
  d <- dyad_pairs(x$n, x$directed)
  status <- as.numeric(st$ongoing[cbind(d$s, d$r)] > 0)
  busy <- rowSums(st$ongoing) + if (x$directed) colSums(st$ongoing) else 0
  avail <- function(a) if (x$model == "rem" || x$ignore_availability) rep(1, length(a)) else as.numeric(busy[a] == 0)
  out <- cbind(status, d$s, d$r, avail(d$s), avail(d$r))
  for (k in seq_along(x$terms)) {
    element <- x$covariates[[k]]
    scale <- if (is.matrix(element) && length(element) == 1) element[1, 1] else
      if (!is.null(element)) covariate_at(element, m)[1, 1] else 1
    raw <- raw_term(x$terms[k], element, x, st, d)
    out <- cbind(out, transform_value(raw, x$transformations[k], scale))
  }
  out
}

# ---- comparison ------------------------------------------------------------

# Problems found in an interval table, as readable lines (empty when sound).
table_problems <- function(out, x) {
  d <- dyad_pairs(x$n, x$directed)
  problems <- character()
  add <- function(...) problems <<- c(problems, sprintf(...))
  if (ncol(out) != length(x$terms) + 9) return(sprintf("%d columns", ncol(out)))
  if (is.unsorted(out[, 3] * 1e6 + out[, 2])) add("rows not ordered by dyad and start")
  cps <- change_points(x)
  time0 <- 0
  bounds <- sort(unique(c(time0, cps[cps > time0 & cps < x$closing], x$closing)))
  mids <- (head(bounds, -1) + tail(bounds, -1)) / 2
  rows <- split(seq_len(nrow(out)), factor(out[, 3], levels = seq_len(nrow(d))))
  ev_dyad <- dyad_number(x$ev$s, x$ev$r, x$n, x$directed)
  event_kinds <- if (x$model == "dem") c(0, 1) else 1
  inside <- function(t) t[t > time0 & t < x$closing]
  for (dy in seq_len(nrow(d))) {
    rd <- out[rows[[dy]], , drop = FALSE]
    if (!nrow(rd)) { add("dyad %d has no rows", dy); next }
    if (rd[1, 2] != time0 || rd[nrow(rd), 1] != x$closing || any(rd[, 1] <= rd[, 2]) ||
        any(rd[-1, 2] != rd[-nrow(rd), 1]))
      add("dyad %d: rows do not tile [%g, %g]", dy, time0, x$closing)
    mine <- x$ev[ev_dyad == dy, ]
    events <- sort(unique(inside(mine$time[mine$kind %in% event_kinds])))
    flagged <- sort(rd[rd[, 5] == 1, 1])
    if (!identical(as.numeric(flagged), as.numeric(events)))
      add("dyad %d: intervals ending with an event at {%s}, events at {%s}", dy,
          toString(flagged), toString(events))
    cuts <- inside(c(mine$time[!mine$kind %in% event_kinds], x$ev$time[x$ev$kind == 3], x$measurements))
    missing <- setdiff(cuts, rd[, 1])
    if (length(missing)) add("dyad %d: no interval ends at the cut(s) %s", dy, toString(missing))
  }
  labels <- c("status", "sender", "receiver", "avail1", "avail2", x$terms)
  for (m in mids) {
    want <- expected_at(x, m)
    for (dy in seq_len(nrow(d))) {
      rd <- out[rows[[dy]], , drop = FALSE]
      hit <- which(rd[, 2] <= m & m < rd[, 1])
      if (length(hit) != 1) { add("dyad %d: %d rows cover %g", dy, length(hit), m); next }
      got <- rd[hit, c(4, 6:ncol(rd))]
      bad <- which(abs(got - want[dy, ]) > 1e-8 * pmax(1, abs(want[dy, ])) | is.na(got) != is.na(want[dy, ]))
      for (b in bad) add("dyad %d (%d,%d) at %g: %s (%s) is %g, expected %g", dy, d$s[dy], d$r[dy], m,
                         labels[b], c(rep("", 5), x$transformations)[b], got[b], want[dy, b])
    }
  }
  problems
}

expect_sound_table <- function(out, x, label) {
  problems <- table_problems(out, x)
  expect(length(problems) == 0,
         sprintf("%s: %d problem(s)\n%s", label, length(problems), paste(head(problems, 12), collapse = "\n")))
}

# ---- random streams --------------------------------------------------------

pick <- function(v) v[sample.int(length(v), 1)]

# Durational starts and ends among n actors at times that advance by 0 to 3
# (ties are frequent). Unless availability is ignored an actor takes part in
# one interaction at a time; `same_pair` lets a pair overlap itself. Some
# interactions stay open. Undirected rows name their actors in either order.
dem_core <- function(n, directed, ignore_availability, same_pair, slots = 36) {
  all_pairs <- dyad_pairs(n, directed)
  t <- pick(c(0, 1))
  ongoing <- all_pairs[0, ]
  rows <- list()
  emit <- function(p, kind) {
    if (!directed && runif(1) < 0.5) p <- p[, c("r", "s")]
    rows[[length(rows) + 1]] <<- data.frame(time = t, s = p[[1]], r = p[[2]], kind = kind)
  }
  for (k in seq_len(slots)) {
    if (k > 1) t <- t + sample(0:3, 1, prob = c(3, 3, 2, 1))
    busy <- c(ongoing$s, ongoing$r)
    key <- paste(all_pairs$s, all_pairs$r)
    free <- if (!ignore_availability) !(all_pairs$s %in% busy | all_pairs$r %in% busy) else
      if (!same_pair) !key %in% paste(ongoing$s, ongoing$r) else rep(TRUE, nrow(all_pairs))
    if (nrow(ongoing) && (runif(1) < 0.4 || !any(free))) {
      e <- sample.int(nrow(ongoing), 1)
      emit(ongoing[e, ], 0)
      ongoing <- ongoing[-e, ]
    } else if (any(free)) {
      p <- if (same_pair && nrow(ongoing) && runif(1) < 0.35) ongoing[sample.int(nrow(ongoing), 1), ] else
        all_pairs[pick(which(free)), ]
      emit(p, 1)
      ongoing <- rbind(ongoing, p)
    }
  }
  do.call(rbind, rows)
}

# Relational occurrences, with repeats, replies and ties in time.
rem_core <- function(n, directed, slots = 40) {
  all_pairs <- dyad_pairs(n, directed)
  t <- pick(c(0, 1))
  rows <- list()
  for (k in seq_len(slots)) {
    if (k > 1) t <- t + sample(0:3, 1, prob = c(3, 3, 2, 1))
    p <- all_pairs[pick(seq_len(nrow(all_pairs))), ]
    if (length(rows) && runif(1) < 0.3) {
      last <- rows[[length(rows)]]
      p <- if (runif(1) < 0.5) data.frame(s = last$r, r = last$s) else data.frame(s = last$s, r = last$r)
    }
    if (!directed && runif(1) < 0.5) p <- data.frame(s = p$r, r = p$s)
    rows[[length(rows) + 1]] <- data.frame(time = t, s = p$s, r = p$r, kind = 1)
  }
  do.call(rbind, rows)
}

# Adds window expiry rows (an event at t leaves window j at t + length_j),
# markers and kind-3 cuts, each at a random place among the rows of its time,
# then scrambles the rows across times (rows of one time keep their order).
with_extras <- function(core, n, windows, marker_kinds, n_markers = 5, n_cuts = 2) {
  core$sub <- seq_len(nrow(core))
  occurred <- core[core$kind == 1, ]
  extra <- list()
  for (len in names(windows)) {
    extra[[length(extra) + 1]] <- data.frame(time = occurred$time + as.numeric(len), s = occurred$s,
                                             r = occurred$r, kind = 10 + windows[[len]])
  }
  actors <- function(k) t(replicate(k, sample.int(n, 2)))
  span <- range(core$time)
  some_times <- function(k) ifelse(runif(k) < 0.5, sample(core$time, k, TRUE), runif(k, span[1], span[2] + 2))
  if (n_markers) {
    a <- actors(n_markers)
    extra[[length(extra) + 1]] <- data.frame(time = some_times(n_markers), s = a[, 1], r = a[, 2],
                                             kind = sample(marker_kinds, n_markers, TRUE))
  }
  if (n_cuts) {
    a <- actors(n_cuts)
    extra[[length(extra) + 1]] <- data.frame(time = some_times(n_cuts), s = a[, 1], r = a[, 2], kind = 3)
  }
  extra <- do.call(rbind, extra)
  extra$sub <- vapply(extra$time, function(t) {
    at <- core$sub[core$time == t]
    if (length(at)) runif(1, min(at) - 1, max(at) + 1) else 0
  }, 0)
  ev <- rbind(core, extra)
  ev <- ev[order(ev$time, ev$sub), c("time", "s", "r", "kind")]
  rank <- sample(unique(ev$time))
  ev[order(match(ev$time, rank)), ]
}

# Covariate elements: an n x n matrix per covariate term (time-varying for
# "cov_varying", measured at 0, at 6.5 or an early event time, and at a
# mid-stream event time), a 1 x 1 scale for some "sig" terms, NULL otherwise.
covariate_list <- function(terms, transformations, n, ev, measure_between) {
  draw <- function() matrix(round(runif(n * n, 0, 3), 2), n)
  whole <- sort(unique(ev$time[ev$time == round(ev$time) & ev$time > 0]))
  times <- c("0", if (measure_between) "6.5" else format(whole[2]), format(whole[length(whole) %/% 2 + 1]))
  lapply(seq_along(terms), function(k) {
    switch(terms[k],
           cov_fixed = draw(),
           intercept = matrix(1, n, n),
           cov_varying = setNames(list(draw(), draw(), draw()), times),
           if (transformations[k] == "sig" && k %% 2 == 0) matrix(2, 1, 1) else NULL)
  })
}

transformation_cycle <- c("identity", "log", "bin", "sig", "recip")

# A full stream description: sorted events (stable, as the routine sorts),
# the input matrix, terms with rotating transformations and covariates.
make_stream <- function(model, seed, n, directed, terms, ignore_availability = TRUE, same_pair = FALSE,
                        windows = c("5" = 1, "8" = 2), markers = TRUE, cuts = TRUE, measure_between = TRUE,
                        slots = if (model == "dem") 36 else 40) {
  set.seed(seed)
  core <- if (model == "dem") dem_core(n, directed, ignore_availability, same_pair, slots) else rem_core(n, directed, slots)
  marker_kinds <- if (model == "dem") c(2, 4, 5, 9) else c(0, 2, 4, 9)
  input <- with_extras(core, n, windows, marker_kinds, if (markers) 5 else 0, if (cuts) 2 else 0)
  transformations <- transformation_cycle[(seq_along(terms) + seed) %% 5 + 1]
  transformations[grepl("^ps", terms)] <- "identity"
  covariates <- covariate_list(terms, transformations, n, input, measure_between)
  measurements <- unlist(lapply(covariates, function(e) if (is.list(e)) as.numeric(names(e))))
  list(model = model, n = n, directed = directed, ignore_availability = ignore_availability,
       windows = windows, terms = terms, transformations = transformations, covariates = covariates,
       input = as.matrix(input), ev = input[order(input$time), ], measurements = unique(measurements),
       closing = max(input$time) + 1.5)
}

run_stream <- function(x, start_time = 0, closing = x$closing) {
  w <- setNames(as.numeric(x$windows), names(x$windows))
  if (x$model == "dem") {
    dyadix:::preprocess(x$input, x$terms, x$covariates, x$transformations, x$n, directed = x$directed,
                        ignore_availability = x$ignore_availability, windows = w, start_time = start_time,
                        closing_time = closing)
  } else {
    dyadix:::preprocess_rem(x$input, x$terms, x$covariates, x$transformations, x$n, directed = x$directed,
                            windows = w, start_time = start_time, closing_time = closing)
  }
}

# ---- term tables -------------------------------------------------------------

dem_terms <- list(
  directed = c(
    "current_degree_out_sender", "current_degree_in_receiver", "current_count_out_receiver",
    "current_count_in_sender", "current_degree_sum", "current_count_sum",
    "current_common_partner_OSP", "current_common_partner_ITP", "current_triangle_ISP", "current_triangle_OTP",
    "current_interaction", "current_interaction_wt5",
    "degree_out_receiver", "general_degree_in_sender", "general_count_out_sender", "general_count_in_receiver",
    "degree_sum", "general_count_sum",
    "general_common_partner_ISP", "general_common_partner_OTP", "general_triangle_OSP", "general_triangle_ITP",
    "inertia", "reciprocity", "number_interaction_wt5", "reciprocity_wt8",
    "general_degree_out_sender_wt5", "general_count_in_receiver_wt8", "degree_sum_wt5",
    "general_common_partner_OSP_wt5", "general_triangle_OTP_wt8",
    "cov_fixed", "cov_varying", "intercept"),
  undirected = c(
    "current_degree_out_sender", "current_count_in_receiver", "current_degree_absdiff", "current_count_absdiff",
    "current_degree_sum", "current_common_partner", "current_triangle", "current_interaction",
    "degree_in_receiver", "general_count_out_receiver", "degree_absdiff", "general_count_absdiff",
    "general_count_sum", "general_common_partner", "general_triangle", "general_common_partner_OTP",
    "inertia", "reciprocity", "inertia_wt8", "degree_absdiff_wt5", "general_count_absdiff_wt8",
    "general_triangle_wt5", "cov_fixed", "cov_varying"))

rem_terms <- list(
  directed = c(
    "inertia", "reciprocity", "inertia_wt5", "reciprocity_wt8",
    "general_degree_out_sender", "degree_in_receiver", "general_count_out_receiver", "general_count_in_sender",
    "degree_sum", "general_count_sum_wt5", "general_degree_in_sender_wt8",
    "general_common_partner_OSP", "general_common_partner_ITP_wt5", "general_triangle_ISP",
    "general_triangle_OTP_wt8", "current_interaction", "cov_fixed", "cov_varying"),
  undirected = c(
    "inertia", "reciprocity_wt5", "degree_absdiff", "general_count_absdiff_wt5", "general_degree_out_receiver",
    "general_count_sum", "general_common_partner", "general_triangle", "general_triangle_wt8", "degree_sum_wt8",
    "current_interaction", "cov_fixed", "cov_varying"))

shift_terms <- c("psABBA", "psABBY", "psABAY", "psABXA", "psABXB", "psABXY")

# Current closure terms count every start and end, so they hold their
# definition only while no pair overlaps itself.
dem_term_set <- function(directed, same_pair) {
  terms <- dem_terms[[if (directed) "directed" else "undirected"]]
  if (same_pair) terms <- terms[!grepl("^current_(common_partner|triangle)", terms)]
  terms
}

# ---- oracle tests ----------------------------------------------------------

test_that("durational interval tables match the definitions on random streams", {
  settings <- expand.grid(directed = c(TRUE, FALSE), ignore_availability = c(FALSE, TRUE),
                          same_pair = c(FALSE, TRUE))
  settings <- settings[settings$ignore_availability | !settings$same_pair, ]
  for (k in seq_len(nrow(settings))) for (seed in 1:3) {
    s <- settings[k, ]
    x <- make_stream("dem", seed * 10 + k, n = 3 + (seed + k) %% 4, directed = s$directed,
                     terms = dem_term_set(s$directed, s$same_pair), ignore_availability = s$ignore_availability,
                     same_pair = s$same_pair)
    expect_sound_table(run_stream(x), x, sprintf("dem seed %d, %s", seed * 10 + k, toString(unlist(s))))
  }
})

test_that("relational interval tables match the definitions on random streams", {
  for (directed in c(TRUE, FALSE)) for (seed in 1:4) {
    x <- make_stream("rem", seed, n = 2 + seed, directed = directed,
                     terms = rem_terms[[if (directed) "directed" else "undirected"]])
    expect_sound_table(run_stream(x), x, sprintf("rem seed %d, directed %s", seed, directed))
  }
})

# Long enough that the table is written in several stages of staged cells.
test_that("a long relational stream's interval table matches the definitions", {
  x <- make_stream("rem", 5, n = 5, directed = TRUE, terms = rem_terms$directed, slots = 500)
  out <- run_stream(x)
  expect_gt(nrow(out), 8192)
  expect_sound_table(out, x, "long rem stream")
})

# Every change point of these streams holds an occurrence: no markers, cuts,
# expiries or measurements at other times.
test_that("participation shifts follow the last occurrence on streams of occurrences", {
  for (seed in 1:4) {
    x <- make_stream("rem", seed, n = 2 + seed, directed = TRUE,
                     terms = c(shift_terms, "inertia", "reciprocity", "cov_varying"), windows = NULL,
                     markers = FALSE, cuts = FALSE, measure_between = FALSE)
    expect_sound_table(run_stream(x), x, sprintf("rem shifts seed %d", seed))
  }
})

test_that("participation shifts keep the last occurrence across markers, expiries and measurements", {
  for (seed in 1:3) {
    x <- make_stream("rem", seed, n = 3 + seed, directed = TRUE, terms = c(shift_terms, "cov_varying"))
    expect_sound_table(run_stream(x), x, sprintf("rem shifts seed %d", seed))
    x <- make_stream("dem", seed, n = 3 + seed, directed = TRUE, terms = shift_terms, markers = FALSE)
    expect_sound_table(run_stream(x), x, sprintf("dem shifts seed %d", seed))
  }
})

test_that("current terms stay 0 in relational streams, where nothing is ongoing", {
  for (directed in c(TRUE, FALSE)) {
    terms <- c("current_degree_out_sender", "current_count_sum", "current_common_partner_OSP")
    x <- make_stream("rem", 5, n = 4, directed = directed, terms = terms)
    expect_sound_table(run_stream(x), x, sprintf("rem current terms, directed %s", directed))
  }
})

# Burn-in. Let c_a be the last change point at or before the start time s
# (within 1e-10). A run with start time s returns the rows of the full run
# that start after c_a (that is, at or after the first change point after s),
# and before them, for every dyad, the full run's row that covers c_a with its
# start moved to c_a (dropped when it ends at c_a); rows in dyad then start
# order. Without a change point at or before s both runs are equal.
burn_in_expected <- function(full, changepoints, s) {
  before <- changepoints[changepoints <= s + 1e-10]
  if (!length(before)) return(full)
  c_a <- max(before)
  first <- full[full[, 2] <= c_a & full[, 1] > c_a, , drop = FALSE]
  first[, 2] <- c_a
  out <- rbind(first, full[full[, 2] > c_a, , drop = FALSE])
  out[order(out[, 3], out[, 2]), , drop = FALSE]
}

test_that("a run with a start time returns the full run's rows from the last change point before it", {
  streams <- list(
    make_stream("dem", 3, n = 4, directed = TRUE, ignore_availability = FALSE,
                terms = c("current_interaction", "inertia_wt5", "general_triangle_OSP", "cov_varying")),
    make_stream("dem", 4, n = 4, directed = FALSE, terms = c("current_count_absdiff", "degree_sum_wt8")),
    make_stream("rem", 3, n = 5, directed = TRUE, terms = c("reciprocity", "degree_in_receiver_wt5", "cov_varying")))
  for (x in streams) {
    cps <- change_points(x)
    starts <- c(if (cps[1] > 0) cps[1] / 2 else cps[2] / 2, cps[3], cps[6] - 5e-11, mean(cps[8:9]), max(cps),
                max(cps) + 3)
    for (closing in c(x$closing, NA_real_)) {
      full <- run_stream(x, closing = closing)
      for (s in starts) {
        expect_equal(run_stream(x, start_time = s, closing = closing), burn_in_expected(full, cps, s),
                     info = sprintf("%s start %.12g closing %g", x$model, s, closing))
      }
    }
  }
})

# ---- deliberate behaviours -------------------------------------------------

events_matrix <- function(...) do.call(rbind, list(...))

test_that("an expiry, marker or cut after an event at the same time keeps the event's indicator", {
  # Window of length 7: the occurrence at 0 leaves it at 7, when the dyad has its next event.
  late_rows <- list(expiry = c(7, 1, 2, 11), marker = c(7, 1, 2, 2), cut = c(7, 2, 3, 3))
  for (model in c("dem", "rem")) for (late in names(late_rows)) {
    ev <- if (model == "dem") events_matrix(c(0, 1, 2, 1), c(2, 1, 2, 0), c(7, 1, 2, 1), late_rows[[late]])
          else events_matrix(c(0, 1, 2, 1), c(7, 1, 2, 1), late_rows[[late]])
    x <- list(model = model, input = ev, terms = "inertia_wt7", covariates = list(NULL),
              transformations = "identity", n = 3, directed = TRUE, ignore_availability = TRUE,
              windows = c("7" = 1))
    out <- run_stream(x, closing = 9)
    ends_at_7 <- out[out[, 3] == 1 & out[, 1] == 7, , drop = FALSE]
    expect_equal(ends_at_7[, 5], 1, info = paste(model, late))
    in_window <- if (late == "expiry") 1 else 2
    expect_equal(out[out[, 3] == 1 & out[, 2] == 7, 10], in_window, info = paste(model, late))
  }
})

test_that("events at time 0 leave one first row per dyad, recorded after the events", {
  ev <- events_matrix(c(0, 1, 2, 1), c(0, 2, 3, 1), c(0, 2, 3, 0), c(4, 1, 2, 0))
  out <- dyadix:::preprocess(ev, "current_count_out_sender", list(NULL), "identity", 3, ignore_availability = TRUE,
                             closing_time = 6)
  first <- out[out[, 2] == 0, , drop = FALSE]
  expect_equal(first[, 3], 1:6)
  expect_true(all(out[, 1] > out[, 2]))
  # After time 0 only 1 -> 2 is ongoing: (2, 3) started and ended at 0.
  expect_equal(first[, c(4, 10)], cbind(c(1, 0, 0, 0, 0, 0), c(1, 1, 0, 0, 0, 0)))
  expect_equal(first[1, 1], 4)
})

test_that("event-driven columns start at the transformed zero, so at 1 under recip", {
  cov <- matrix(c(0, 1, 2, 3, 0, 4, 5, 6, 0), 3)
  terms <- c("inertia", "current_interaction", "general_degree_out_sender", "psABBA", "cov")
  for (model in c("dem", "rem")) {
    x <- list(model = model, input = events_matrix(c(5, 1, 2, 1)), terms = terms,
              covariates = list(NULL, NULL, NULL, NULL, cov), transformations = rep("recip", 5), n = 3,
              directed = TRUE, ignore_availability = TRUE, windows = NULL)
    first <- run_stream(x, closing = 6)
    first <- first[first[, 2] == 0, , drop = FALSE]
    d <- dyad_pairs(3, TRUE)
    expect_equal(first[, 10:12], matrix(1, 6, 3), info = model)
    expect_equal(first[, 14], 1 / (1 + cov[cbind(d$s, d$r)]), info = model)
  }
})

test_that("markers and cuts neither move current terms nor end interactions", {
  terms <- c("current_degree_out_sender", "current_count_in_receiver", "current_degree_sum",
             "current_common_partner_OSP", "current_triangle_OSP", "inertia")
  base <- events_matrix(c(1, 1, 2, 1), c(1, 3, 2, 1), c(2, 1, 3, 1))
  for (kind in c(2, 3, 4, 9)) {
    ev <- rbind(base, c(3, 1, 2, kind), c(3, 2, 3, kind), c(5, 1, 2, 0))
    out <- dyadix:::preprocess(ev, terms, rep(list(NULL), 6), rep("identity", 6), 3, ignore_availability = TRUE,
                               closing_time = 6)
    for (dyad in 1:6) {
      before <- out[out[, 3] == dyad & out[, 2] <= 2.5 & out[, 1] > 2.5, -(1:2)]
      after <- out[out[, 3] == dyad & out[, 2] <= 3.5 & out[, 1] > 3.5, -(1:2)]
      expect_equal(after[-3], before[-3], info = paste(kind, dyad))
    }
    expect_true(3 %in% out[out[, 3] == 1, 1], info = kind)
  }
})

test_that("current_interaction restarts at every event of the dyad and ignores window expiries", {
  # 1 -> 2 starts at 1 and ends at 6, starts again at 8; another dyad's event
  # at 2 and the expiry of the first start (window 3) at 4 are change points.
  ev <- events_matrix(c(1, 1, 2, 1), c(2, 2, 3, 1), c(4, 1, 2, 11), c(6, 1, 2, 0), c(8, 1, 2, 1), c(9, 2, 3, 0))
  terms <- c("current_interaction", "current_interaction_wt3")
  for (trans in c("identity", "recip")) {
    out <- dyadix:::preprocess(ev, terms, list(NULL, NULL), c(trans, trans), 3, ignore_availability = TRUE,
                               windows = c("3" = 1), closing_time = 10)
    d12 <- out[out[, 3] == 1, ]
    expect_equal(d12[, 1:2], cbind(c(1, 2, 4, 6, 8, 9, 10), c(0, 1, 2, 4, 6, 8, 9)), info = trans)
    raw <- c(0, 0, 1, 3, 0, 0, 1)
    f <- if (trans == "recip") 1 / (1 + raw) else raw
    expect_equal(d12[, 10], f, info = trans)
    expect_equal(d12[, 11], f, info = trans)
  }
})

test_that("a pair overlapping itself stays interacting until its last interaction ends", {
  ev <- events_matrix(c(1, 1, 2, 1), c(2, 1, 2, 1), c(3, 1, 2, 0), c(5, 1, 2, 0))
  out <- dyadix:::preprocess(ev, c("current_count_out_sender", "current_interaction"), list(NULL, NULL),
                             c("identity", "identity"), 3, ignore_availability = TRUE, closing_time = 6)
  d12 <- out[out[, 3] == 1, ]
  expect_equal(d12[, 1:5], cbind(c(1, 2, 3, 5, 6), c(0, 1, 2, 3, 5), 1, c(0, 1, 1, 1, 0), c(1, 1, 1, 1, 0)))
  expect_equal(d12[, 10:11], cbind(c(0, 1, 2, 1, 0), c(0, 0, 0, 0, 0)))
})
