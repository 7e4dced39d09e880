\name{get_probabilities_per_test_event}
\alias{get_probabilities_per_test_event}
\alias{get_oos_likelihood}
\title{Held-out evaluation: ranking the next dyads and out-of-sample log-likelihood}
\description{
Builds a durational or relational model from training events, brought to the state after
the last training time, and replays held-out test events by distinct time. Before the
events of each test time every dyad gets a score, the log-intensity of the event that can
happen next on it: the start (or occurrence) rate, the end rate for a dyad that is
interacting, minus infinity for a dyad with an unavailable actor. The scores give, per test
time, the highest-scoring dyads next to the observed ones, or, per test event, the
log-probability of the observed dyad among all dyads. The test events are then applied so
that the next time is scored on the updated network.
}
\usage{
get_probabilities_per_test_event(train_events, test_events, terms, covariates, transformations,
  n_actors, coefficients, end_coefficients = numeric(0), actor_effects = numeric(0),
  end_actor_effects = numeric(0), extra = 1, directed = TRUE, ignore_availability = FALSE,
  relational = FALSE, windows = NULL, baseline = NULL, end_baseline = NULL, progress = FALSE)
get_oos_likelihood(train_events, test_events, terms, covariates, transformations, n_actors,
  coefficients, end_coefficients = numeric(0), actor_effects = numeric(0),
  end_actor_effects = numeric(0), directed = TRUE, ignore_availability = FALSE,
  relational = FALSE, windows = NULL, baseline = NULL, end_baseline = NULL, progress = FALSE)
}
\arguments{
\item{train_events, test_events}{numeric matrices with columns time, sender, receiver, event
  kind, as for \code{\link{preprocess}}; rows in any order. Window expiries (kind 10 + j)
  must be rows of the matrices. Test times must not be negative.}
\item{terms, covariates, transformations, n_actors, directed, ignore_availability, windows}{as
  for \code{\link{preprocess}}; a covariate measured after the last training time takes
  effect at the first test time it is in force.}
\item{coefficients, end_coefficients}{start-rate (relational: the) coefficients and end-rate
  coefficients, one per term.}
\item{actor_effects, end_actor_effects}{empty, one value for every actor, or per actor
  (directed: n sender then n receiver effects).}
\item{extra}{extra predictions e: at a test time with u observed events the u + e - 1
  highest-scoring dyads are reported.}
\item{relational}{\code{TRUE} for the relational model, which uses only the start side.}
\item{baseline, end_baseline}{\code{NULL} or an empty vector (no baseline: 0), or a vector whose i-th value applies at the
  i-th distinct test time, the last value repeating.}
\item{progress}{show a progress bar.}
}
\value{
\code{get_probabilities_per_test_event}: a list with one element per distinct test time in
ascending order, each a list of \code{observed} (the senders and receivers of that time's
test rows, in row order) and \code{predicted} (sender, receiver and score of the highest
scoring dyads, highest first, equal scores by dyad order).

\code{get_oos_likelihood}: one log-probability per test row, in row order: the dyad's score
minus the log-sum-exp of all finite scores at that time; minus infinity when no dyad has a
finite score.
}
\examples{
train <- rbind(c(1, 1, 2, 1), c(2, 2, 3, 1), c(3, 1, 2, 1))
test <- rbind(c(4, 2, 1, 1), c(5, 1, 2, 1))
get_oos_likelihood(train, test, c("inertia", "reciprocity"), list(NULL, NULL),
                   c("identity", "identity"), 3, coefficients = c(0.5, 1), relational = TRUE)
get_probabilities_per_test_event(train, test, c("inertia", "reciprocity"), list(NULL, NULL),
                                 c("identity", "identity"), 3, coefficients = c(0.5, 1),
                                 relational = TRUE, extra = 2)
}
