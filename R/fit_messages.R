# Problems that the replay and the fitting engine find in the design of a
# rem() / dem() model, reported in the user's terms: the formula argument and
# the term, the dyad and the time in the user's actor labels and time class.

# A short description of a value given by the user, for error messages.
value_text <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.atomic(x) && length(x) == 1 && !is.object(x))
    return(if (is.character(x) && !is.na(x)) paste0("\"", x, "\"") else format(x))
  if (is.atomic(x) && !is.object(x))
    return(if (length(x)) paste(length(x), typeof(x), "values") else paste0("an empty ", typeof(x), " vector"))
  if (is.list(x) && !is.object(x)) return(paste("a list of length", length(x)))
  paste0("an object of class ", class(x)[1])
}

# The argument that holds the formula of rate model `part`.
part_arg <- function(m, part) m$parts[[part]]$arg

# Where a design row lies: its dyad and its time span when the design keeps
# them (an aggregated design merges rows across dyads and times).
design_row_text <- function(d, m, i) {
  out <- character(0)
  if (!is.null(d$sender) && !is.null(d$receiver) && length(d$sender) >= i && length(d$receiver) >= i)
    out <- c(out, paste0("dyad ", label_key(m$labels[d$sender[i]]), if (m$directed) " -> " else " -- ",
                         label_key(m$labels[d$receiver[i]])))
  if (!is.null(d$start) && !is.null(d$end))
    out <- c(out, paste0("time ", format(from_clock(d$start[i], m$stream$scale)), " to ",
                         format(from_clock(d$end[i], m$stream$scale))))
  if (!length(out)) return("")
  paste0(" (", paste(out, collapse = ", "), ")")
}

transformation_hint <- paste0("; a transformation is undefined or infinite there (log(x) needs x > -1, ",
                              "recip(x) x != -1, sig(x, scale) x != -scale): check the values it is built from")

# Stops, naming the term, when a statistic of the design is not finite.
check_finite_design <- function(d, m, part) {
  X <- d$X
  if (!length(X) || all(is.finite(X))) return(invisible())
  bad <- which(!is.finite(X), arr.ind = TRUE)[1, ]
  input_error("'", part_arg(m, part), "': the term '", colnames(X)[bad[2]], "' is ", format(X[bad[1], bad[2]]),
              " on an interval at risk", design_row_text(d, m, bad[1]), transformation_hint)
}

# Evaluates the replay and words its complaint about a statistic that is not
# a number (from any time shard) for the formula's term, at the time in the
# user's time class.
replay_errors_as <- function(m, expr) {
  withCallingHandlers(expr, error = function(e) {
    msg <- conditionMessage(e)
    hit <- regmatches(msg, regexec("The value of term \"([^\"]*)\" is NaN \\(not a number\\)( at time ([-0-9.eE+]+))?",
                                   msg))[[1]]
    if (!length(hit)) return()
    natives <- vapply(m$terms, `[[`, "", "native")
    labels <- vapply(m$terms, `[[`, "", "label")
    which_terms <- labels[natives == hit[2]]
    if (!length(which_terms)) which_terms <- hit[2]
    args <- unique(unlist(lapply(m$parts, function(p) if (any(p$labels %in% which_terms)) p$arg)))
    if (!length(args)) args <- part_arg(m, 1)
    at <- if (nzchar(hit[4])) paste0(" at time ", format(from_clock(as.numeric(hit[4]), m$stream$scale))) else ""
    input_error("'", args[1], "': the term", if (length(which_terms) > 1) "s" else "", " ",
                paste0("'", which_terms, "'", collapse = " or "), " is not a number (NaN)", at, transformation_hint)
  })
}

# Evaluates the fit of rate model `part` and words the engine's complaints
# about its design columns for the formula's terms.
fit_errors_as <- function(m, part, expr) {
  withCallingHandlers(expr, error = function(e) {
    msg <- conditionMessage(e)
    arg <- part_arg(m, part)
    model <- if (m$model == "dem") paste0("the ", part, " model") else "the model"
    col <- regmatches(msg, regexec("^X: column '(.*)' (is (zero|a linear combination).*)$", msg))[[1]]
    if (length(col)) {
      what <- if (col[2] == "(Intercept)") "the intercept" else paste0("the term '", col[2], "'")
      rest <- gsub("the other columns", "the other terms", col[3], fixed = TRUE)
      rest <- gsub("every row that carries weight", "every interval at risk", rest, fixed = TRUE)
      rest <- gsub("rows that carry weight", "intervals at risk", rest, fixed = TRUE)
      input_error("'", arg, "': ", what, " ", rest, if (grepl("linear combination", rest))
        "; drop one of them from the formula" else "")
    }
    if (grepl("^sender and receiver effects are not identified", msg))
      input_error("'effects': in ", model, ", ", sub("the rows split", "the intervals at risk split", msg),
                  "; fit fewer actor effects")
    if (grepl("^the (log-likelihood|Newton step) is not finite", msg))
      input_error("'", arg, "': the fit of ", model, " failed: ", msg,
                  "; rescale terms with large values (e.g. log(x)) or remove terms that separate the events")
    if (grepl("^(y|event): no", msg))
      input_error("'events': ", model, " has no event on its intervals at risk, so its rates cannot be estimated")
  })
}
