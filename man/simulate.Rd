\name{simulate_from_empty}
\alias{simulate_from_empty}
\alias{simulate_from_empty_timevarying}
\alias{rem_simulate_from_empty}
\alias{rem_simulate_from_empty_timevarying}
\title{Simulate durational and relational event streams from a model}
\description{
Draws an event stream from a durational (DEM) or relational (REM) event model, starting
from an empty network: nobody interacts and every history is empty at time 0. Events are
drawn one at a time as a continuous-time jump process whose rates are the model's
per-dyad intensities, \code{exp} of the linear predictor of the terms, actor effects and
baseline; after each event the statistics of the affected dyads are updated, so later
rates depend on what was simulated before. Covariates given as lists of matrices named by
measurement times split the run into periods; the \code{_timevarying} functions also
change the baseline at given times.
}
\usage{
simulate_from_empty(terms, covariates, transformations, n_actors, beta_start, beta_end,
                    actor_start = numeric(0), actor_end = numeric(0), n_events = 0,
                    duration = 0, cap = 1e5, directed = TRUE, ignore_availability = FALSE,
                    windows = list(), seed = 0, progress = FALSE)
simulate_from_empty_timevarying(terms, covariates, transformations, n_actors, beta_start,
                                beta_end, baseline_times, baseline_start, baseline_end,
                                actor_start = numeric(0), actor_end = numeric(0),
                                n_events = 0, cap = 1e5, duration = 0, directed = TRUE,
                                ignore_availability = FALSE, windows = list(), seed = 0,
                                progress = FALSE)
rem_simulate_from_empty(terms, covariates, transformations, n_actors, beta,
                        actor_effects = numeric(0), n_events = 0, duration = 0, cap = 1e5,
                        directed = TRUE, blocks = numeric(0), windows = list(), seed = 0,
                        progress = FALSE)
rem_simulate_from_empty_timevarying(terms, covariates, transformations, n_actors, beta,
                                    baseline_times, baseline, actor_effects = numeric(0),
                                    n_events = 0, cap = 1e5, duration = 0, directed = TRUE,
                                    blocks = numeric(0), windows = list(), seed = 0,
                                    progress = FALSE)
}
\arguments{
\item{terms, covariates, transformations}{term names, one covariate element per term
  (\code{NULL}, an n x n matrix, or a list of matrices named by measurement times) and one
  transformation name per term, as in \code{\link{preprocess}}. Covariates enter on their
  term's transformed scale, as in preprocessing.}
\item{n_actors}{number of actors.}
\item{beta_start, beta_end, beta}{coefficients, one per term: of the start and end rates
  (durational) or of the event rate (relational).}
\item{actor_start, actor_end, actor_effects}{actor effects: empty, one value for every
  actor, or per actor (directed: n sender effects then n receiver effects).}
\item{n_events}{number of events to draw; 0 = no count limit.}
\item{duration}{length of simulated time; 0 = no time limit. No event falls after it.}
\item{cap}{with \code{n_events = 0}, the most events to draw (per covariate period;
  the run stops once the total reaches it). With \code{n_events = 0} and \code{cap = 0}
  nothing is drawn.}
\item{baseline_times, baseline_start, baseline_end, baseline}{strictly increasing, finite,
  non-negative times at which the baseline changes, and the baseline values of each
  period; the baseline is added to the first coefficient (the first term is meant to be an
  intercept). When the first time is after 0, the period before it has baseline 0.}
\item{directed}{whether the network is directed.}
\item{ignore_availability}{durational model: when \code{FALSE}, an actor in an ongoing
  interaction starts no other interaction until it ends.}
\item{blocks}{relational model: one block label per actor; no event joins two actors of
  one block. Empty or all equal: no exclusion.}
\item{windows}{list named by window ids (whole numbers) holding window lengths; every start
  or event enters the window histories and leaves each after its length.}
\item{seed}{0 continues R's random-number generator; any other value first calls
  \code{set.seed(seed)}. Either way the stream is a function of R's generator state.}
\item{progress}{show a progress bar (and a caution when some rates are not finite).}
}
\value{
\code{simulate_from_empty}: a matrix with columns time, sender, receiver and event kind
(1 start, 0 end). \code{rem_simulate_from_empty}: a matrix with columns time, sender,
receiver. The \code{_timevarying} functions return an unnamed list: the events of each
baseline period (durational: one element per simulation period, filed by the baseline
period in force), followed by the final dyad state matrix.
}
\examples{
x <- matrix(rnorm(25), 5, 5)
ev <- rem_simulate_from_empty(c("inertia", "cov"), list(NULL, x), c("bin", "identity"), 5,
                              c(0.5, 0.3), n_events = 100, seed = 1)
head(ev)
dem <- simulate_from_empty("cov", list(x), "identity", 5, 0.5, -0.5, duration = 10, seed = 2)
head(dem)
}
