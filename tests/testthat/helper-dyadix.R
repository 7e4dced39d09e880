# Shared helpers for the test suite.

# The condition raised by expr, or NULL when none is raised.
condition_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)

# Routines are called through their registration, as the package's R code does.
routine <- function(name) getNativeSymbolInfo(paste0("_dyadix_", name), PACKAGE = "dyadix")
