# Covariate matrices of formula terms: dyadic covariates from `covariates =`
# and actor covariates from the actor table, checked and put in the actor
# order of the model, on the model's clock.

# A matrix for the n actors: square, numeric, no NA off the diagonal. With
# actor labels as dimnames (names of rows, of columns, or both) the rows and
# columns of the actors are taken by name, so a matrix of more actors is
# subset. Without names the rows and columns must be in the actor order, which
# must then be one the user fixed (`ordered`: the `actors` argument or actors
# 1..n). The diagonal (self-loops) is never read; it is set to 0.
actor_matrix <- function(m, labels, what, directed, ordered = TRUE) {
  n <- length(labels)
  if (is.data.frame(m)) m <- as.matrix(m)
  if (!is.matrix(m) || !(is.numeric(m) || is.logical(m)))
    input_error(what, " must be a numeric ", n, " x ", n, " matrix")
  dn <- dimnames(m)
  rn <- if (is.null(dn[[1]])) dn[[2]] else dn[[1]]
  cn <- if (is.null(dn[[2]])) dn[[1]] else dn[[2]]
  if (!is.null(rn)) {
    if ((is.null(dn[[1]]) || is.null(dn[[2]])) && nrow(m) != ncol(m))
      input_error(what, " is ", nrow(m), " x ", ncol(m), " with names on one side only; give it row and ",
                  "column names (actor labels)")
    i <- match(label_key(labels), rn)
    j <- match(label_key(labels), cn)
    if (anyNA(i) || anyNA(j))
      input_error(what, " has row or column names that are not the actor labels (e.g. '",
                  label_key(labels)[c(which(is.na(i)), which(is.na(j)))[1]], "' is missing)")
    m <- m[i, j, drop = FALSE]
  } else {
    if (nrow(m) != n || ncol(m) != n)
      input_error(what, " is ", nrow(m), " x ", ncol(m), " but there are ", n, " actors")
    if (!ordered)
      input_error(what, " has no dimnames, and the order of the actors is only the sorted labels of the events ('",
                  paste(utils::head(label_key(labels), 3), collapse = "', '"), if (n > 3) "', ..." else "'",
                  "); give the matrix the actor labels as dimnames, or give 'actors' in the order of its rows")
  }
  storage.mode(m) <- "double"
  diag(m) <- 0
  bad <- !is.finite(m)
  if (any(bad)) {
    at <- which(bad, arr.ind = TRUE)[1, ]
    input_error(what, " is not finite at [", at[1], ", ", at[2], "]")
  }
  if (!directed && !isSymmetric(unname(m)))
    input_error(what, " must be symmetric in an undirected network")
  dimnames(m) <- NULL
  m
}

# Measurement times (names of a list of matrices) on the model's clock,
# ascending. The last measurement at or before the origin is in force from the
# origin on; earlier ones are dropped. Returns the kept positions and times.
measurement_schedule <- function(times, what) {
  if (anyNA(times)) input_error(what, ": a measurement time is not a time")
  if (anyDuplicated(times)) input_error(what, ": the measurement time ", times[anyDuplicated(times)], " appears twice")
  o <- order(times)
  times <- times[o]
  if (times[1] > 0)
    input_error(what, ": the first measurement must be at or before the start of observation")
  first <- max(which(times <= 0))
  keep <- first:length(times)
  list(position = o[keep], time = pmax(times[keep], 0))
}

dyadic_covariate <- function(x, name, labels, scale, directed, ordered = TRUE) {
  what <- paste0("'covariates': '", name, "'")
  if (is.list(x) && !is.data.frame(x)) {
    nm <- names(x)
    if (is.null(nm) || any(nm == ""))
      input_error(what, " is a list: name its matrices by their measurement times")
    t <- suppressWarnings(as.numeric(nm))
    if (!is.na(scale$class) && scale$class != "numeric" && anyNA(t))
      t <- tryCatch(to_clock(nm, scale, what), error = function(e) t)
    else if (!anyNA(t)) t <- t - if (scale$class == "numeric") scale$origin else 0
    if (anyNA(t)) input_error(what, ": the measurement time '", nm[is.na(t)][1], "' is not a time")
    sch <- measurement_schedule(t, what)
    values <- lapply(seq_along(sch$position), function(k)
      actor_matrix(x[[sch$position[k]]], labels, paste0(what, " at time '", nm[sch$position[k]], "'"), directed,
                   ordered))
    return(list(times = sch$time, values = values))
  }
  actor_matrix(x, labels, what, directed, ordered)
}

dyad_from_actor <- function(fn, v) {
  switch(fn,
         sender = matrix(v, length(v), length(v)),
         receiver = matrix(v, length(v), length(v), byrow = TRUE),
         same = 1 * outer(v, v, "=="),
         absdiff = abs(outer(v, v, "-")))
}

# Values of one attribute per actor, in actor order, from a static table.
actor_values <- function(tab, name, labels, rows = seq_len(nrow(tab))) {
  key <- label_key(tab$actor[rows])
  i <- match(label_key(labels), key)
  if (anyNA(i)) input_error("'actors': no row for actor '", label_key(labels)[is.na(i)][1], "'")
  v <- tab[[name]][rows][i]
  if (anyNA(v)) input_error("'actors': column '", name, "' is NA for actor '", label_key(labels)[is.na(v)][1], "'")
  if (is.factor(v)) v <- as.character(v)
  v
}

# An actor attribute as the engine takes it: its form (how a dyad's value is
# read off it: the sender's or receiver's value, whether they are the same,
# their absolute difference) and one value per actor per measurement, never
# the n x n matrices (model_description() makes those for the engines that
# need them).
actor_attribute <- function(fn, values, times, labels, what, directed) {
  for (v in values) {
    bad <- which(!is.finite(v))
    if (length(bad)) input_error(what, " is not finite for actor '", label_key(labels)[bad[1]], "'")
    if (!directed && fn %in% c("sender", "receiver") && length(unique(v)) > 1)
      input_error(what, " must be symmetric in an undirected network")
  }
  list(times = times, actor = fn, values = lapply(values, as.numeric))
}

# The covariate as matrices: an actor attribute's n x n matrix per measurement
# (one matrix when constant); any other covariate as it is.
covariate_matrices <- function(x) {
  if (!is.list(x) || is.null(x$actor)) return(x)
  mats <- lapply(x$values, function(v) {
    m <- dyad_from_actor(x$actor, v)
    diag(m) <- 0
    m
  })
  if (is.null(x$times)) mats[[1]] else list(times = x$times, values = mats)
}

# `level`: the term is the dummy of this level of a character or factor
# attribute (1 for actors at the level).
actor_covariate <- function(fn, name, tab, labels, scale, directed, level = NULL) {
  what <- paste0("'", fn, "(", name, ")", if (!is.null(level)) level, "'")
  values <- function(rows) {
    v <- actor_values(tab, name, labels, rows)
    if (is.null(level)) v else as.numeric(v == level)
  }
  # same() of a category compares codes of its values.
  numeric_values <- function(rows) {
    v <- values(rows)
    if (is.character(v)) match(v, sort(unique(v))) else as.numeric(v)
  }
  if (!"time" %in% names(tab)) {
    if (anyDuplicated(label_key(tab$actor)))
      input_error("'actors': actor '", label_key(tab$actor)[anyDuplicated(label_key(tab$actor))],
                  "' has two rows; add a 'time' column for attributes that change")
    return(actor_attribute(fn, list(numeric_values(seq_len(nrow(tab)))), NULL, labels, what, directed))
  }
  t <- to_clock(tab$time, scale, "'actors': column 'time'")
  if (anyNA(t)) input_error("'actors': column 'time' is NA in row ", first_row(is.na(t)))
  ut <- sort(unique(t))
  sch <- measurement_schedule(ut, "'actors': column 'time'")
  measured <- lapply(seq_along(sch$position), function(k) {
    at <- ut[sch$position[k]]
    # Each actor's latest row at or before this time.
    rows <- which(t <= at)
    rows <- rows[order(t[rows])]
    last <- rev(rows)[!duplicated(label_key(tab$actor[rev(rows)]))]
    numeric_values(last)
  })
  actor_attribute(fn, measured, sch$time, labels, what, directed)
}

# The covariate of every term, in the actor order of the model and on the
# model's clock: NULL for statistics, one matrix, or list(times, values) for
# measurements at ascending times (the first at the origin).
# `ordered`: whether unlabelled matrices may be taken in the actor order.
term_covariates <- function(terms, covariates, actor_table, labels, scale, directed, ordered = TRUE) {
  lapply(terms, function(tm) switch(tm$kind,
    statistic = NULL,
    dyad = dyadic_covariate(covariates[[tm$covariate$name]], tm$covariate$name, labels, scale, directed, ordered),
    actor = actor_covariate(tm$covariate$source, tm$covariate$name, actor_table, labels, scale, directed,
                            tm$covariate$level)))
}
