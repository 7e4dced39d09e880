# Fuzz driver: every routine found in the DLL's registration table is called
# with one argument at a time replaced by a malformed value, and so is every
# entry point of the modelling interface (cases in fuzz-entries.R); each call
# runs in a forked child, so a crash or hang is observed and attributed to the
# call. A routine call passes when it returns or raises an R error; an entry
# call when it returns or stops with a clear error about one of its arguments.
#
# Run as a script (memory-limited by the caller):
#   Rscript fuzz-driver.R <seed> <values per argument, 0 = all> <result file> [routines|entries]
# The result file (RDS) holds a data frame of the calls that failed: routine
# (or entry), argument, value label, outcome ("crash", "hang", "internal",
# and for entries "class" or "unclear") and detail.

fuzz_n <- 3L  # actors in the fixtures

# Fixtures: a valid call of every routine of the fixed table, with argument
# names that say what kind of object each argument is (for kind-specific
# malformed values). Routines registered later without a fixture are called
# with NULL in place of every argument that is not being replaced.
fuzz_fixtures <- function() {
  # A started sampling pass of the rem fixture's model; every forked call gets its own copy.
  sampling_run <- function() .Call(getNativeSymbolInfo("_dyadix_case_control_start", PACKAGE = "dyadix"),
                                   description("rem"), c(1, 2), c("statistic", "statistic"), TRUE, "every", 0, 5,
                                   c(2, 0.5, 3, 7, 1, 1, 1), 4, FALSE)
  rem_ev <- rbind(c(1, 1, 2, 1), c(2, 2, 3, 1), c(3, 3, 1, 1), c(4, 1, 2, 1))
  dem_ev <- rbind(c(1, 1, 2, 1), c(2, 1, 2, 0), c(3, 2, 3, 1), c(4, 2, 3, 0))
  terms <- c("inertia", "reciprocity")
  covs <- list(NULL, NULL)
  trans <- c("identity", "identity")
  beta <- c(0.1, -0.1)
  description <- function(kind) list(kind = kind, n_actors = fuzz_n, directed = TRUE, ignore_availability = FALSE,
                                     block_labels = NULL,
                                     terms = list(family = terms, label = terms, window = c(NA, NA),
                                                  transformation = trans, scale = c(NA, NA), covariate = c(NA, NA)),
                                     covariates = list(), windows = numeric(0))
  X <- cbind(1, c(0.1, 0.5, 0.9, 0.3))
  y <- c(1, 0, 2, 1)
  dyad_data <- cbind(c(1, 2, 3), c(2, 3, 1), c(1, 1, 1), c(1, 1, 1))
  test_ev <- rbind(c(5, 1, 3, 1), c(6, 2, 1, 1))
  list(
    combinations_directed = list(count = 4),
    combinations_undirected = list(count = 4),
    topk_indices = list(values = c(3, 1, 2, 5), count = 2),
    do_call_full_cpp = list(snapshots = list(rbind(c(1, 1, 0, 0, 0.5), c(2, 1, 1, 1, 0.7))), time = 5),
    preprocess = list(events = dem_ev, terms = terms, covariates = covs, transformations = trans, n = fuzz_n,
                      flag = FALSE, flag = TRUE, flag = FALSE, windows = NULL, time = 0, time = 5),
    preprocess_rem = list(events = rem_ev, terms = terms, covariates = covs, transformations = trans, n = fuzz_n,
                          flag = FALSE, flag = TRUE, windows = NULL, time = 0, time = 5),
    calc_llh_scaled = list(values = c(0.5, 0.2, 0.3), values = c(1, 1, 1), ints = c(1L, 0L, 1L), ints = c(1L, 1L, 2L)),
    find_to = list(actor = 2, flag = TRUE, n = fuzz_n),
    find_from = list(actor = 2, flag = TRUE, n = fuzz_n),
    get_A_B_C_D_E_F_exact = list(actors = c(1, 2, 3), actors = c(2, 3, 1), values = c(1, 1, 1),
                                 matrix = matrix(c(0.1, 0.2, 0.3), 3, 1), values = c(1, 2, 2), count = 2,
                                 n = fuzz_n, flag = TRUE, flag = TRUE),
    get_A_B_C_exact = list(matrix = cbind(c(1, 2, 3), c(2, 3, 1), 1, c(0.1, 0.2, 0.3)), n = fuzz_n, flag = TRUE),
    get_data_degree = list(actors = c(1, 2, 3), actors = c(2, 3, 1), values = c(1, 0, 1), values = c(1, 1, 1),
                           n = fuzz_n, flag = TRUE),
    get_data_time_alt = list(values = c(1, 1, 2), values = c(1, 2, 2), values = c(0, 0.5, 1.2),
                             values = c(0.5, 1.5, 1.8), values = c(1, 1, 1), values = c(1, 0, 1), count = 2,
                             values = c(1, 2), flag = TRUE),
    integrate_step_function = list(values = c(1, 2), values = c(1, 2, 3), time = 0.5, time = 2.5, count = 1,
                                   count = 3),
    get_time_offset = list(values = c(1, 1), values = c(2, 3), values = c(0.5, 0.2), values = c(1.5, 2.5),
                           values = c(1, 2, 3), values = c(1, 2)),
    update_degree_fast = list(actors = c(1, 2, 3), actors = c(2, 3, 1), values = c(1, 0, 1),
                              values = c(0.5, 0.5, 0.5), values = numeric(0), values = rep(0, 6), n = fuzz_n,
                              flag = TRUE, flag = TRUE),
    update_degree_directed = list(matrix = dyad_data, values = rep(0, 3), values = rep(0, 3), n = fuzz_n),
    update_degree = list(matrix = dyad_data, values = rep(0, 6), n = fuzz_n, flag = TRUE),
    eval_llh_pois = list(values = c(1, 0, 2), values = c(0.5, 0.5, 1), values = numeric(0)),
    eval_llh_pois_log = list(values = c(1, 0, 2), values = c(-0.5, 0.1, 1), values = numeric(0)),
    gd_step_halfing = list(matrix = X, values = y, values = c(0, 0), values = rep(0, 4), time = 1),
    gd_estimation = list(matrix = X, values = y, values = c(0, 0), values = rep(0, 4), count = 20L, time = 0.1,
                         time = 1e-6, time = 1),
    rem_simulate_from_empty_timevarying = list(n = fuzz_n, values = beta, values = numeric(0), values = c(-1, -2),
                                               count = 10, count = 100, time = 0, values = c(0, 5),
                                               transformations = trans, terms = terms, flag = FALSE, flag = TRUE,
                                               covariates = covs, count = 1, values = c(1, 1, 1), windows = list()),
    simulate_from_empty_timevarying = list(terms = terms, covariates = covs, transformations = trans, n = fuzz_n,
                                           flag = FALSE, flag = TRUE, values = beta, values = beta,
                                           values = numeric(0), values = numeric(0), values = c(0, 5),
                                           values = c(-1, -2), values = c(-1, -2), flag = FALSE, count = 10,
                                           count = 100, time = 0, windows = list(), count = 1),
    rem_simulate_from_empty = list(terms = terms, covariates = covs, transformations = trans, n = fuzz_n,
                                   flag = FALSE, flag = TRUE, values = beta, values = numeric(0), count = 10,
                                   time = 0, count = 100, values = c(1, 1, 1), windows = list(), count = 1),
    simulate_from_empty = list(terms = terms, covariates = covs, transformations = trans, n = fuzz_n, flag = FALSE,
                               flag = TRUE, values = beta, values = beta, values = numeric(0), values = numeric(0),
                               count = 10, time = 0, count = 100, flag = FALSE, windows = list(), count = 1),
    get_probabilities_per_test_event = list(terms = terms, covariates = covs, transformations = trans, n = fuzz_n,
                                            flag = FALSE, flag = TRUE, values = beta, values = beta,
                                            values = numeric(0), values = numeric(0), flag = FALSE, events = dem_ev,
                                            events = test_ev, count = 1, flag = FALSE, windows = list(),
                                            baseline = NULL, baseline = NULL),
    get_oos_likelihood_cpp = list(terms = terms, covariates = covs, transformations = trans, n = fuzz_n,
                                  flag = FALSE, flag = TRUE, values = beta, values = beta, values = numeric(0),
                                  values = numeric(0), flag = FALSE, events = dem_ev, events = test_ev,
                                  flag = FALSE, windows = list(), baseline = NULL, baseline = NULL),
    model_scores = list(description = list(kind = "dem", n_actors = fuzz_n, directed = TRUE,
                                           ignore_availability = FALSE, block_labels = NULL,
                                           terms = list(family = terms, label = terms, window = c(NA, NA),
                                                        transformation = trans, scale = c(NA, NA),
                                                        covariate = c(NA, NA)),
                                           covariates = list(), windows = numeric(0),
                                           rates = list(beta_start = beta, beta_end = beta, baseline_start = -1)),
                        events = dem_ev, events = test_ev, what = "both", count = 1,
                        rates = list(baseline_start = -1), flag = FALSE),
    risk_set_sums = list(description = description("dem"),
                         events = dem_ev, time = 0, time = 5,
                         designs = list(list(risk = "start", busy = TRUE, terms = c(0, 1), lo = c(-Inf, -Inf),
                                             hi = c(Inf, Inf), beta = beta, intercept = 0, sender = numeric(0),
                                             receiver = numeric(0), ranks = TRUE))),
    stream_pass = list(description = description("rem"),
                       index = c(1, 2), labels = c("statistic", "statistic"), flag = TRUE, risk = "every",
                       events = rem_ev,
                       time = 0, time = 5, values = c(-1, beta), likelihood = "interval", flag = FALSE,
                       values = c(1, 2, 3, 5),
                       # The state at time 0 of this model (3 actors, one history, reverse dyads
                       # stored, no dyad, no last event).
                       values = c(5000000000000027, 2, 0, 3, 1, 0, 1, 0, -1, -1),
                       values = c(0.2, 0, -Inf), values = c(-Inf, 0.1, 0)),
    stream_checkpoints = list(description = description("rem"),
                              index = c(1, 2), labels = c("statistic", "statistic"), flag = TRUE, risk = "every",
                              events = rem_ev, values = c(1.5, 3)),
    case_control = list(description = description("rem"),
                        index = c(1, 2), labels = c("statistic", "statistic"), flag = TRUE, risk = "every",
                        events = rem_ev, time = 0, time = 5, values = c(2, 0.5, 3, 7, 1, 1, 1), flag = FALSE),
    case_control_start = list(description = description("rem"),
                              index = c(1, 2), labels = c("statistic", "statistic"), flag = TRUE, risk = "every",
                              time = 0, time = 5, values = c(2, 0.5, 3, 7, 1, 1, 1), count = 4, flag = FALSE),
    case_control_feed = list(run = sampling_run(), events = rem_ev),
    case_control_finish = list(run = sampling_run()),
    update_core_cpp = list(matrix = X, values = y, values = c(1, 1, 1, 1), values = c(0, 0), index = 0,
                           values = rep(0, 4), values = numeric(0)),
    get_union_bounds = list(ints = c(1L, 1L, 2L), values = c(0, 1, 0), values = c(2, 3, 1)),
    preprocess_aggregated = list(events = dem_ev, terms = terms, covariates = covs, transformations = trans,
                                 n = fuzz_n, flag = FALSE, flag = TRUE, flag = FALSE, windows = NULL, time = 0,
                                 time = 5, flag = TRUE, flag = TRUE),
    preprocess_rem_aggregated = list(events = rem_ev, terms = terms, covariates = covs, transformations = trans,
                                     n = fuzz_n, flag = FALSE, flag = TRUE, windows = NULL, time = 0, time = 5,
                                     flag = TRUE, flag = TRUE),
    preprocess_aggregated_shard = list(events = dem_ev, terms = terms, covariates = covs, transformations = trans,
                                       n = fuzz_n, flag = FALSE, flag = TRUE, flag = FALSE, windows = NULL,
                                       time = 2, time = 4, flag = TRUE, flag = TRUE, flag = TRUE),
    add_aggregated_rows = list(snapshots = list(cbind(c(1, 2, 1), c(0, 0, 0), c(1, 2, 3), c(0, 1, 1), c(1, 1, 1))),
                               names = c("a", "b")),
    poisson_fit = list(matrix = X, values = y, values = c(1, 1, 1, 1), ints = c(1L, 2L, 3L, 1L),
                       ints = c(2L, 3L, 1L, 3L), n = fuzz_n, n = fuzz_n, names = c("a", "b"), time = 1e-8,
                       count = 25L, flag = FALSE, flag = FALSE),
    ordinal_fit = list(matrix = X, values = c(0, 1, 2, 3), values = c(1, 2, 3, 4), values = c(1, 0, 1, 1),
                       names = c("a", "b"), time = 1e-8, count = 25L, flag = FALSE, flag = FALSE)
  )
}

# Malformed values for any argument: wrong types, NULL, NA/NaN/Inf, negative,
# huge, fractional, empty, wrong length or dimensions, bad list names.
fuzz_generic_values <- function() {
  list(
    "NULL" = NULL, "NA" = NA, "NA_real_" = NA_real_, "NA_integer_" = NA_integer_, "NaN" = NaN, "Inf" = Inf,
    "-Inf" = -Inf, "-1" = -1, "0" = 0, "1.5" = 1.5, "2^31" = 2^31, "2^32" = 2^32, "1e10" = 1e10,
    "-1e300" = -1e300, "TRUE" = TRUE, "'a'" = "a", "character(0)" = character(0), "numeric(0)" = numeric(0),
    "integer(0)" = integer(0), "c(1, 2)" = c(1, 2), "1:7" = as.numeric(1:7), "-(1:3)" = -(1:3),
    "c(NaN, 1, 2)" = c(NaN, 1, 2), "matrix(0, 0, 0)" = matrix(0, 0, 0), "matrix(NA, 2, 2)" = matrix(NA_real_, 2, 2),
    "matrix(1, 1, 9)" = matrix(1, 1, 9), "matrix(1e10, 3, 4)" = matrix(1e10, 3, 4),
    "list()" = list(), "list(a = 1, 2)" = list(a = 1, 2), "list(NULL)" = list(NULL), "1i" = 1i,
    "as.raw(1)" = as.raw(1), "factor('a')" = factor("a"), "quote(x)" = quote(x), "emptyenv()" = emptyenv(),
    "function" = function() 1
  )
}

# Kind-specific malformed values: actor 0 and n + 1, bad event rows, bad names.
fuzz_kind_values <- function(kind) {
  n <- fuzz_n
  ev <- function(...) rbind(c(1, 1, 2, 1), c(...))
  switch(kind,
    actor = list("actor 0" = 0, "actor n + 1" = n + 1),
    n = list("n = 1" = 1, "n = 2^16" = 2^16, "n = 2^32 - 1" = 2^32 - 1),
    actors = list("actor 0" = c(0, 2, 3), "actor n + 1" = c(1, 2, n + 1), "actor NaN" = c(NaN, 2, 3),
                  "actor 1.5" = c(1.5, 2, 3)),
    events = list("sender 0" = ev(2, 0, 2, 1), "receiver n + 1" = ev(2, 1, n + 1, 1),
                  "self-loop" = ev(2, 2, 2, 1), "time NaN" = ev(NaN, 1, 2, 1), "time -1" = ev(-1, 2, 1, 1),
                  "time Inf" = ev(Inf, 2, 1, 1), "kind 15" = ev(2, 1, 2, 15), "kind -1" = ev(2, 1, 2, -1),
                  "kind 1e10" = ev(2, 1, 2, 1e10), "actor 1e10" = ev(2, 1e10, 1, 1),
                  "3 columns" = matrix(c(1, 1, 2), 1, 3), "end without start" = rbind(c(1, 1, 2, 0)),
                  "empty" = matrix(0, 0, 4)),
    terms = list("unknown term" = c("no_such_term", "reciprocity"), "empty name" = c("", "inertia"),
                 "NA name" = c(NA_character_, "inertia"), "one term" = "inertia",
                 "window term" = c("inertia_wt1", "reciprocity")),
    transformations = list("logg" = c("logg", "identity"), "NA" = c(NA_character_, "identity"),
                           "one" = "log", "three" = rep("recip", 3)),
    covariates = list("wrong dims" = list(matrix(1, 2, 2), NULL), "unnamed times" = list(list(diag(3)), NULL),
                      "bad time names" = list(list(abc = diag(3)), NULL),
                      "negative time" = list(list("-1" = diag(3)), NULL),
                      "unsorted times" = list(list("2" = diag(3), "0" = diag(3)), NULL),
                      "duplicate times" = list(list("0" = diag(3), "0" = diag(3)), NULL),
                      "strings" = list("a", "b"), "too many" = list(NULL, NULL, diag(3))),
    windows = list("bad id" = c(a = 5), "negative length" = c("1" = -5), "huge id" = c("99999999999" = 1),
                   "string length" = list("1" = "x"), "NA length" = c("1" = NA)),
    designs = list("term out of range" = list(list(risk = "every", busy = FALSE, terms = 7, lo = -Inf, hi = Inf,
                                                   beta = 1, intercept = 0, sender = numeric(0),
                                                   receiver = numeric(0), ranks = TRUE)),
                   "short effects" = list(list(risk = "every", busy = FALSE, terms = 0, lo = -Inf, hi = Inf,
                                               beta = 1, intercept = 0, sender = 1, receiver = numeric(0),
                                               ranks = TRUE)),
                   "not a list" = list(1), "unnamed" = list(list(1, 2))),
    snapshots = list("NaN key" = list(rbind(c(1, NaN, 0, 0))), "short rows" = list(matrix(1, 2, 2)),
                     "mixed widths" = list(matrix(1, 1, 5), matrix(1, 1, 6)), "string" = list("a")),
    list()
  )
}

fuzz_kind <- function(arg_name) {
  if (is.null(arg_name) || !nzchar(arg_name)) "" else arg_name
}

# All (routine, argument, value) cases, in a fixed order.
fuzz_cases <- function(routines, fixtures) {
  generic <- fuzz_generic_values()
  cases <- list()
  for (r in routines) {
    base <- fixtures[[r$short]]
    if (is.null(base) || length(base) != r$numParameters) base <- vector("list", r$numParameters)
    kinds <- names(base)
    if (is.null(kinds)) kinds <- rep("", length(base))
    for (i in seq_along(base)) {
      values <- c(generic, fuzz_kind_values(fuzz_kind(kinds[i])))
      for (v in seq_along(values))
        cases[[length(cases) + 1]] <- list(group = paste(r$name, i), routine = r$short, arg = i, kind = kinds[i],
                                           label = names(values)[v],
                                           run = fuzz_routine_call(r$name, base, i, values[v]))
    }
  }
  cases
}

# The call of one routine with argument i replaced by `value` (a list of one).
fuzz_routine_call <- function(routine, base, i, value) {
  force(routine)
  args <- base
  args[i] <- value
  names(args) <- NULL
  function() do.call(.Call, c(list(getNativeSymbolInfo(routine, PACKAGE = "dyadix")), args), quote = TRUE)
}

# Texts that show a library-internal failure reached R instead of a message
# about the argument.
fuzz_internal_patterns <- c("_Map_base", "unordered_map::at", "bad_alloc", "unknown reason", "Mat::init",
                            "Mat::operator", "Col::operator", "arma::", "subview", "copy_into",
                            "requested size is too large", "vector::_M", "basic_string", "out of memory")

# Runs f() in a forked child with output and warnings suppressed. Returns
# list(outcome = "returned"), list(outcome = "error", message, class), or
# list(outcome = "crash") / list(outcome = "hang") when the child died or was
# still running after `timeout` seconds (then it is stopped).
fuzz_fork <- function(f, timeout) {
  job <- parallel::mcparallel({
    tryCatch(suppressWarnings(suppressMessages({
      f()
      list(outcome = "returned")
    })), error = function(e) list(outcome = "error", message = conditionMessage(e), class = class(e)))
  }, silent = TRUE)
  res <- parallel::mccollect(job, wait = FALSE, timeout = timeout)
  if (is.null(res)) {
    tools::pskill(job$pid, tools::SIGKILL)
    parallel::mccollect(job, wait = TRUE)
    return(list(outcome = "hang"))
  }
  value <- res[[1]]
  if (!is.list(value) || is.null(value$outcome)) return(list(outcome = "crash"))
  value
}

# A routine call passes when it returns or raises an R error that shows no
# library internals.
fuzz_routine_judge <- function(case, out) {
  if (out$outcome %in% c("crash", "hang")) return(list(outcome = out$outcome, detail = ""))
  if (out$outcome == "error" && any(vapply(fuzz_internal_patterns, grepl, TRUE, x = out$message, fixed = TRUE)))
    return(list(outcome = "internal", detail = paste("error:", out$message)))
  NULL
}

# Runs one case; NULL when it passed, else a one-row data frame describing
# the failure.
fuzz_run_case <- function(case, judge, timeout) {
  verdict <- judge(case, fuzz_fork(case$run, timeout))
  if (is.null(verdict)) return(NULL)
  data.frame(routine = case$routine, argument = as.character(case$arg), kind = case$kind, value = case$label,
             outcome = verdict$outcome, detail = substr(verdict$detail, 1, 300), stringsAsFactors = FALSE)
}

# The whole run over the routines or the entry points: per routine (or
# entry) and argument, `per_arg` values drawn with `seed` (all values when
# per_arg is 0). The timeout only catches hangs: every valid call here takes
# a fraction of a second.
fuzz_run <- function(seed, per_arg, target = "routines", timeout = 300) {
  suppressPackageStartupMessages(library(dyadix))
  if (target == "entries") {
    cases <- fuzz_entry_cases()
    judge <- fuzz_entry_judge
  } else {
    routines <- getDLLRegisteredRoutines("dyadix")$.Call
    routines <- lapply(routines, function(r) list(name = r$name, short = sub("^_dyadix_", "", r$name),
                                                  numParameters = r$numParameters))
    cases <- fuzz_cases(routines, fuzz_fixtures())
    judge <- fuzz_routine_judge
  }
  if (per_arg > 0) {
    set.seed(seed)
    key <- vapply(cases, `[[`, "", "group")
    keep <- unlist(lapply(split(seq_along(cases), key), function(ix) ix[sample.int(length(ix), min(per_arg, length(ix)))]))
    cases <- cases[sort(keep)]
  }
  failures <- lapply(cases, fuzz_run_case, judge = judge, timeout = timeout)
  out <- do.call(rbind, failures)
  if (is.null(out))
    out <- data.frame(routine = character(0), argument = character(0), kind = character(0), value = character(0),
                      outcome = character(0), detail = character(0), stringsAsFactors = FALSE)
  attr(out, "n_calls") <- length(cases)
  out
}

if (!interactive() && identical(sys.nframe(), 0L)) {
  args <- commandArgs(trailingOnly = TRUE)
  target <- if (length(args) > 3) args[4] else "routines"
  if (target == "entries") {
    here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
    source(file.path(here, "fuzz-entries.R"))
  }
  result <- fuzz_run(seed = as.integer(args[1]), per_arg = as.integer(args[2]), target = target)
  saveRDS(result, args[3])
}
