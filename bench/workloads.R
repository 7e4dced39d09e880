# Relational benchmark workloads shared by bench/aggregate.R and bench/shard.R,
# and the pair sampler of bench/preprocess.R
# (run from the repository root: source("bench/workloads.R")).
#   rem200:  n = 200 directed actors, 10 relational terms (counts, degrees, common
#            partners, a participation shift, a binary same-group covariate),
#            default 50,000 events
#   rem1000: n = 1000, inertia, reciprocity and four degree terms, default 10^6 events
# Events are uniform in time over (0, size / 10), pairs uniform; seed 42.
# structured_stream(): a stream with repeated pairs and replies (bench/evaluate.R,
# bench/models.R).

# k uniform (sender, receiver) pairs of n actors, never a self pair.
random_pairs <- function(k, n) {
  s <- sample.int(n, k, replace = TRUE)
  r <- (s + sample.int(n - 1, k, replace = TRUE) - 1) %% n + 1
  cbind(s, r)
}

bench_workload <- function(workload = "rem200", size = NULL) {
  set.seed(42)
  if (workload == "rem200") {
    # The relational workload of bench/preprocess.R with its continuous covariate
    # replaced by a binary one (same group): counts, degrees and categories only.
    n <- 200
    if (is.null(size)) size <- 5e4
    group <- sample.int(4, n, replace = TRUE)
    covariate <- outer(group, group, "==") + 0
    terms <- c("inertia", "reciprocity", "degree_out_sender", "degree_in_sender", "degree_out_receiver",
               "degree_in_receiver", "general_common_partner_OTP", "general_common_partner_ITP", "psABBA",
               "same_group")
    covariates <- c(vector("list", 9), list(covariate))
  } else {
    n <- 1000
    if (is.null(size)) size <- 1e6
    terms <- c("inertia", "reciprocity", "degree_out_sender", "degree_in_sender", "degree_out_receiver",
               "degree_in_receiver")
    covariates <- vector("list", length(terms))
  }
  events <- cbind(sort(runif(size, 0, size / 10)), random_pairs(size, n), 1)
  list(n = n, size = size, terms = terms, covariates = covariates, events = events,
       transformations = rep("identity", length(terms)), closing = size / 10)
}

# size events among n actors at uniform times over (0, size / 10), seed 42: a
# uniform pair with chance 0.5, else a repeat of one of the last 50 pairs (0.3)
# or the reply to the previous event (0.2).
structured_stream <- function(n, size) {
  set.seed(42)
  uniform <- random_pairs(size, n)
  u <- runif(size)
  back <- sample.int(50, size, replace = TRUE)
  s <- uniform[, 1]
  r <- uniform[, 2]
  for (e in 2:size) {
    if (u[e] < 0.3) {
      j <- max(1, e - back[e])
      s[e] <- s[j]
      r[e] <- r[j]
    } else if (u[e] < 0.5) {
      s[e] <- r[e - 1]
      r[e] <- s[e - 1]
    }
  }
  data.frame(time = sort(runif(size, 0, size / 10)), sender = s, receiver = r)
}

# The model description of a workload (the form rem() hands the replay): terms
# with a covariate are dyadic covariates, the others registered statistics.
bench_description <- function(w) {
  has_cov <- !vapply(w$covariates, is.null, TRUE)
  index <- rep(NA_real_, length(w$terms))
  index[has_cov] <- seq_len(sum(has_cov))
  list(kind = "rem", n_actors = w$n, directed = TRUE, ignore_availability = FALSE, block_labels = NULL,
       terms = list(family = ifelse(has_cov, "dyadic_cov", w$terms), label = w$terms,
                    window = rep(NA_real_, length(w$terms)), transformation = w$transformations,
                    scale = rep(NA_real_, length(w$terms)), covariate = index),
       covariates = w$covariates[has_cov], windows = numeric(0))
}
