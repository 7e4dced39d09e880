# Fuzz cases for the modelling interface (sourced by fuzz-driver.R): every
# entry point a user calls, one argument at a time replaced by a malformed
# value. A call passes when it returns or stops with a clear error: an error
# raised by the package (a simpleError, or the condition its native routine
# frame raises, of class "C++Error") whose message names one of the entry's
# arguments and shows no R or C++ internals.

# Small valid inputs: four actors (one without events), a dyadic covariate,
# an actor attribute.
fuzz_entry_data <- function() {
  labels <- c("a", "b", "c", "d")
  ev <- data.frame(time = 1:6, sender = c("a", "b", "c", "a", "b", "c"),
                   receiver = c("b", "c", "a", "c", "a", "b"), stringsAsFactors = FALSE)
  test_ev <- data.frame(time = 8:9, sender = c("a", "c"), receiver = c("b", "a"), stringsAsFactors = FALSE)
  # One row per interaction; no actor is in two interactions at once.
  dem_ev <- data.frame(sender = c("a", "c", "a", "b", "a", "c"), receiver = c("b", "d", "b", "c", "b", "d"),
                       start = c(1, 2, 4, 5, 6.2, 6.6), end = c(1.5, 3, 4.5, 6, 6.5, 6.9), stringsAsFactors = FALSE)
  dem_test <- data.frame(sender = c("a", "b"), receiver = c("c", "d"), start = c(8, 8.5), end = c(8.2, 9),
                         stringsAsFactors = FALSE)
  actors <- data.frame(actor = labels, x = c(1, 2, 3, 4), stringsAsFactors = FALSE)
  w <- matrix(c(0, 1, 2, 3, 1, 0, 1, 2, 2, 1, 0, 1, 3, 2, 1, 0), 4, 4, dimnames = list(labels, labels))
  list(labels = labels, ev = ev, test_ev = test_ev, dem_ev = dem_ev, dem_test = dem_test, actors = actors,
       covariates = list(w = w))
}

# Malformed event streams: columns, values, types, sizes and order. `ev` is a
# valid stream in either layout (time, sender, receiver) or (sender,
# receiver, start, end).
fuzz_event_values <- function(ev) {
  first_time <- intersect(c("time", "start"), names(ev))[1]
  set <- function(col, i, v) {
    ev[[col]][i] <- v
    ev
  }
  as_col <- function(col, f) {
    ev[[col]] <- f(ev[[col]])
    ev
  }
  list(
    "first column dropped" = ev[, -1], "extra column" = cbind(ev, extra = seq_len(nrow(ev))),
    "misnamed column" = stats::setNames(ev, c("when", names(ev)[-1])),
    "time NA" = set(first_time, 2, NA), "time NaN" = set(first_time, 2, NaN), "time Inf" = set(first_time, 4, Inf),
    "time -Inf" = set(first_time, 1, -Inf), "time negative" = set(first_time, 1, -1),
    "time huge" = set(first_time, 4, 1e300), "sender NA" = set("sender", 1, NA),
    "receiver empty string" = set("receiver", 2, ""), "unknown actor" = set("sender", 1, "zz"),
    "self-loop" = set("receiver", 1, ev$sender[1]), "times as character" = as_col(first_time, as.character),
    "times as Date" = as_col(first_time, function(x) as.Date(x, origin = "2020-01-01")),
    "times as POSIXct" = as_col(first_time, function(x) as.POSIXct(x, origin = "2020-01-01", tz = "UTC")),
    "times as factor" = as_col(first_time, factor), "times logical" = as_col(first_time, function(x) x > 2),
    "times complex" = as_col(first_time, as.complex),
    "senders as factor" = as_col("sender", factor),
    "senders as numbers" = as_col("sender", function(x) match(x, letters)),
    "senders as list" = as_col("sender", as.list), "empty" = ev[0, ], "one row" = ev[1, ],
    "unsorted" = ev[rev(seq_len(nrow(ev))), ], "duplicated rows" = rbind(ev, ev),
    "all at one time" = as_col(first_time, function(x) rep(x[1], length(x))),
    "matrix without names" = unname(as.matrix(ev)), "character matrix" = as.matrix(ev),
    "list of columns" = as.list(ev), "no rows no columns" = data.frame()
  )
}

# Durational streams only: ends, kinds and busy actors.
fuzz_dem_values <- function(ev) {
  kinds <- data.frame(time = c(1, 1.5, 2, 3), sender = c("a", "a", "c", "c"), receiver = c("b", "b", "d", "d"),
                      kind = c("start", "end", "start", "end"), stringsAsFactors = FALSE)
  set <- function(d, col, i, v) {
    d[[col]][i] <- v
    d
  }
  list(
    "end before start" = set(ev, "end", 2, 1), "end NA" = set(ev, "end", 3, NA), "end Inf" = set(ev, "end", 1, Inf),
    "end dropped" = ev[, c("sender", "receiver", "start")], "kind layout" = kinds,
    "kind unknown" = set(kinds, "kind", 2, "stop"), "kind NA" = set(kinds, "kind", 2, NA),
    "kind 2" = transform(kinds, kind = c(1, 2, 1, 0)), "end without start" = kinds[-1, ],
    "start without end" = kinds[-2, ], "actor in two at once" = set(ev, "start", 2, 1.2),
    "both layouts" = cbind(ev, time = ev$start, kind = "start")
  )
}

fuzz_formula_values <- function() {
  list(
    "unknown term" = ~ no_such_term, "unknown term among known" = ~ inertia + no_such_term,
    "negative window" = ~ inertia(window = -1), "zero window" = ~ inertia(window = 0),
    "window Inf" = ~ inertia(window = Inf), "window NA" = ~ inertia(window = NA),
    "window string" = ~ inertia(window = "a"), "two windows" = ~ inertia(window = c(1, 2)),
    "window unnamed" = ~ inertia(5), "unknown argument" = ~ inertia(size = 2),
    "unknown transformation" = ~ logg(inertia), "sqrt" = ~ sqrt(inertia), "log base" = ~ log(inertia, 2),
    "nested transformation" = ~ log(log(inertia)), "character" = "inertia", "symbol" = quote(inertia),
    "two-sided" = y ~ inertia, "intercept only" = ~ 1, "nothing" = ~ 0, "no intercept" = ~ inertia - 1,
    "unknown attribute" = ~ sender(nope), "attribute missing" = ~ sender(), "unknown covariate" = ~ dyad(nope),
    "same term twice" = ~ inertia + inertia, "interaction" = ~ inertia:reciprocity, "product" = ~ inertia * reciprocity,
    "I()" = ~ I(inertia^2), "offset" = ~ offset(inertia), "dot" = ~ ., "number" = ~ 3, "string term" = ~ "inertia",
    "list of formulas" = list(~ inertia)
  )
}

fuzz_covariate_values <- function(labels) {
  n <- length(labels)
  w <- matrix(1, n, n, dimnames = list(labels, labels))
  na <- w
  na[1, 2] <- NA
  list(
    "wrong dims" = list(w = matrix(1, 2, 2)), "NA cell" = list(w = na), "Inf cell" = list(w = w * Inf),
    "unnamed list" = list(w), "wrong name" = list(v = w), "two names" = list(w = w, w = w),
    "character matrix" = list(w = matrix("a", n, n)), "data.frame" = list(w = as.data.frame(w)),
    "vector" = list(w = 1:3), "unknown labels" = list(w = matrix(1, n, n, dimnames = list(letters[5:8], letters[5:8]))),
    "bare matrix" = w, "times not numbers" = list(w = list(abc = w)), "negative time" = list(w = list("-1" = w)),
    "unsorted times" = list(w = list("5" = w, "0" = w)), "duplicate times" = list(w = list("0" = w, "0" = w)),
    "unnamed times" = list(w = list(w, w)), "empty time list" = list(w = list()),
    "time list wrong dims" = list(w = list("0" = matrix(1, 2, 2))), "NULL element" = list(w = NULL)
  )
}

fuzz_actor_values <- function(labels, attrs) {
  set <- function(col, i, v) {
    attrs[[col]][i] <- v
    attrs
  }
  list(
    "duplicated labels" = c(labels, labels[1]), "missing an actor" = labels[1:2], "NA label" = c(labels, NA),
    "numeric labels" = seq_along(labels), "factor labels" = factor(labels), "one actor" = labels[1],
    "no actors" = character(0), "list" = as.list(labels), "no actor column" = stats::setNames(attrs, c("id", "x")),
    "attribute NA" = set("x", 2, NA), "attribute character" = set("x", 2, "high"),
    "attribute factor" = transform(attrs, x = factor(x)), "duplicated actor rows" = rbind(attrs, attrs[1, ]),
    "time column NA" = cbind(attrs, time = NA), "time column character" = cbind(attrs, time = "a"),
    "attribute list column" = { a <- attrs; a$x <- as.list(a$x); a }
  )
}

fuzz_coef_values <- function(coef) {
  list(
    "unnamed" = unname(coef), "unnamed, short" = unname(coef)[-1],
    "wrong names" = stats::setNames(coef, paste0("v", seq_along(coef))),
    "one missing" = coef[-length(coef)], "one extra" = c(coef, extra = 1), "NA" = replace(coef, 2, NA),
    "Inf" = replace(coef, 1, Inf), "huge" = replace(coef, 1, 500),
    "character" = stats::setNames(as.character(coef), names(coef)),
    "list" = as.list(coef), "duplicated name" = c(coef, coef[1])
  )
}

fuzz_actor_count_values <- function() {
  list("1 actor" = 1, "0 actors" = 0, "-3 actors" = -3, "2.5 actors" = 2.5, "huge" = 1e6, "2^31" = 2^31,
       "labels" = c("p", "q", "r"), "duplicated labels" = c("p", "p", "q"), "NA label" = c("p", NA),
       "data.frame without actor" = data.frame(id = 1:3))
}

fuzz_choice_values <- function() {
  list("unknown" = "no_such_choice", "NA" = NA_character_, "empty" = "", "two" = c("interval", "ordinal", "x"),
       "number" = 1, "abbreviated" = "int")
}

fuzz_control_values <- function() {
  list("tol -1" = list(tol = -1), "tol NA" = list(tol = NA), "maxit 0" = list(maxit = 0),
       "maxit 'a'" = list(maxit = "a"), "maxit 1.5" = list(maxit = 1.5), "unknown setting" = list(foo = 1),
       "trace NA" = list(trace = NA), "string" = "fast", "unnamed" = list(1e-8))
}

fuzz_fit_values <- function(fit) {
  no_spec <- fit
  no_spec$spec <- NULL
  kinds <- c("dyadix_rem", "dyadix_dem")
  other <- c(setdiff(kinds, class(fit))[1], setdiff(class(fit), kinds))
  list("fake fit" = structure(list(), class = class(fit)), "fit without spec" = no_spec,
       "fit of the other kind" = structure(unclass(fit), class = other))
}

# Valid calls: entry name, function, named arguments (passed by position when
# `positional`) and the kind of value each argument takes (kind "object": the
# fit a generic dispatches on, fuzzed only with broken fits, as other objects
# never reach this package).
fuzz_entries <- function() {
  d <- fuzz_entry_data()
  base_rem <- list(formula = ~ inertia + reciprocity + sender(x) + dyad(w), events = d$ev, actors = d$actors,
                   covariates = d$covariates, directed = TRUE, likelihood = "interval", effects = "none",
                   origin = 0, end_time = 7, control = list(), progress = FALSE, shards = 1)
  base_dem <- list(start = ~ inertia + sender(x), end = ~ inertia, events = d$dem_ev, actors = d$actors,
                   covariates = d$covariates, directed = TRUE, likelihood = "interval", effects = "none",
                   busy = TRUE, origin = 0, end_time = 7, control = list(), progress = FALSE, shards = 1)
  rem_fit <- do.call(dyadix::rem, base_rem)
  dem_fit <- do.call(dyadix::dem, base_dem)
  sampling <- list(controls = 2, sample_events = 1, replicates = 2, seed = 1)
  sampled_fit <- do.call(dyadix::dem, c(base_dem, sampling))
  rem_coef <- c("(Intercept)" = -1, inertia = 0.5, reciprocity = 0.2)
  dem_coef <- c("start:(Intercept)" = -1, "start:inertia" = 0.3, "end:(Intercept)" = 0.5, "end:inertia" = 0)
  kinds_rem <- c(formula = "formula", events = "events", actors = "actors", covariates = "covariates",
                 likelihood = "choice", effects = "choice", control = "control")
  kinds_dem <- c(start = "formula", end = "formula", events = "dem_events", actors = "actors",
                 covariates = "covariates", likelihood = "choice", effects = "choice", control = "control")
  entries <- list(
    list(name = "rem", fun = dyadix::rem, args = base_rem, kinds = kinds_rem),
    list(name = "dem", fun = dyadix::dem, args = base_dem, kinds = kinds_dem),
    list(name = "rem (sampled)", fun = dyadix::rem, args = c(base_rem, sampling), kinds = kinds_rem),
    list(name = "dem (sampled)", fun = dyadix::dem, args = c(base_dem, sampling), kinds = kinds_dem),
    list(name = "sampled_table", fun = dyadix::sampled_table, args = list(fit = sampled_fit, progress = FALSE),
         kinds = c(fit = "fit")),
    list(name = "replicate_estimates", fun = dyadix::replicate_estimates, args = list(fit = sampled_fit),
         kinds = c(fit = "fit")),
    list(name = "predict (rem)", fun = stats::predict, method = dyadix:::predict_fit,
         args = list(object = rem_fit, newdata = d$test_ev, type = "rank", k = 2, progress = FALSE),
         kinds = c(object = "object", newdata = "events", type = "choice")),
    list(name = "predict (dem)", fun = stats::predict, method = dyadix:::predict_fit,
         args = list(object = dem_fit, newdata = d$dem_test, type = "loglik", k = 2, progress = FALSE),
         kinds = c(object = "object", newdata = "dem_events", type = "choice")),
    list(name = "evaluate (rem)", fun = dyadix::evaluate,
         args = list(fit = rem_fit, newdata = d$test_ev, k = c(1, 2), progress = FALSE),
         kinds = c(fit = "fit", newdata = "events")),
    list(name = "evaluate (dem)", fun = dyadix::evaluate,
         args = list(fit = dem_fit, newdata = d$dem_test, k = 1, progress = FALSE),
         kinds = c(fit = "fit", newdata = "dem_events")),
    list(name = "simulate (rem)", fun = stats::simulate, method = dyadix:::simulate_fit,
         args = list(object = rem_fit, nsim = 2, seed = 1, n_events = 5, duration = 0, max_events = 50,
                     progress = FALSE),
         kinds = c(object = "object")),
    list(name = "simulate (dem)", fun = stats::simulate, method = dyadix:::simulate_fit,
         args = list(object = dem_fit, nsim = 1, seed = 1, n_events = 0, duration = 3, max_events = 50,
                     progress = FALSE),
         kinds = c(object = "object")),
    list(name = "simulate_rem", fun = dyadix::simulate_rem,
         args = list(formula = ~ inertia + reciprocity, actors = 4, coef = rem_coef, n_events = 10, duration = 0,
                     covariates = list(), directed = TRUE, nsim = 1, seed = 1, max_events = 100, progress = FALSE),
         kinds = c(formula = "formula", actors = "actor_count", coef = "rem_coef", covariates = "covariates")),
    list(name = "simulate_dem", fun = dyadix::simulate_dem,
         args = list(start = ~ inertia, end = ~ inertia, actors = d$actors, coef = dem_coef, n_events = 10,
                     duration = 0, covariates = d$covariates, directed = TRUE, busy = TRUE, nsim = 1, seed = 1,
                     max_events = 100, progress = FALSE),
         kinds = c(start = "formula", end = "formula", actors = "actors", coef = "dem_coef",
                   covariates = "covariates")),
    list(name = "interval_table", fun = dyadix::interval_table, args = list(fit = rem_fit, progress = FALSE),
         kinds = c(fit = "fit"))
  )
  # fixef() joins once the package has it: fixed effects of a fit with them.
  if (exists("fixef", asNamespace("dyadix"))) {
    fe_fit <- do.call(dyadix::rem, utils::modifyList(base_rem, list(formula = ~ inertia + dyad(w),
                                                                    effects = "sender")))
    fixef <- get("fixef", asNamespace("dyadix"))
    entries[[length(entries) + 1]] <- list(name = "fixef", fun = fixef, args = list(object = fe_fit),
                                           kinds = c(object = "object"), positional = TRUE)
  }
  values <- list(
    events = fuzz_event_values(d$ev), dem_events = c(fuzz_event_values(d$dem_ev), fuzz_dem_values(d$dem_ev)),
    formula = fuzz_formula_values(), covariates = fuzz_covariate_values(d$labels),
    actors = fuzz_actor_values(d$labels, d$actors), actor_count = fuzz_actor_count_values(),
    rem_coef = fuzz_coef_values(rem_coef), dem_coef = fuzz_coef_values(dem_coef), choice = fuzz_choice_values(),
    control = fuzz_control_values()
  )
  list(entries = entries, values = values)
}

# Malformed values for one argument of an entry: the generic ones and those of
# its kind; a generic's object gets only broken fits.
fuzz_entry_arg_values <- function(entry, arg, values) {
  kind <- if (arg %in% names(entry$kinds)) entry$kinds[[arg]] else ""
  if (kind %in% c("object", "fit")) {
    own <- fuzz_fit_values(entry$args[[arg]])
    return(if (kind == "object") own else c(fuzz_generic_values(), own))
  }
  c(fuzz_generic_values(), if (nzchar(kind)) values[[kind]])
}

# All (entry, argument, value) cases, in a fixed order.
fuzz_entry_cases <- function() {
  setup <- fuzz_entries()
  cases <- list()
  for (entry in setup$entries) {
    for (arg in names(entry$args)) {
      values <- fuzz_entry_arg_values(entry, arg, setup$values)
      for (v in seq_along(values)) {
        args <- entry$args
        args[arg] <- values[v]
        cases[[length(cases) + 1]] <- list(
          group = paste(entry$name, arg), routine = entry$name, arg = arg, kind = "", label = names(values)[v],
          run = local({
            f <- entry$fun
            a <- args
            if (isTRUE(entry$positional)) names(a) <- NULL
            function() do.call(f, a, quote = TRUE)
          }),
          names = names(formals(if (is.null(entry$method)) entry$fun else entry$method)))
      }
    }
  }
  cases
}

# Texts of R's and the library's internals: an error showing one reached the
# user instead of a message about the argument.
fuzz_entry_internal_patterns <- c(
  "subscript out of bounds", "missing value where TRUE/FALSE needed", "non-numeric argument", "std::", "Mat::",
  "index out of bounds", "argument is of length zero", "argument of length 0", "invalid 'type'",
  "$ operator is invalid", "object of type", "cannot allocate", "undefined columns selected",
  "arguments imply differing number of rows", "non-conformable", "incorrect number of dimensions",
  "invalid argument to unary operator", "cannot coerce", "is not a function", "could not find function",
  "replacement has", "invalid subscript type", "attempt to apply non-function", "the condition has length",
  "NAs are not allowed in subscripted assignments", "do not know how to convert", "unused argument",
  "not in a standard unambiguous format", "no applicable method", "invalid 'times' argument",
  "dims [product", "object '", "promise already under evaluation",
  "infinite recursion", "evaluation nested too deeply", "long vectors not supported", "is.na() applied",
  "names() applied", "invalid first argument", "non-character argument", "arguments must have same length",
  "invalid 'length' argument", "invalid 'x' type", "invalid 'envir'", "Rcpp::", "not compatible with requested type",
  "Expecting a single", "expecting a single", "unimplemented type")

# NULL when the outcome of an entry call is acceptable, else why not.
fuzz_entry_judge <- function(case, out) {
  if (out$outcome %in% c("crash", "hang")) return(list(outcome = out$outcome, detail = ""))
  if (out$outcome == "returned") return(NULL)
  msg <- out$message
  hit <- vapply(c(fuzz_internal_patterns, fuzz_entry_internal_patterns), grepl, TRUE, x = msg, fixed = TRUE)
  if (any(hit)) return(list(outcome = "internal", detail = msg))
  if (!any(c("simpleError", "C++Error") %in% out$class))
    return(list(outcome = "class", detail = paste0("[", paste(out$class, collapse = ", "), "] ", msg)))
  named <- vapply(case$names, function(a) grepl(paste0("(^|[^A-Za-z0-9_.])", a, "($|[^A-Za-z0-9_.])"), msg), TRUE)
  if (!any(named)) return(list(outcome = "unclear", detail = msg))
  NULL
}
