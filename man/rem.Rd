\name{rem}
\alias{rem}
\alias{dem}
\title{Fit relational and durational event models}
\description{
\code{rem()} fits a relational event model (instantaneous events) and \code{dem()} a
durational event model (interactions that start and end) to a stream of timed events
among actors. The rate of events on every dyad is log-linear in the statistics named in
the formula. The events are replayed once; the statistics are kept up to date event by
event, and the model is fitted by the package's own estimation routines.
}
\usage{
rem(formula, events, actors = NULL, covariates = list(), directed = TRUE,
    likelihood = c("interval", "ordinal"),
    effects = c("none", "sender", "receiver", "both"),
    origin = NULL, end_time = NULL, burn_in = NULL, control = list(),
    progress = FALSE, shards = 1, method = c("auto", "table", "stream"),
    controls = NULL, sample_events = 1, replicates = 1, seed = NULL, chunk_size = 1e6)

dem(start, end = start, events, actors = NULL, covariates = list(), directed = TRUE,
    likelihood = c("interval", "ordinal"),
    effects = c("none", "sender", "receiver", "both"), busy = TRUE,
    origin = NULL, end_time = NULL, burn_in = NULL, control = list(),
    progress = FALSE, shards = 1, method = c("auto", "table", "stream"),
    controls = NULL, sample_events = 1, replicates = 1, seed = NULL, chunk_size = 1e6)
}
\arguments{
\item{formula, start, end}{one-sided formulas of terms: the rate of events
  (\code{rem}), of starts and of ends of interactions (\code{dem}; the end model
  defaults to the start model's terms). See Details. \code{dem(~ terms, events)}, with the
  events in the place of \code{end}, fits both models with the same terms.}
\item{events}{a data.frame (or a matrix with column names). \code{rem}: columns
  \code{time}, \code{sender}, \code{receiver}. \code{dem}: either columns \code{time},
  \code{sender}, \code{receiver}, \code{kind} (\code{"start"}/\code{"end"} or 1/0), or one
  row per interaction with columns \code{sender}, \code{receiver}, \code{start},
  \code{end} (an \code{NA} end: the interaction is still going on at \code{end_time}).
  Rows may come in any order. Actors are numbers, character strings or
  factors; times are numeric, \code{Date} or \code{POSIXct}. Numeric times (with origin 0)
  and whole-number actors 1, \ldots, n are kept as given, not copied. For sampled fits
  (\code{controls}) \code{events} may also be the path of a CSV file with a header and
  the same columns (\code{dem}: \code{time}, \code{sender}, \code{receiver},
  \code{kind}), sorted by time, with numeric times: it is read in chunks of
  \code{chunk_size} rows (with \code{data.table::fread}), once to check every line and
  find the actors and the last time, and once more to draw the samples, so that the
  stream is never held whole (see Sampled risk sets).}
\item{actors}{the full actor set: a single whole number n (the actors 1, \ldots, n, as in
  \code{\link{simulate_rem}}), a vector of labels, or a data.frame with a column
  \code{actor} and actor attributes for \code{sender()}, \code{receiver()},
  \code{same()} and \code{absdiff()} terms (time-varying when it has a \code{time}
  column: one row per actor and measurement time). Actors without events are at risk
  too. The order of the actors is the order of rows and columns of covariate matrices
  without dimnames. Default: the actors found in \code{events} (the factor levels for
  factors, else the sorted labels); with labels other than 1, \ldots, n this order is
  not the user's, so covariate matrices then need dimnames.}
\item{covariates}{a named list of dyadic covariates for \code{dyad()} terms: each an
  n x n matrix (rows senders, columns receivers), or a list of such matrices named by
  their measurement times. With actor labels as dimnames, the rows and columns of the
  actors are taken by name (a matrix of more actors is subset to the actor set);
  without dimnames the matrix must be in the order of \code{actors}, which must then be
  given unless the actors are 1, \ldots, n (an error says so).}
\item{directed}{whether events have a direction.}
\item{likelihood}{\code{"interval"}: Poisson likelihood of the event counts on every
  interval on which a dyad's statistics are constant, with the log of its length as
  offset (the estimates of the rates of a point process observed on those intervals;
  see Details for the log-likelihood reported). \code{"ordinal"}: only the order of events is used; conditional logit over
  all dyads at risk at each event time (ties by Breslow), no intercept.}
\item{effects}{sender and/or receiver fixed effects (directed networks, interval
  likelihood); see \code{\link{fixef}}. With both, the receiver effects are relative to
  the first actor (in actor order) that receives an event, whose receiver effect is 0.
  An actor without an event as sender (receiver) has no finite sender (receiver)
  effect: its dyads leave that rate model's risk set, with a message naming the actors
  and the number of dyads and intervals that left.}
\item{busy}{\code{dem}: when \code{TRUE}, an actor in an ongoing interaction is not at
  risk of starting another one (a stream that contradicts this is an error).}
\item{origin}{start of observation. Numeric times: default 0. \code{Date} and
  \code{POSIXct} times are converted to days or seconds since the origin, by default
  the earliest event time. Events at the origin only build history: they are not
  modelled (nobody was at risk before them), and a message says how many there are.
  An event before the origin is an error.}
\item{end_time}{end of observation; default the last event time.}
\item{burn_in}{\code{NULL} or a time (in the class of the event times) after the origin
  and before the last event: events at or before it build history (the statistics of
  later intervals count them) but do not enter the likelihood, which covers the time
  from \code{burn_in} to \code{end_time}. \code{nobs()}, \code{\link{interval_table}},
  \code{update}, \code{predict} and \code{simulate} of the fit follow it: the interval
  table starts at \code{burn_in}, and \code{simulate} draws \code{nobs()} events by
  default. Like the origin, an event at exactly \code{burn_in} only builds history.}
\item{control}{fit settings: \code{\link{rem_control}()} or a list of its arguments
  (\code{tol}, \code{maxit}, \code{trace}: one line per Newton step with the
  log-likelihood reported by the fit; a durational fit traces its start and its end model
  one after the other).}
\item{progress}{show progress of the replay and the fit.}
\item{shards}{number of time shards of the replay (the table's shards take the interval
  likelihood only; the streaming fit's blocks and sampled risk sets take both). With
  more than one, the observation window is cut at event times into shards of about
  equal work, and each shard is replayed as one future of the \pkg{future} package
  (which must be installed) under the plan the user set with \code{future::plan()};
  dyadix starts no processes itself. See Details.}
\item{method}{how the exact fit is computed: \code{"table"} on the interval table
  (merged by statistics where that pays), \code{"stream"} by replaying the events once per
  Newton step without a table, or \code{"auto"} (the default), which takes the stream for
  models it can fit when the table would hold more than about \eqn{10^6}{1e6}
  rows, else the table. Both give the same estimates. See Details.}
\item{controls}{\code{NULL} (the default: the full risk sets), or the number of control
  dyads drawn per sampled event: the model is then fitted on sampled risk sets
  (case-control sampling, see Sampled risk sets). For \code{rem}, \code{c(past = , new = )}
  draws the controls apart among the dyads with and without a past event (stratified
  sampling with weights). For \code{dem} this samples the start
  rate; the end rate, with few dyads at risk, is fitted exactly on the stream.}
\item{sample_events}{the probability in (0, 1] with which each event is sampled
  (with \code{controls}).}
\item{replicates}{the number of independent samples (at most 10000) drawn in the same
  pass and combined (with \code{controls}).}
\item{seed}{a whole number 0 to \eqn{2^{32} - 1}{2^32 - 1} fixing the samples (with
  \code{controls}); \code{NULL} takes one from R's generator. The samples use a
  generator of their own and leave R's untouched.}
\item{chunk_size}{the number of events a sampled fit replays at a time (all the events
  of one time go in one chunk): the rows of an event file read at once, or the events
  of a data.frame turned into the replay's event matrix at once. The samples do not
  depend on it.}
}
\details{
Terms of the formula:
\itemize{
\item every built-in statistic name (\code{inertia}, \code{reciprocity}, the degree and
  count terms such as \code{general_degree_out_sender}, shared partners and triangles,
  participation shifts \code{psABBA} \ldots, \code{current_interaction}; all of them
  with their definitions in \code{\link{dyadix_statistics}}) and every name registered by
  another package;
\item a transformation as a wrapper: \code{log(x)} (\code{log(1 + x)}), \code{bin(x)}
  (\code{x > 0}), \code{sig(x)} or \code{sig(x, scale = c)} (\code{x / (x + c)}),
  \code{recip(x)} (\code{1 / (1 + x)});
\item a window as an argument or a suffix: \code{inertia(window = 7)} or
  \code{inertia_wt7} counts only the events of the last 7 time units. The unit is that
  of the event times on the model's clock: the numbers as they are for numeric times,
  days for \code{Date}, seconds for \code{POSIXct}. A \code{difftime} window, e.g.
  \code{inertia(window = as.difftime(2, units = "hours"))}, is converted to that unit
  (the term is then labelled \code{inertia_wt7200}); with numeric times, which carry no
  unit, a \code{difftime} window is an error;
\item \code{dyad(name)}: the dyadic covariate \code{covariates$name};
\item \code{sender(x)}, \code{receiver(x)}, \code{same(x)}, \code{absdiff(x)}: the actor
  attribute \code{x} of the sender, of the receiver, whether both are equal (1) or not
  (0), their absolute difference. A character or factor attribute enters
  \code{sender()} and \code{receiver()} as dummies, as \code{\link[stats]{glm}} makes
  them with treatment contrasts: one term per level but the first (the levels of
  \code{factor(x)}), named like glm's columns, e.g. \code{sender(x)b}; these take no
  transformation. \code{same(x)} compares the labels; \code{absdiff(x)} needs a
  numeric attribute;
\item \code{tv(term, breaks = times)}: an effect that changes over time, one coefficient
  per period between the origin, the break times (in the events' time unit) and the end
  of the observation, named \code{tv(term):(from,to]}; every interval is cut at the
  breaks. Their table fits are replayed in one piece (no shards; the stream fit takes
  shards) and they cannot be simulated or
  scored yet. See \code{\link{zph}} for the test that an effect changes over time.
}
The interval likelihood includes an intercept unless the formula has \code{0 +} or
\code{- 1} or actor effects are fitted; the actor effects absorb it, so \code{~ 1} with
\code{effects} is a model of the actor effects alone (\code{coef()} is empty). An unknown name stops with the closest valid
names. Coefficients of \code{dem()} fits are named \code{start:term} and
\code{end:term}; the start model uses the dyads at risk of a start (not interacting,
both actors available), the end model the interacting dyads.

Log-likelihood. For the interval likelihood the reported log-likelihood
(\code{logLik}, \code{AIC}, \code{BIC}, \code{deviance}, \code{anova}, \code{drop1}) is
that of the rates: the sum over the modelled events of the log rate of the event's dyad
(the linear predictor) minus the sum over dyads and intervals at risk of the rate times
the interval's length; for \code{dem()} the sum over the start and the end model. It
does not depend on how the stream is cut into intervals, so fits with different terms,
merged intervals or time shards are scored on one scale and nested fits give
non-negative likelihood-ratio statistics. It is not the Poisson log-likelihood of the
interval counts that \code{glm} reports for the interval table: that one adds
\code{events * log(length) - log(events!)} over the table's rows, which changes with
the partition. Several events of one dyad at one time each add the log rate of the
dyad (no \code{log(k!)} term for k tied events). Events at the origin are not
modelled. For the ordinal likelihood the log-likelihood is the partial (Breslow)
log-likelihood of the order of the events. Coefficients whose estimate runs off to
infinity (a statistic that separates the dyads with events from the others) get a
warning naming them, as in \code{survival::coxph}.

Methods of fit. \code{method = "table"} replays the stream once into the interval
table (one row per dyad and interval in which its statistics stay constant) and fits it
by Newton steps; its work and memory grow with the rows, about the number of dyads plus,
per event, the dyads whose statistics it changes (all dyads of both actors when a term
reads an actor's degree or count). \code{method = "stream"} keeps no table: each Newton
step replays the events on a sparse state (per actor its degrees and counts, per dyad
that ever had an event its counts; memory in proportion to the actors plus those dyads,
never to all dyads) and accumulates the log-likelihood, its gradient and information
from sums over all dyads kept as sums over senders times sums over receivers, minus the
self-pairs, plus corrections over the stored dyads; a dense dyadic covariate stores every
dyad where it is not zero. The sums are summed
again exactly whenever the rate mass moved since the last
exact sum exceeds \eqn{10^4}{1e4} times the current total, which keeps the rounding
error of the total rate near \eqn{10^{-12}}{1e-12} of the rates summed (after
\eqn{10^6}{1e6} events, that of the moments of a statistic that keeps growing, such as
a count, near \eqn{10^{-10}}{1e-10}). A change of an actor's degrees costs
\eqn{O(p^2)}{O(p^2)} for its part as a sender, plus, for its part as a receiver, work in
proportion to the stored dyads it receives (the corrections are kept per sender). In
an undirected network (\code{directed = FALSE}) the pairs are those of the interval
table, each with its smaller actor first, so that a sender term reads the smaller
actor's degree or count and a receiver term the larger actor's, and \code{reciprocity}
counts the same events as \code{inertia}; the sums over the pairs \eqn{s < r}{s < r}
are kept with prefix sums over the actor numbers (Fenwick trees), so that a change of
an actor costs \eqn{O(p^2 \log n)}{O(p^2 log n)} more. The fit equals the table fit as in a
directed network. It
fits \code{rem()} and \code{dem()} models, directed or undirected (the start rate with busy actors as
zero factors and interacting dyads left out; the end rate as a sum over the interactions
in progress) with the interval or the ordinal likelihood, the intercept, degree and count
terms of the sender or the receiver (of past events or of interactions in progress),
\code{inertia} and \code{reciprocity} (with windows and transformations), the
participation shifts (read off the last event's two actors, so an event changes the
parts of at most four actors and dyads), sums of the sender's and the receiver's
degrees or counts without a transformation, the shared
partners and triangles by kind (\code{common_partner_OSP}, \code{_ISP}, \code{_OTP},
\code{_ITP} and \code{triangle_} of the same kinds: \code{general_} ones of past events,
with windows and transformations, and in \code{dem()} \code{current_} ones of the
interactions in progress), dyadic covariates and actor attributes (constant or measured
over time), \code{tv()} terms and \code{burn_in}. For shared partners and triangles the state keeps, per
history read (past events, a window, the interactions in progress), every actor's out-
and in-partners and a count per stored pair: an event that makes a new tie
\eqn{s \to r}{s -> r} (or a window expiry or an end that ends one) costs one step per
partner of \eqn{s} or \eqn{r} that the kind walks (for OTP: the out-partners of
\eqn{r} and the in-partners of \eqn{s}), each a changed stored dyad of the sums, and a
triangle term also intersects two partner lists for the tie itself; repeated events of
a tie cost nothing more. Shared-partner terms store every pair with a shared partner,
so the stored pairs grow like the sum over actors of their squared degrees, not like all
dyads; triangle terms move only pairs that are ties, which are stored anyway. Other terms
(transformed sums and differences of degrees, the plain \code{common_partner} and
\code{triangle}, which in a directed network follow the undirected update, durations)
are an error that names what it cannot take. A \code{tv()} term has the coefficient of
the period in force: the stream is cut into time blocks at the breaks (with
\code{shards > 1} also at the shards' bounds), the network is replayed once to save a
checkpoint of the sparse state at each block's start, and each pass runs the blocks from
their checkpoints (the sums over all dyads re-summed there, \eqn{O(n)}{O(n)} plus the
stored dyads) at the coefficients of their periods; a block's log-likelihood, score and
information go to its periods' columns, so that two columns of different periods of one
term have no information between them. The coefficients, standard errors and
log-likelihood are those of the table fit, with its column names; a period that ends by
the end of \code{burn_in} is an error. Sampled risk sets (\code{controls}) take no
\code{tv()} terms.
Actor effects (\code{effects}, interval likelihood, every rate model) multiply
the sender's or the receiver's factor, and each pass also keeps, per actor in that role,
the integral of its rate summed over its dyads at risk and of its rate-weighted
statistics: between changes of an actor's own parts only the sender and receiver totals
move, whose running integrals are kept, so an actor's integrals are brought up to date
only when it or one of its stored dyads changes (\eqn{O(p)}{O(p)}, plus for a receiver its
stored dyads, which its change visits anyway), and for all actors at each exact
re-summation; memory grows by \eqn{O(n p)}{O(n p)} plus \eqn{O(p)}{O(p)} per stored
dyad. \code{effects = "both"} also needs the integral of every dyad's rate (the
sender-by-receiver block of the information): it is kept as a dense
\eqn{n \times n}{n x n} matrix (two of them, only with both effects; the table fit forms
the same block), at \eqn{O(n)}{O(n)} per change of an actor's sender factor. The Newton
step eliminates the first side's diagonal block by its Schur complement, and the fit,
its standard errors and \code{fixef()} equal the table fit's, including actors without
an event in a role (no finite effect; their dyads leave the fit) and the reference
receiver of \code{"both"}. With effects the long-stream warm start is not used.
Participation shifts, sums of degrees and shared partners are fitted on the stream in
directed networks only. With \code{shards > 1} the stream is cut into time blocks of
about equal cost (an event costs more when it adds a new dyad, the more so the more dyads
have events), and the master replays the network once to save a checkpoint of the sparse
state at each block's start (the stored dyads with their counts per history, from which
degrees, counts and interactions in progress follow; the covariate measurements in
force). Every Newton step then runs one future per block, which receives only the
block's events and its checkpoint and accumulates its own time; the master adds the
blocks' log-likelihoods, gradients and informations, which add up per event under the
interval and the ordinal likelihood alike. A stream of 50,000 events or more (option
\code{dyadix.stream_warm_start}) first fits a tenth of its events, 20 stretches spread
evenly over it with the network replayed in between, and starts the Newton steps there:
its passes cost about a tenth of a full one and the start lies within a few standard
errors of the optimum, so that three to five full passes usually follow. What each
costs, measured on a model of inertia, reciprocity, four degree terms and an attribute:
200 actors and 5,000 events (2.2 million table rows) 0.95 s on the table and 0.18 s on
the stream; 200 actors and 50,000 events (12.7 million rows) 42.5 s and 3.4 GB against
2.3 s and 13 MB. Below about \eqn{10^6}{1e6} rows both take well under a second, and the
default (\code{"auto"}) keeps the table there; above, it takes the stream for every model
the stream can fit. A stream fit
has no interval count
(\code{n_intervals} is \code{NA}); its \code{models} element gives the number of passes
and of stored dyads.

Time shards (\code{shards > 1}). The interval likelihood is fitted on the intervals
merged by their statistics; these sums add up over time shards. A shard's worker
receives the events up to the shard's end (and the covariate measurements up to it),
replays the events before the shard's start without output to rebuild the statistics,
and merges the intervals of its own time span; the master adds the shards' rows by
their statistics and fits them. The result equals the one-shard fit (coefficients,
standard errors, log-likelihood, interval counts) up to rounding: an interval that
crosses a shard boundary is split into two pieces of one key whose lengths add up and
is counted once. Boundaries are event (or covariate measurement) times; all events of
one time fall in one shard. The work of a shard is its own replay plus the replay of
every event before its start, so later shards get shorter time spans; a short stream
with few distinct times may get fewer shards than asked (the fit's \code{shards}
element says how many ran). Memory per worker: the events up to its shard's end
(about 100 bytes per event row, including the window-expiry rows the replay adds),
the statistics of every dyad (8 bytes per dyad and term plus about 100 bytes per
dyad) and the merged rows of its shard; the master holds the whole stream and the
shards' rows. Every worker loads dyadix: on the hosts of a cluster plan it must be
installed where those R sessions look for packages (their \code{.libPaths()}, e.g. set
through \env{R_LIBS}); a worker that cannot load it fails its shard with an error naming
the shard.

Sampled risk sets (\code{controls}). For streams beyond the exact fit's reach, one
replay of the stream on the sparse state of \code{method = "stream"} (which takes the
same models) draws every replicate: each event is kept with probability
\code{sample_events}, and a kept event gets \code{controls} dyads drawn uniformly without
replacement from the dyads at risk at that instant other than its own (every ordered pair
for \code{rem}; for the start rate of \code{dem} the dyads not interacting whose actors
are both available, unless \code{busy = FALSE}); the statistics of the case and its
controls are those just before the event. With the ordinal likelihood each replicate is
the conditional logit stratified by event (a nested case-control partial likelihood,
valid without weights). With the interval likelihood the time since the previous change
point (shared by the events at one time) is the stratum's span, the stretches that end
without an event also get \code{controls} dyads among all at risk with the same
probability, and every row carries its inverse inclusion probability as weight (a case
\eqn{1/p}; a control \eqn{(K - 1)/(m p)}, or \eqn{K/(m p)} in a stretch, for \eqn{K} dyads
at risk and \eqn{m} drawn): the weighted Poisson log-likelihood (case indicator against
weight times span times rate) is an unbiased estimate of the full one, which the fit's
log-likelihood reports. Its variance per replicate is \eqn{A^{-1}(A + S)A^{-1}}, with
\eqn{A} the weighted information and \eqn{S} the variance the sampling of controls and
of events adds to the score; the ordinal replicate's is its inverse information. The
estimates are the replicates' mean; with \eqn{W} the mean of the replicates' variances
and \eqn{B} the covariance of their estimates, \code{vcov()} is \eqn{W - (1 - 1/R)B}
(the full fit's variance plus the sampling variance over \eqn{R} replicates; \eqn{W} when
that is not positive definite). Each part of \code{models} holds \code{sampled}: the
per-replicate \code{estimates}, \code{within} (\eqn{W}), \code{between} (\eqn{B}) and
the rows and cases per replicate; \code{\link{replicate_estimates}} and
\code{\link{sampled_table}} give the estimates and the sampled rows. With all dyads at
risk as controls and \code{sample_events = 1} the fit is the exact one. \code{summary()}
says what was sampled. Stratified controls (\code{controls = c(past = m1, new = m0)}, for
\code{rem}): at each sampled event \eqn{m_g} dyads are drawn among the \eqn{n_g} at risk of
each group (with a past event from sender to receiver, and without), the case counting as
one of its group's; each row of group \eqn{g} then weighs \eqn{n_g} over the rows drawn
from it in the risk set (the weights of Borgan, Goldstein and Langholz, 1995), which the
ordinal fit takes as offsets \eqn{\log w} of the conditional logit and the interval fit's
inverse inclusion probabilities follow within each group. With \code{shards > 1} (either
likelihood) the stream is cut into time blocks, one future each under the user's plan:
a block replays the events before it only to build the network and samples its own
time, with a seed derived from \code{seed} and the block's number, and the master stacks
the rows; the result depends on \code{seed} and \code{shards}, never on the plan.
Without shards, the stream is replayed in chunks of \code{chunk_size} events: the state
of the pass (the network, the generators, the rows drawn) is kept between chunks, so the
replay's event matrix is built per chunk and an event file (\code{events} a path) need
not fit in memory; the rows are those of the stream replayed whole. A file is checked
line by line first (times sorted and not before \code{origin}, known actors, no empty
field, no self-loop, for \code{dem} every end closing an ongoing interaction); errors
name the file and the line. From a file, \code{shards} is not offered, and the end rate
of \code{dem}, fitted exactly, reads the stream into memory. \code{progress = TRUE} shows
one bar over the whole pass, and Ctrl-C stops it.
}
\value{
An object of class \code{c("dyadix_rem", "dyadix_fit")} or
\code{c("dyadix_dem", "dyadix_fit")}: a list with the
coefficients, their covariance (inverse Fisher information), the log-likelihood (see
Details), degrees of freedom, number of events (\code{nobs}), convergence, the names of
coefficients that may be infinite (\code{infinite}), the number of time shards
replayed (\code{shards}), per rate model the full engine
result (\code{models}, with actor effects named by actor), and what is needed to replay
the model (\code{spec}: terms, windows, covariates, actors, the event stream). Methods:
\code{print}, \code{summary}, \code{coef}, \code{vcov}, \code{confint}, \code{logLik},
\code{deviance}, \code{extractAIC} (so \code{step} works for \code{rem} fits),
\code{nobs}, \code{update}, \code{anova}, \code{drop1}, \code{formula}, \code{terms},
\code{model.matrix}, \code{model.frame}, \code{predict}, \code{simulate}, \code{plot},
\code{tidy}, \code{glance} (see \code{\link{dyadix-methods}}), \code{\link{fixef}};
\code{\link{interval_table}}.
}
\seealso{\code{\link{dyadix_statistics}} (the statistics and their definitions),
  \code{\link{fixef}} (actor effects), \code{\link{diagnostics}} (residuals, \code{zph}, \code{gof}),
  \code{\link{dyadix-methods}}, \code{\link{interval_table}}, \code{\link{rem_control}},
  \code{\link{wtc_calls}}, \code{\link{classroom}}; the low-level routines
  \code{\link{preprocess_rem}} and \code{\link{preprocess}}.}
\examples{
# Police radio calls: only the order of the calls is known.
fit <- rem(~ inertia + reciprocity + psABBA + sender(is_icr), wtc_calls,
           actors = wtc_actors, likelihood = "ordinal")
summary(fit)

# Classroom conversation with exact times (minutes), observed until 50.92.
fit2 <- rem(~ log(inertia) + reciprocity + inertia(window = 5) + receiver(is_teacher),
            classroom, actors = classroom_actors, end_time = 50.92)
coef(fit2)

# Durational model: each turn lasts until shortly before the next turn.
talks <- with(classroom, data.frame(sender, receiver, start = time,
                                    end = time + 0.9 * diff(c(time, 50.92))))
fit3 <- dem(start = ~ inertia + reciprocity, end = ~ inertia,
            events = talks, end_time = 50.92)
coef(fit3)
}
