# Sampled fits from an event file read in chunks, and from the stream in
# memory fed in chunks: the rows of the one-call pass over the whole event
# matrix, whatever the chunks; errors that name the file and the line.

skip_if_not_installed("data.table")

# The fixtures' times have 6 decimals, which the file holds exactly.
write_events <- function(d) {
  path <- tempfile(fileext = ".csv")
  utils::write.csv(d, path, row.names = FALSE)
  path
}

# The rows of the one-call pass over the whole replay matrix of fit's model.
whole_stream_rows <- function(fit, sampling) {
  m <- fit$spec
  inputs <- dyadix:::stream_columns(m, names(m$parts)[1])
  .Call(dyadix:::`_dyadix_case_control`, inputs$description, inputs$columns, inputs$roles, inputs$intercept,
        inputs$risk, dyadix:::replay_events(m), dyadix:::history_end(m), m$end_time, sampling, FALSE)
}

# One row per start or end, sorted by time.
dem_rows <- function(d) {
  out <- rbind(data.frame(time = d$start, sender = d$sender, receiver = d$receiver, kind = "start"),
               data.frame(time = d$end, sender = d$sender, receiver = d$receiver, kind = "end"))
  out$time <- round(out$time, 6)
  out[order(out$time), ]
}

test_that("a file and the stream in memory fed in chunks give the rows of the whole-stream pass", {
  ev <- rem_stream(41, n = 6, m = 160)
  ev$time <- round(ev$time * 2)  # ties: several events at one time, across chunk boundaries
  ev <- ev[!duplicated(ev[c("time", "sender", "receiver")]), ]
  path <- write_events(ev)
  f <- ~ inertia + reciprocity(window = 4) + log(degree_out_sender)
  cases <- list(list(likelihood = "interval", burn_in = NULL, gaps = 1),
                list(likelihood = "ordinal", burn_in = NULL, gaps = 0),
                list(likelihood = "interval", burn_in = 10, gaps = 1))
  set.seed(4)
  shuffled <- ev[sample(nrow(ev)), ]
  for (k in cases) {
    args <- list(f, likelihood = k$likelihood, burn_in = k$burn_in, controls = 3, sample_events = 0.8,
                 replicates = 2, seed = 9)
    whole <- suppressMessages(do.call(rem, c(args, list(events = ev))))
    chunks <- suppressMessages(do.call(rem, c(args, list(events = ev, chunk_size = 7))))
    file <- suppressMessages(do.call(rem, c(args, list(events = path, chunk_size = 7))))
    rows <- unname(whole_stream_rows(whole, c(3, 0.8, 2, 9, k$gaps, 0, 0)))
    info <- paste(k$likelihood, "burn_in", format(k$burn_in))
    expect_identical(unname(dyadix:::sampled_rows(whole$spec, "rate")), rows, info = info)
    expect_identical(unname(dyadix:::sampled_rows(chunks$spec, "rate")), rows, info = info)
    expect_identical(unname(dyadix:::sampled_rows(file$spec, "rate")), rows, info = info)
    # Rows out of time order: the chunks of the sorted stream, ties in the rows' order.
    unsorted <- suppressMessages(do.call(rem, c(args, list(events = shuffled, chunk_size = 7))))
    expect_identical(unname(dyadix:::sampled_rows(unsorted$spec, "rate")),
                     unname(whole_stream_rows(unsorted, c(3, 0.8, 2, 9, k$gaps, 0, 0))), info = info)
    # One block of exactly all the rows: the read past the end finds nothing.
    expect_identical(unname(sampled_table(suppressMessages(do.call(rem, c(args, list(events = path,
                                                                                    chunk_size = nrow(ev))))))),
                     unname(sampled_table(whole)), info = info)
    expect_identical(coef(file), coef(whole), info = info)
    # The events modelled: those after the burn-in (or the origin).
    modelled <- sum(ev$time > if (is.null(k$burn_in)) 0 else k$burn_in)
    expect_equal(c(file$models$rate$sampled$events, whole$models$rate$sampled$events), c(modelled, modelled), info = info)
    expect_identical(vcov(file), vcov(whole), info = info)
    expect_identical(logLik(file)[1], logLik(whole)[1], info = info)
  }
  # Windows line ends and no newline after the last line, read in blocks of a few lines.
  lines <- readLines(path)
  crlf <- tempfile(fileext = ".csv")
  writeBin(charToRaw(paste(lines, collapse = "\r\n")), crlf)
  args <- list(f, controls = 3, sample_events = 0.8, replicates = 2, seed = 9)
  for (size in c(1, 7, 50))
    expect_identical(sampled_table(suppressMessages(do.call(rem, c(args, list(events = crlf, chunk_size = size))))),
                     sampled_table(suppressMessages(do.call(rem, c(args, list(events = ev))))), info = size)
  # Actor labels given: the file's labels are matched to them.
  lab <- rem_stream(42, n = 5, m = 60, labels = c("e", "a", "d", "b", "c"))
  lab$time <- round(lab$time, 6)
  lab_path <- write_events(lab)
  args <- list(~ inertia + reciprocity, actors = c("a", "b", "c", "d", "e"), controls = 2, seed = 3)
  expect_identical(sampled_table(do.call(rem, c(args, list(events = lab_path, chunk_size = 9)))),
                   sampled_table(do.call(rem, c(args, list(events = lab)))))
})

test_that("the start rate of a durational model from a file draws the rows of the stream in memory", {
  d <- dem_rows(dem_stream(43, n = 7, m = 70))
  path <- write_events(d)
  for (lik in c("ordinal", "interval")) {
    args <- list(start = ~ inertia + reciprocity, end = ~ inertia, likelihood = lik, controls = 4, replicates = 2,
                 seed = 5)
    whole <- do.call(dem, c(args, list(events = d)))
    file <- do.call(dem, c(args, list(events = path, chunk_size = 6)))
    expect_identical(unname(dyadix:::sampled_rows(file$spec, "start")),
                     unname(whole_stream_rows(whole, c(4, 1, 2, 5, lik == "interval", 0, 0))), info = lik)
    expect_equal(file$models$start$sampled$events, sum(d$kind == "start" & d$time > 0), info = lik)
    # The end rate is fitted exactly, on the stream read whole.
    expect_identical(coef(file), coef(whole), info = lik)
    expect_identical(logLik(file)[1], logLik(whole)[1], info = lik)
  }
})

test_that("bad event files stop with errors that name the file and the line", {
  ev <- rem_stream(44, n = 5, m = 30)
  f <- ~ inertia
  fit_file <- function(d, ...) rem(f, write_events(d), controls = 2, seed = 1, chunk_size = 4, ...)
  unsorted <- ev
  unsorted$time[c(12, 13)] <- unsorted$time[c(13, 12)]
  at_boundary <- ev
  at_boundary$time[9] <- at_boundary$time[8] - 0.01  # line 10, the first row of the third block of 4
  na_actor <- ev
  na_actor$receiver[7] <- NA
  self <- ev
  self$receiver[5] <- self$sender[5]
  texts <- ev
  texts$time <- as.character(texts$time)
  texts$time[3] <- "soon"
  cases <- list(
    list(unsorted, "line 14: time .* is before the time of line 13 .*sorted by time"),
    list(at_boundary, "line 10: time .* is before the time of line 9"),
    list(ev[c("time", "sender")], "lacks the column 'receiver'"),
    list(na_actor, "line 8: column 'receiver' is empty"),
    list(self, "line 6: a self-loop"),
    list(texts, "line 4: column 'time' must hold numbers"))
  for (k in cases) expect_error(fit_file(k[[1]]), paste0("^'events': .*", k[[2]]), info = k[[2]])
  expect_error(fit_file(ev, actors = 1:4), "'events': file '.*', line [0-9]+: column '(sender|receiver)' holds actor '5', which is not in 'actors'")
  expect_error(fit_file(ev, origin = 1), "'events': file .*, line 2: time .* is before 'origin'")
  expect_error(rem(f, file.path(tempdir(), "no-such-events.csv"), controls = 2), "'events': the file '.*no-such-events.csv' does not exist")
  expect_error(rem(f, write_events(ev)), "'events': an event file is read in chunks for sampled fits")
  expect_error(rem(f, write_events(ev), controls = 2, shards = 2), "'shards': an event file is replayed in one pass")
  expect_error(rem(f, ev, controls = 2, chunk_size = 0), "'chunk_size' must be one whole number >= 1")
  per_interaction <- dem_stream(45, n = 6, m = 10)
  expect_error(dem(~ inertia, write_events(per_interaction), controls = 2), "'events': the file .* holds one row per interaction")
  d <- dem_rows(per_interaction)
  d$kind[d$kind == "end"][2] <- "stop"
  expect_error(dem(~ inertia, write_events(d), controls = 2), "'events': file .*, line [0-9]+: column 'kind' must be")
  d <- dem_rows(per_interaction)
  d <- d[-which(d$kind == "start")[3], ]
  expect_error(dem(~ inertia, write_events(d), controls = 2, chunk_size = 3),
               "'events': file .*, line [0-9]+ ends an interaction between .* that is not ongoing")
})

test_that("the chunked pass shows one progress bar over the stream", {
  ev <- rem_stream(46, n = 5, m = 50)
  out <- capture.output(fit <- rem(~ inertia, write_events(ev), controls = 2, seed = 1, chunk_size = 8,
                                   progress = TRUE), type = "message")
  expect_length(grep("100%", out), 1)
  expect_s3_class(fit, "dyadix_rem")
})

test_that("a sampling pass refuses a chunk that splits a time, and any chunk after it ends", {
  ev <- rem_stream(47, n = 4, m = 12)
  fit <- rem(~ inertia, ev, controls = 2, seed = 1)
  inputs <- dyadix:::stream_columns(fit$spec, "rate")
  start <- function() .Call(dyadix:::`_dyadix_case_control_start`, inputs$description, inputs$columns, inputs$roles,
                            inputs$intercept, inputs$risk, 0, fit$spec$end_time, c(2, 1, 1, 1, 1, 0, 0), 12, FALSE)
  feed <- function(run, rows) .Call(dyadix:::`_dyadix_case_control_feed`, run, rows)
  finish <- function(run) .Call(dyadix:::`_dyadix_case_control_finish`, run)
  events <- dyadix:::replay_events(fit$spec)
  run <- start()
  feed(run, events[1:5, ])
  tied <- events[6:12, ]
  tied[1, 1] <- events[5, 1]
  expect_error(feed(run, tied), "events row 1: at or before the time of the rows fed before")
  # The refused chunk changed nothing: the pass goes on with the right one.
  feed(run, events[6:12, ])
  expect_identical(unname(finish(run)), unname(dyadix:::sampled_rows(fit$spec, "rate")))
  expect_error(feed(run, events), "run: the sampling pass is finished")
  expect_error(feed(list(), events), "run must be a sampling pass made by case_control_start")
})
