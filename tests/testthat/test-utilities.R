# Dyad enumeration, time utilities and table assembly.

test_that("worked examples", {
  m <- function(...) matrix(c(...), ncol = 1)
  cases <- list(
    list(find_from(2, TRUE, 3), m(2, 3)),
    list(find_to(2, TRUE, 3), m(0, 5)),
    list(find_from(1, FALSE, 3), m(0, 1)),
    list(find_from(3, FALSE, 3), matrix(numeric(0), ncol = 1)),
    list(find_to(3, FALSE, 3), m(1, 2)),
    list(find_from(1, TRUE, 1), matrix(numeric(0), ncol = 1)),
    list(find_to(1, TRUE, 1), matrix(numeric(0), ncol = 1)),
    list(combinations_directed(3), matrix(c(1, 1, 2, 2, 3, 3, 2, 3, 1, 3, 1, 2), ncol = 2)),
    list(combinations_undirected(3), matrix(c(1, 1, 2, 2, 3, 3), ncol = 2)),
    list(combinations_directed(1), matrix(numeric(0), ncol = 2)),
    list(combinations_undirected(0), matrix(numeric(0), ncol = 2)),
    list(integrate_step_function(c(2, 5), c(1, 10, 100), 1, 6, 1, 3), 131),
    list(integrate_step_function(c(2, 5), c(1, 10, 100), 3, 4, 2, 2), 10),
    list(integrate_step_function(c(2, 5), c(1, 10, 100), 3, 4, 2.9, 2.2), 10),
    list(get_time_offset(c(1, 2), c(3, 2), c(1, 3), c(6, 4), c(1, 10, 100), c(2, 5)), m(131, 10)),
    list(get_data_time_alt(1, 3, 5, 25, 2, 1, 3, c(10, 20, 30), TRUE),
         matrix(c(1, 2, 3, 0, 0, 1, 10, 20, 10), ncol = 3)),
    list(get_data_time_alt(1, 3, 5, 25, 2, 1, 3, c(10, 20, 30), FALSE),
         matrix(c(1, 2, 0, 1, 20, 10), ncol = 3)),
    # A row within one slice adds (t_to - t_from) * w without reading the slice ends.
    list(get_data_time_alt(2, 2, 12, 15, 3, 4, 2, numeric(0), TRUE),
         matrix(c(1, 2, 0, 4, 0, 9), ncol = 3)),
    # include_first FALSE drops rows ending in slice 1 and the slice-1 part of others.
    list(get_data_time_alt(c(1, 1), c(1, 2), c(1, 2), c(3, 14), c(1, 1), c(1, 1), 2, c(10, 20), FALSE),
         matrix(c(1, 1, 4), ncol = 3)),
    list(get_data_time_alt(1, 1, 0, 1, 1, 1, 1, 10, FALSE), matrix(numeric(0), 0, 3)),
    list(get_data_time_alt(1, 1, 0, 1, 1, 1, 0, 10, TRUE), matrix(numeric(0), 0, 0)),
    list(get_union_bounds(c(1L, 1L), c(0, 5), c(5, 10)),
         data.frame(pair_id = c(1L, 1L), grid_start = c(0, 5), grid_end = c(5, 10))),
    list(get_union_bounds(c(1L, 1L), c(0, 3), c(5, 8)),
         data.frame(pair_id = c(1L, 1L, 1L), grid_start = c(0, 3, 5), grid_end = c(3, 5, 8))),
    list(get_union_bounds(7L, 4, 4),
         data.frame(pair_id = integer(0), grid_start = numeric(0), grid_end = numeric(0))),
    # Segments never start at the sentinel time -1; pairs come out ascending.
    list(get_union_bounds(c(9L, 2L), c(-1, 1), c(3, 2)),
         data.frame(pair_id = 2L, grid_start = 1, grid_end = 2)),
    list(topk_indices(c(3, 5, 5, 1), 2), m(1, 2)),
    list(topk_indices(c(3, 5, 5, 1), 10), m(1, 2, 0, 3)),
    list(topk_indices(c(3, 5, 5, 1), 0), matrix(numeric(0), ncol = 1)),
    list(do_call_full_cpp(list(NULL, NULL), 5), matrix(numeric(0), 0, 0)),
    list(do_call_full_cpp(list(matrix(numeric(0), 0, 6)), 5), matrix(numeric(0), 0, 0)),
    list(do_call_full_cpp(list(), 5), matrix(numeric(0), 0, 0))
  )
  for (i in seq_along(cases)) expect_equal(cases[[i]][[1]], cases[[i]][[2]], info = paste("case", i))
})

test_that("find_from and find_to partition the dyad rows and find_from_to matches the enumeration", {
  for (directed in c(TRUE, FALSE)) for (n in 2:8) {
    combos <- if (directed) combinations_directed(n) else combinations_undirected(n)
    n_dyads <- if (directed) n * (n - 1) else n * (n - 1) / 2
    expect_equal(nrow(combos), n_dyads)
    from_rows <- unlist(lapply(seq_len(n), function(a) c(find_from(a, directed, n))))
    to_rows <- unlist(lapply(seq_len(n), function(b) c(find_to(b, directed, n))))
    expect_setequal(from_rows, 0:(n_dyads - 1))
    expect_length(from_rows, n_dyads)
    expect_setequal(to_rows, 0:(n_dyads - 1))
    expect_length(to_rows, n_dyads)
    # Each actor's rows are exactly the rows of the pairs it starts / ends.
    for (a in seq_len(n)) {
      expect_equal(c(find_from(a, directed, n)), which(combos[, 1] == a) - 1)
      expect_equal(c(find_to(a, directed, n)), which(combos[, 2] == a) - 1)
    }
  }
})

test_that("do_call_full_cpp turns snapshots into intervals", {
  snap <- function(time, key, status, flag, payload) cbind(time, key, status, flag, payload)
  out <- do_call_full_cpp(list(snap(1, 4, 0, 0, 10), snap(c(3, 1), c(4, 2), c(1, 0), c(1, 0), c(11, 20)),
                               NULL, matrix(numeric(0), 0, 3)), 5)
  expect_equal(out, rbind(c(5, 1, 2, 0, 0, 20), c(3, 1, 4, 0, 1, 10), c(5, 3, 4, 1, 0, 11)))
  # A key's last snapshot at the closing time gives a zero-length interval, which is dropped.
  expect_equal(do_call_full_cpp(list(snap(c(1, 5), c(1, 1), 0, c(0, 1), 0)), 5), rbind(c(5, 1, 1, 0, 1, 0)))
  # Rows of a key with equal times keep list order: the later snapshot's row survives.
  out <- do_call_full_cpp(list(snap(0, 1, 0, 0, 1), snap(0, 1, 1, 1, 2)), 4)
  expect_equal(out, rbind(c(4, 0, 1, 1, 0, 2)))
})

test_that("do_call_full_cpp agrees with the base-R construction on random snapshots", {
  set.seed(3)
  snaps <- lapply(1:30, function(i) {
    k <- sample(0:4, 1)
    cbind(round(runif(k, 0, 10)), sample(1:5, k, TRUE), sample(0:1, k, TRUE), sample(0:1, k, TRUE), runif(k))
  })
  closing <- 10
  f <- do.call(rbind, snaps)
  f <- f[order(f[, 2], f[, 1]), ]
  same_next <- c(f[-1, 2] == f[-nrow(f), 2], FALSE)
  end <- ifelse(same_next, c(f[-1, 1], NA), closing)
  flag <- ifelse(same_next, c(f[-1, 4], NA), 0)
  ref <- cbind(end, f[, 1], f[, 2], f[, 3], flag, f[, 5])
  ref <- ref[ref[, 1] != ref[, 2], ]
  expect_equal(unname(do_call_full_cpp(snaps, closing)), unname(ref))
})

test_that("topk_indices equals a stable descending order", {
  set.seed(7)
  for (n in c(1, 5, 50, 1000)) for (k in unique(c(1, 3, n %/% 10 + 1, n, n + 2))) {
    x <- sample(c(round(rnorm(n)), -Inf, Inf), n, replace = TRUE)
    expect_equal(c(topk_indices(x, k)), head(order(-x), k) - 1, info = paste(n, k))
  }
})

test_that("error messages", {
  cases <- list(
    list(quote(find_from(4, TRUE, 3)), "The values that you want to find have to be below 3"),
    list(quote(find_to(4, FALSE, 3)), "The values that you want to find have to be below 3"),
    list(quote(find_from(0, TRUE, 3)), "Actors are numbered from 1: actor 0 is not valid"),
    list(quote(find_to(0, FALSE, 3)), "Actors are numbered from 1: actor 0 is not valid"),
    list(quote(combinations_directed(70000)), "The number of actors n must be at most 65536, got 70000"),
    list(quote(do_call_full_cpp(list(matrix(1, 1, 4), matrix(1, 1, 5)), 1)),
         "Inconsistent column count in do_call_full_cpp: expected 4, got 5"),
    list(quote(do_call_full_cpp(list(matrix(1, 1, 1)), 1)), "full_mat has too few columns for sorting: 1"),
    list(quote(get_union_bounds(1:2, 1, 2)), "All input vectors to get_union_bounds must have the same length."),
    list(quote(integrate_step_function(c(2, 5), c(1, 10, 100), 1, 6, 0, 3)),
         "piece_from must be a piece number between 1 and the number of values (3), got 0"),
    list(quote(integrate_step_function(c(2, 5), c(1, 10, 100), 1, 6, 1, 4)),
         "piece_to must be a piece number between 1 and the number of values (3), got 4"),
    list(quote(integrate_step_function(c(2, 5), c(1, 10, 100), 1, 6, 3, 1)),
         "piece_from must not be after piece_to"),
    list(quote(integrate_step_function(2, c(1, 10, 100), 1, 6, 1, 3)),
         "the boundaries hold 1 values, but piece 3 needs 2"),
    list(quote(integrate_step_function(2, c(1, 10), 1, 6, NaN, 2)),
         "piece_from must be a number, not NA or NaN"),
    list(quote(get_time_offset(c(1, 1), 1, c(0, 0), c(1, 1), 1, numeric(0))),
         "get_time_offset: piece_to has 1 elements, fewer than piece_from (2)"),
    list(quote(get_time_offset(c(1, 1), c(1, 5), c(0, 0), c(1, 1), 1, numeric(0))),
         "get_time_offset: row 2: piece_to must be a piece number between 1 and the number of values (1), got 5"),
    list(quote(get_data_time_alt(1, 4, 0, 1, 1, 1, 3, c(1, 2, 3), TRUE)),
         "get_data_time_alt: row 1: slice_from and slice_to must be slice numbers between 1 and n_slices (3)"),
    list(quote(get_data_time_alt(2, 1, 0, 1, 1, 1, 3, c(1, 2, 3), TRUE)),
         "get_data_time_alt: row 1: slice_from must not be after slice_to"),
    list(quote(get_data_time_alt(1, 3, 0, 1, 1, 1, 3, 1, TRUE)),
         "get_data_time_alt: row 1: e holds 1 slice ends, but this row needs 2"),
    list(quote(get_data_time_alt(1, 3, 0, 1, 1, numeric(0), 3, c(1, 2), TRUE)),
         "get_data_time_alt: count has 0 elements, fewer than slice_from (1)"),
    list(quote(get_union_bounds(1L, NaN, 2)), "get_union_bounds: start and end must not be NA or NaN (row 1)")
  )
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_s3_class(e, "error")
    expect_identical(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  expect_error(find_from_to_via_r <- NULL, NA)
  expect_error(topk_indices(c(1, NaN, 2), 1), "NaN")
})
