# Formula of terms: each term of the right-hand side becomes one statistic
# of the replay (its name for the native engine, transformation, window,
# covariate matrices) and one coefficient named by its label.

transformation_names <- c(log = "log", bin = "bin", sig = "sig", recip = "recip")
actor_covariate_functions <- c("sender", "receiver", "same", "absdiff")
participation_shifts <- c("psABBA", "psABBY", "psABAY", "psABXA", "psABXB", "psABXY")

# Term names a formula may use: every name of the term registry (built-in and
# registered by other packages) except the internal covariate and intercept
# names, which the formula expresses with dyad() and the model intercept.
formula_term_names <- function() {
  all <- .Call(`_dyadix_registered_term_names`)
  setdiff(all, c("dyadic_cov", "Intercept", "intercept"))
}

formula_error <- function(arg, ...) stop(paste0("'", arg, "': ", ...), call. = FALSE)

closest_names <- function(x, candidates, k = 3) {
  d <- utils::adist(x, candidates, ignore.case = TRUE)[1, ]
  candidates[order(d, nchar(candidates))][seq_len(min(k, length(candidates)))]
}

# A name other software uses for a statistic points to the dyadix name of the
# same definition; any other unknown name lists the closest valid names.
unknown_name <- function(arg, what, x, candidates) {
  hint <- if (what %in% c("term", "term function")) synonym_hint(x, candidates)
  if (!is.null(hint)) formula_error(arg, "unknown ", what, " '", x, "'; ", hint)
  formula_error(arg, "unknown ", what, " '", x, "'; closest valid names: ",
                paste(closest_names(x, candidates), collapse = ", "))
}

# Window lengths as text that reads back as the same number.
window_text <- function(w) format(w, digits = 15, scientific = FALSE, trim = TRUE)

# Windows are in the unit of the event times (numbers as they are, days for
# Date, seconds for POSIXct); a difftime window is converted to that unit.
check_window <- function(arg, w, label, time_class = NULL) {
  if (inherits(w, "difftime") && length(w) == 1) {
    unit <- switch(if (is.null(time_class)) "numeric" else time_class, POSIXct = "secs", Date = "days",
                   formula_error(arg, "the window of '", label, "' is a difftime (", format(w), "), but the event ",
                                 "times are numbers without a unit; give the window as a number in their unit"))
    w <- as.numeric(w, units = unit)
  }
  if (!is.numeric(w) || length(w) != 1 || !is.finite(w) || w <= 0)
    formula_error(arg, "the window of '", label, "' must be one positive finite number")
  as.numeric(w)
}

# A window makes a history term read only the events of the last `w` time
# units; terms of ongoing interactions and participation shifts have none.
windowable <- function(name) !startsWith(name, "current_") && !name %in% participation_shifts

# Parses the right-hand side of `formula` into a list of term records.
# ctx: list(names = valid term names, covariates = named list,
#           actor_table = data.frame or NULL, arg = argument name for messages).
parse_formula <- function(formula, ctx) {
  arg <- ctx$arg
  if (!inherits(formula, "formula")) formula_error(arg, "must be a formula such as ~ inertia + reciprocity")
  if (length(formula) == 3)
    formula_error(arg, "the events are the response; write the formula without a left-hand side (~ terms)")
  rhs <- formula[[length(formula)]]
  tt <- tryCatch(stats::terms(stats::as.formula(call("~", rhs)), keep.order = TRUE),
                 error = function(e) formula_error(arg, conditionMessage(e)))
  labels <- attr(tt, "term.labels")
  if (any(attr(tt, "order") > 1))
    formula_error(arg, "interactions of terms ('", labels[attr(tt, "order") > 1][1], "') are not supported")
  if (!is.null(attr(tt, "offset"))) formula_error(arg, "offset() terms are not supported")
  intercept <- attr(tt, "intercept") == 1
  # Windows and scales may name variables of the formula's environment.
  ctx$env <- environment(formula)
  if (is.null(ctx$env)) ctx$env <- baseenv()
  out <- list()
  for (lab in labels) {
    term <- parse_term(str2lang(lab), ctx)
    if (is.null(term)) { intercept <- TRUE; next }
    # A categorical attribute gives one term per dummy.
    for (tm in if (is.null(term$label)) term else list(term)) {
      if (tm$label %in% vapply(out, `[[`, "", "label"))
        formula_error(arg, "the term '", tm$label, "' appears twice")
      tm$formula_label <- lab  # as terms() of the formula writes it
      out[[length(out) + 1]] <- tm
    }
  }
  list(intercept = intercept, terms = out)
}

# One term: a name, name(window = w), a transformation wrapper around a term,
# dyad(x), or an actor covariate sender(x) / receiver(x) / same(x) / absdiff(x).
# Returns NULL for an explicit intercept term.
parse_term <- function(e, ctx, transformation = "identity", scale = NULL) {
  arg <- ctx$arg
  if (is.name(e)) return(stat_term(as.character(e), NULL, ctx, transformation, scale))
  if (!is.call(e) || !is.name(e[[1]]))
    formula_error(arg, "cannot read the term '", deparse1(e), "'")
  fn <- as.character(e[[1]])
  args <- as.list(e)[-1]
  nms <- names(args)
  if (is.null(nms)) nms <- rep("", length(args))
  if (fn %in% names(transformation_names)) {
    if (transformation != "identity")
      formula_error(arg, "'", deparse1(e), "' nests transformations; use one of log(), bin(), sig(), recip()")
    inner <- args[nms == ""]
    extra <- setdiff(nms[nms != ""], if (fn == "sig") "scale" else character(0))
    if (length(inner) != 1 || length(extra))
      formula_error(arg, "'", deparse1(e), "' must wrap exactly one term",
                    if (fn == "sig") " (and may give scale = c)" else "")
    sc <- NULL
    if (fn == "sig" && "scale" %in% nms) {
      sc <- tryCatch(eval(args[["scale"]], ctx$env), error = function(e) NA)
      if (!is.numeric(sc) || length(sc) != 1 || !is.finite(sc) || sc <= 0)
        formula_error(arg, "the scale of '", deparse1(e), "' must be one positive number")
    }
    term <- parse_term(inner[[1]], ctx, transformation_names[[fn]], sc)
    if (is.null(term)) formula_error(arg, "the intercept takes no transformation")
    return(term)
  }
  if (fn == "tv") return(period_term(e, args, nms, ctx, transformation, scale))
  if (fn == "dyad") return(dyad_term(e, args, ctx, transformation, scale))
  if (fn %in% actor_covariate_functions) return(actor_term(fn, e, args, ctx, transformation, scale))
  if (fn %in% ctx$names) {
    if (length(args) != 1 || !(nms == "window" || nms == ""))
      formula_error(arg, "'", deparse1(e), "' takes one argument, window = length")
    return(stat_term(fn, check_window(arg, tryCatch(eval(args[[1]], ctx$env), error = function(e) NA), fn,
                                      ctx$time_class), ctx, transformation, scale))
  }
  unknown_name(arg, "term function", fn, c(ctx$names, names(transformation_names), "dyad", "tv",
                                         actor_covariate_functions))
}

term_label <- function(base, transformation, scale) {
  if (transformation == "identity") return(base)
  if (!is.null(scale)) return(paste0(transformation, "(", base, ", scale = ", scale, ")"))
  paste0(transformation, "(", base, ")")
}

stat_term <- function(name, window, ctx, transformation, scale) {
  arg <- ctx$arg
  if (name %in% c("intercept", "Intercept")) {
    if (transformation != "identity" || !is.null(window)) formula_error(arg, "the intercept takes no transformation or window")
    return(NULL)
  }
  if (!name %in% ctx$names) {
    hit <- regmatches(name, regexec("^(.+)_wt([0-9.]+(e[-+]?[0-9]+)?)$", name))[[1]]
    w <- if (length(hit)) suppressWarnings(as.numeric(hit[3])) else NA
    if (!length(hit) || !hit[2] %in% ctx$names || is.na(w)) {
      if (name == "dyadic_cov") formula_error(arg, "dyadic covariates are written dyad(name)")
      base <- if (length(hit) && !is.na(w)) hit[2] else name
      unknown_name(arg, "term", base, ctx$names)
    }
    name <- hit[2]
    if (!is.null(window) && abs(window - w) > 0) formula_error(arg, "the term '", hit[1], "' has two windows")
    window <- check_window(arg, w, hit[1])
  }
  if (!is.null(window) && !windowable(name))
    formula_error(arg, "'", name, "' reads ongoing interactions or the last event and takes no window")
  if (transformation != "identity" && name %in% participation_shifts)
    formula_error(arg, "the participation shift '", name, "' is an indicator and takes no transformation")
  native <- if (is.null(window)) name else paste0(name, "_wt", window_text(window))
  list(label = term_label(native, transformation, scale), native = native, family = name,
       transformation = transformation, scale = scale, window = window, kind = "statistic", covariate = NULL)
}

covariate_name <- function(e, args, ctx, what) {
  if (length(args) != 1 || (!is.null(names(args)) && names(args) != ""))
    formula_error(ctx$arg, "'", deparse1(e), "' takes one ", what, " name")
  x <- args[[1]]
  if (is.name(x)) return(as.character(x))
  if (is.character(x) && length(x) == 1) return(x)
  formula_error(ctx$arg, "'", deparse1(e), "' takes one ", what, " name")
}

dyad_term <- function(e, args, ctx, transformation, scale) {
  name <- covariate_name(e, args, ctx, "covariate")
  covs <- ctx$covariates
  if (!name %in% names(covs)) {
    if (!length(covs)) formula_error(ctx$arg, "dyad(", name, ") needs 'covariates = list(", name, " = ...)'")
    unknown_name(ctx$arg, "dyadic covariate", name, names(covs))
  }
  list(label = term_label(paste0("dyad(", name, ")"), transformation, scale), native = "dyadic_cov",
       family = "dyadic_cov", transformation = transformation, scale = scale, window = NULL, kind = "dyad",
       covariate = list(source = "dyad", name = name))
}

actor_term <- function(fn, e, args, ctx, transformation, scale) {
  name <- covariate_name(e, args, ctx, "actor attribute")
  tab <- ctx$actor_table
  if (is.null(tab))
    formula_error(ctx$arg, fn, "(", name, ") needs 'actors' as a data.frame with an 'actor' column and a '",
                  name, "' column")
  cols <- setdiff(names(tab), c("actor", "time"))
  if (!name %in% cols) unknown_name(ctx$arg, "actor attribute", name, cols)
  x <- tab[[name]]
  term <- function(level = NULL)
    list(label = term_label(paste0(fn, "(", name, ")", level), transformation, scale), native = "dyadic_cov",
         family = "dyadic_cov", transformation = transformation, scale = scale, window = NULL, kind = "actor",
         covariate = list(source = fn, name = name, level = level))
  if (is.numeric(x) || is.logical(x) || fn == "same" && (is.character(x) || is.factor(x))) return(term())
  if (fn == "absdiff" || !(is.character(x) || is.factor(x)))
    formula_error(ctx$arg, "'", fn, "(", name, ")' needs a numeric attribute; '", name, "' is ", class(x)[1],
                  if (fn == "absdiff" && (is.character(x) || is.factor(x)))
                    paste0("; same(", name, ") tells whether two actors share a category"))
  # Categories: dummies of every level but the first, as glm's treatment
  # contrasts make them, named like glm's columns (sender(x)b).
  lev <- levels(factor(x))
  if (length(lev) < 2)
    formula_error(ctx$arg, "'", fn, "(", name, ")': the attribute '", name, "' has one category ('", lev,
                  "'), so its effect cannot be estimated")
  if (transformation != "identity")
    formula_error(ctx$arg, "'", transformation, "(", fn, "(", name, "))': the dummies of the categorical ",
                  "attribute '", name, "' take no transformation")
  lapply(lev[-1], term)
}

# tv(term, breaks = times): the term's effect changes at each break time, one
# coefficient per period. The breaks stay in the events' time unit until the
# model description converts them with the stream's clock.
period_term <- function(e, args, nms, ctx, transformation, scale) {
  arg <- ctx$arg
  inner <- args[nms == ""]
  if (length(inner) != 1 || !identical(nms[nms != ""], "breaks"))
    formula_error(arg, "'", deparse1(e), "' must wrap one term and give breaks = times, e.g. tv(inertia, breaks = 20)")
  if (transformation != "identity")
    formula_error(arg, "write the transformation inside tv(): tv(log(inertia), breaks = ...)")
  breaks <- tryCatch(eval(args[["breaks"]], ctx$env), error = function(err) NULL)
  if (!length(breaks) || !(is.numeric(breaks) || inherits(breaks, c("Date", "POSIXt"))) || anyNA(breaks))
    formula_error(arg, "the breaks of '", deparse1(e), "' must be one or more times (numbers, Date or POSIXct)")
  term <- parse_term(inner[[1]], ctx)
  if (is.null(term)) formula_error(arg, "tv() takes a statistic, not the intercept")
  if (!is.null(term$breaks)) formula_error(arg, "'", deparse1(e), "' nests tv()")
  term$label <- paste0("tv(", term$label, ")")
  term$breaks <- breaks
  term
}
