# Shared helpers for the test suite.

# The condition raised by expr, or NULL when none is raised.
condition_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)

# Routines are called through their registration, as the package's R code does.
routine <- function(name) getNativeSymbolInfo(paste0("_dyadix_", name), PACKAGE = "dyadix")

# A fit's model in the positional form of the preprocessing routines, a
# second path to the model of its description: term names with their windows
# written in, the covariate list (the scale of "sig" in each matrix's first
# element, measurements named by their times), and the windows named by length.
positional_inputs <- function(m) {
  d <- dyadix:::model_description(m)
  natives <- ifelse(is.na(d$terms$window), d$terms$family,
                    paste0(d$terms$family, "_wt", dyadix:::window_text(d$terms$window)))
  covs <- lapply(seq_along(natives), function(k) {
    sc <- d$terms$scale[k]
    i <- d$terms$covariate[k]
    if (is.na(i)) return(if (is.na(sc)) NULL else matrix(sc, 1, 1))
    scaled <- function(x) { if (!is.na(sc)) x[1, 1] <- sc; x }
    x <- d$covariates[[i]]
    if (is.matrix(x)) return(scaled(x))
    stats::setNames(lapply(x$values, scaled), sprintf("%.17g", x$times))
  })
  list(natives = natives, trans = d$terms$transformation, covariate_list = covs,
       windows = if (length(d$windows)) stats::setNames(seq_along(d$windows), dyadix:::window_text(d$windows)))
}
