library(testthat)
library(dyadix)

test_check("dyadix")
