# The terms are registered when the shared library is loaded; no R functions.
NULL
