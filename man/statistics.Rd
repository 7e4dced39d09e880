\name{dyadix_statistics}
\alias{dyadix_statistics}
\alias{statistics}
\alias{dyadix-statistics}
\title{The statistics of dyadix formulas}
\description{
Every built-in statistic a formula of \code{\link{rem}()}, \code{\link{dem}()},
\code{\link{simulate_rem}()} or \code{\link{simulate_dem}()} may name, with its definition.
\code{dyadix_statistics()} returns the same list as a data.frame.
}
\usage{
dyadix_statistics(family = NULL)
}
\arguments{
\item{family}{\code{NULL} for all statistics, or a character vector of families to keep
  (values of the \code{family} column, e.g. \code{"degree"}, \code{"triangles"}).}
}
\value{
A data.frame with one row per formula name: \code{name}; \code{family};
\code{label}, a short description; \code{definition}, the value for the dyad (i, j) in a
directed network; \code{undirected}, the value in an undirected network (empty when it
reads the same); \code{networks}, \code{"both"} or the kind of network in which the value
means what the definition says; \code{history}, what the statistic reads
(\code{"past events"}, \code{"ongoing interactions"}, \code{"last event"} or
\code{"covariates"}); \code{window} and \code{transformation}, whether a window and the
transformations apply; \code{same_as}, the name a synonym stands for (empty otherwise).
}
\details{
A statistic is a value of every dyad (i, j) -- i the sender, j the receiver; in an
undirected network simply the two actors -- that the event stream keeps up to date. It is
constant between events, so the interval table has one row per dyad and interval on which
its statistics do not change, and each row holds the values in force on its interval:
those after every event up to and including the interval's start.

\strong{Ties and history.} Actor a is tied to b (a -> b) when the history read holds at
least one event from a to b; in an undirected network ties have no direction. Statistics
read one of three histories:
\itemize{
\item \emph{past events} (names beginning with \code{general_}, or with no prefix): every
  event so far. In \code{dem()} an interaction is an event from its start; inertia and
  reciprocity without a window count it from its end.
\item \emph{ongoing interactions} (names beginning with \code{current_}): the interactions
  of \code{dem()} that have started and not yet ended. In \code{rem()} nothing is ongoing
  and these statistics are 0.
\item \emph{the last event}: participation shifts compare the dyad with the most recent
  event (the last start in \code{dem()}), A -> B.
}

\strong{Degree and count.} A degree counts distinct partners, a count counts events: two
events from i to j raise the out-count of i by 2 and its out-degree by 1. Out- refers to
events an actor sent, in- to events it received; \code{_sender} and \code{_receiver} say
whose value the dyad takes. In an undirected network out- and in- coincide.

\strong{Shared partners and triangles.} For an ordered pair (i, j) the four kinds of
shared partner k are: outgoing shared partners (OSP, i -> k and j -> k), incoming shared
partners (ISP, k -> i and k -> j), outgoing two-paths (OTP, i -> k -> j) and incoming
two-paths (ITP, j -> k -> i). The common-partner statistics count them; the triangle
statistics count them only on dyads that are tied themselves (i -> j), i.e. the triangles
the tie belongs to. The names without a kind are for undirected networks, where all four
kinds are the common partners of i and j.

\strong{Windows.} A statistic of past events may read only the events of the last
\code{w} time units: \code{inertia(window = 7)} or, equivalently, \code{inertia_wt7}. An
event at time t counts from t until t + w. Statistics of ongoing interactions and of the
last event take no window. With \code{Date} or \code{POSIXct} times, \code{w} is in days or
seconds (the model's clock).

\strong{Transformations.} \code{log(x)} is log(1 + x), \code{bin(x)} is 1 if x > 0 and 0
otherwise, \code{sig(x)} is x / (x + 1) and \code{sig(x, scale = c)} is x / (x + c),
\code{recip(x)} is 1 / (1 + x); they apply to every statistic except participation shifts
(indicators already) and the intercept, and to covariates. One transformation per term;
\code{recip} is a transformation, the statistic is \code{reciprocity}.

\strong{Other names.} Names that other software uses for these statistics are understood
in error messages: for example \code{otp}, \code{itp}, \code{osp}, \code{isp},
\code{indegree}, \code{outdegree}, \code{totaldegree}, \code{recip} or \code{triangle_OSP}
in a formula stop with the dyadix name to use. Packages may register further statistics
(see \code{dyadix_register_term_C} in the installed header \file{dyadix.h}); they are
used by name like the built-in ones.
}
\section{Repetition and duration}{
\describe{
% items: repetition, duration
\item{\code{inertia}}{The number of past events from i to j. In dem() an interaction counts from its end (with a window: from its start until it leaves the window). Undirected: The number of past events between i and j. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{number_interaction}}{Same as inertia.}
\item{\code{reciprocity}}{The number of past events from j to i. In dem() an interaction counts from its end (with a window: from its start until it leaves the window). Undirected: The number of past events between i and j (as inertia). Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{current_interaction}}{For a dyad in an ongoing interaction: the time since its last start or end, as of the start of the interval (the interval table is cut at every event time); 0 when the dyad is not interacting. For the end model of dem(). Reads: ongoing interactions. Window: no. Transformations: yes.}
% end items
}
}
\section{Degrees and counts}{
\describe{
% items: degree, count
\item{\code{general_degree_out_sender}}{Out-degree of the sender: the number of distinct actors i has sent to. Undirected: The number of distinct partners of i. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{degree_out_sender}}{Same as general_degree_out_sender.}
\item{\code{general_degree_out_receiver}}{Out-degree of the receiver: the number of distinct actors j has sent to. Undirected: The number of distinct partners of j. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{degree_out_receiver}}{Same as general_degree_out_receiver.}
\item{\code{general_degree_in_sender}}{In-degree of the sender: the number of distinct actors that have sent to i. Undirected: The number of distinct partners of i. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{degree_in_sender}}{Same as general_degree_in_sender.}
\item{\code{general_degree_in_receiver}}{In-degree of the receiver: the number of distinct actors that have sent to j. Undirected: The number of distinct partners of j. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{degree_in_receiver}}{Same as general_degree_in_receiver.}
\item{\code{general_degree_sum}}{Sum of both actors' total degrees: out-degree plus in-degree of i, plus out-degree plus in-degree of j. Undirected: The number of distinct partners of i plus that of j. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{degree_sum}}{Same as general_degree_sum.}
\item{\code{general_degree_absdiff}}{Meant for undirected networks. In a directed network the column follows the undirected update (each event moves the values of both of its actors) while it compares out-degrees, so it is not the difference of any one degree of i and j. Undirected: The absolute difference between the number of distinct partners of i and that of j. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{degree_absdiff}}{Same as general_degree_absdiff.}
\item{\code{general_count_out_sender}}{Out-count of the sender: the number of events i has sent. Undirected: The number of events i took part in. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_count_out_receiver}}{Out-count of the receiver: the number of events j has sent. Undirected: The number of events j took part in. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_count_in_sender}}{In-count of the sender: the number of events i has received. Undirected: The number of events i took part in. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_count_in_receiver}}{In-count of the receiver: the number of events j has received. Undirected: The number of events j took part in. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_count_sum}}{Sum of both actors' total counts: out-count plus in-count of i, plus out-count plus in-count of j. Undirected: The number of events of i plus that of j. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_count_absdiff}}{Meant for undirected networks. In a directed network the column follows the undirected update (each event moves the values of both of its actors) while it compares out-counts, so it is not the difference of any one count of i and j. Undirected: The absolute difference between the number of events of i and that of j. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{current_degree_out_sender}}{Out-degree of the sender among ongoing interactions: the number of distinct actors i has sent to in interactions that are ongoing. Undirected: The number of distinct partners of i, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_degree_out_receiver}}{Out-degree of the receiver among ongoing interactions: the number of distinct actors j has sent to in interactions that are ongoing. Undirected: The number of distinct partners of j, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_degree_in_sender}}{In-degree of the sender among ongoing interactions: the number of distinct actors that have sent to i in interactions that are ongoing. Undirected: The number of distinct partners of i, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_degree_in_receiver}}{In-degree of the receiver among ongoing interactions: the number of distinct actors that have sent to j in interactions that are ongoing. Undirected: The number of distinct partners of j, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_degree_sum}}{Sum of both actors' total degrees among ongoing interactions: out-degree plus in-degree of i, plus out-degree plus in-degree of j. Undirected: The number of distinct partners of i plus that of j, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_degree_absdiff}}{Meant for undirected networks. In a directed network the column follows the undirected update (each event moves the values of both of its actors) while it compares out-degrees, so it is not the difference of any one degree of i and j. Undirected: The absolute difference between the number of distinct partners of i and that of j, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_count_out_sender}}{Out-count of the sender among ongoing interactions: the number of events i has sent in interactions that are ongoing. Undirected: The number of events i took part in, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_count_out_receiver}}{Out-count of the receiver among ongoing interactions: the number of events j has sent in interactions that are ongoing. Undirected: The number of events j took part in, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_count_in_sender}}{In-count of the sender among ongoing interactions: the number of events i has received in interactions that are ongoing. Undirected: The number of events i took part in, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_count_in_receiver}}{In-count of the receiver among ongoing interactions: the number of events j has received in interactions that are ongoing. Undirected: The number of events j took part in, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_count_sum}}{Sum of both actors' total counts among ongoing interactions: out-count plus in-count of i, plus out-count plus in-count of j. Undirected: The number of events of i plus that of j, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_count_absdiff}}{Meant for undirected networks. In a directed network the column follows the undirected update (each event moves the values of both of its actors) while it compares out-counts, so it is not the difference of any one count of i and j. Undirected: The absolute difference between the number of events of i and that of j, ongoing. Reads: ongoing interactions. Window: no. Transformations: yes.}
% end items
}
}
\section{Shared partners and triangles}{
\describe{
% items: shared partners, triangles
\item{\code{general_common_partner}}{Meant for undirected networks. In a directed network the column follows the undirected update and is no count of one kind of partner; use the _OSP, _ISP, _OTP or _ITP forms. Undirected: The number of actors k tied to both i and j. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_triangle}}{Meant for undirected networks. In a directed network the column follows the undirected update and is no count of one kind of partner; use the _OSP, _ISP, _OTP or _ITP forms. Undirected: If i and j are tied, the number of their common partners (the triangles their tie belongs to); 0 otherwise. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_common_partner_OSP}}{Outgoing shared partners: the number of actors k with i -> k and j -> k. Undirected: The number of common partners of i and j (all four kinds coincide). Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_triangle_OSP}}{If i -> j, the number of actors k with i -> k and j -> k (outgoing shared partners); 0 otherwise. Undirected: As triangle: the common partners of i and j if they are tied, else 0. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_common_partner_ISP}}{Incoming shared partners: the number of actors k with k -> i and k -> j. Undirected: The number of common partners of i and j (all four kinds coincide). Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_triangle_ISP}}{If i -> j, the number of actors k with k -> i and k -> j (incoming shared partners); 0 otherwise. Undirected: As triangle: the common partners of i and j if they are tied, else 0. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_common_partner_OTP}}{Outgoing two-paths: the number of actors k with i -> k and k -> j. Undirected: The number of common partners of i and j (all four kinds coincide). Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_triangle_OTP}}{If i -> j, the number of actors k with i -> k and k -> j (outgoing two-paths); 0 otherwise. Undirected: As triangle: the common partners of i and j if they are tied, else 0. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_common_partner_ITP}}{Incoming two-paths: the number of actors k with j -> k and k -> i. Undirected: The number of common partners of i and j (all four kinds coincide). Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{general_triangle_ITP}}{If i -> j, the number of actors k with j -> k and k -> i (incoming two-paths); 0 otherwise. Undirected: As triangle: the common partners of i and j if they are tied, else 0. Reads: all past events, or those of a window. Window: yes. Transformations: yes.}
\item{\code{current_common_partner}}{Meant for undirected networks. In a directed network the column follows the undirected update and is no count of one kind of partner; use the _OSP, _ISP, _OTP or _ITP forms. Undirected: The number of actors k tied to both i and j. Ties are ongoing interactions; overlapping interactions of one pair count once each. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_triangle}}{Meant for undirected networks. In a directed network the column follows the undirected update and is no count of one kind of partner; use the _OSP, _ISP, _OTP or _ITP forms. Undirected: If i and j are tied, the number of their common partners (the triangles their tie belongs to); 0 otherwise. Ties are ongoing interactions; overlapping interactions of one pair count once each. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_common_partner_OSP}}{Outgoing shared partners: the number of actors k with i -> k and j -> k. Ties are ongoing interactions; overlapping interactions of one pair count once each. Undirected: The number of common partners of i and j (all four kinds coincide). Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_triangle_OSP}}{If i -> j, the number of actors k with i -> k and j -> k (outgoing shared partners); 0 otherwise. Ties are ongoing interactions; overlapping interactions of one pair count once each. Undirected: As triangle: the common partners of i and j if they are tied, else 0. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_common_partner_ISP}}{Incoming shared partners: the number of actors k with k -> i and k -> j. Ties are ongoing interactions; overlapping interactions of one pair count once each. Undirected: The number of common partners of i and j (all four kinds coincide). Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_triangle_ISP}}{If i -> j, the number of actors k with k -> i and k -> j (incoming shared partners); 0 otherwise. Ties are ongoing interactions; overlapping interactions of one pair count once each. Undirected: As triangle: the common partners of i and j if they are tied, else 0. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_common_partner_OTP}}{Outgoing two-paths: the number of actors k with i -> k and k -> j. Ties are ongoing interactions; overlapping interactions of one pair count once each. Undirected: The number of common partners of i and j (all four kinds coincide). Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_triangle_OTP}}{If i -> j, the number of actors k with i -> k and k -> j (outgoing two-paths); 0 otherwise. Ties are ongoing interactions; overlapping interactions of one pair count once each. Undirected: As triangle: the common partners of i and j if they are tied, else 0. Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_common_partner_ITP}}{Incoming two-paths: the number of actors k with j -> k and k -> i. Ties are ongoing interactions; overlapping interactions of one pair count once each. Undirected: The number of common partners of i and j (all four kinds coincide). Reads: ongoing interactions. Window: no. Transformations: yes.}
\item{\code{current_triangle_ITP}}{If i -> j, the number of actors k with j -> k and k -> i (incoming two-paths); 0 otherwise. Ties are ongoing interactions; overlapping interactions of one pair count once each. Undirected: As triangle: the common partners of i and j if they are tied, else 0. Reads: ongoing interactions. Window: no. Transformations: yes.}
% end items
}
}
\section{Participation shifts}{
With A -> B the last event, each participation shift is 1 on the dyads whose next event
would make the named shift and 0 elsewhere; the values hold until the next event.
\describe{
% items: participation shift
\item{\code{psABBA}}{1 if (i, j) = (B, A): the candidate event answers the last one; else 0. Undirected: 1 on the dyad of the last event; else 0. Reads: the last event. Window: no. Transformations: no.}
\item{\code{psABBY}}{1 if i = B and j is not A: the receiver of the last event sends on to another actor; else 0. Undirected: Depends on the numbering of the actors (a dyad's first actor is read as its sender); not meaningful. Reads: the last event. Window: no. Transformations: no.}
\item{\code{psABAY}}{1 if i = A and j is not B: the sender of the last event sends again, to another actor; else 0. Undirected: Depends on the numbering of the actors (a dyad's first actor is read as its sender); not meaningful. Reads: the last event. Window: no. Transformations: no.}
\item{\code{psABXA}}{1 if j = A and i is not B: a third actor sends to the sender of the last event; else 0. Undirected: Depends on the numbering of the actors (a dyad's first actor is read as its sender); not meaningful. Reads: the last event. Window: no. Transformations: no.}
\item{\code{psABXB}}{1 if j = B and i is not A: a third actor sends to the receiver of the last event; else 0. Undirected: Depends on the numbering of the actors (a dyad's first actor is read as its sender); not meaningful. Reads: the last event. Window: no. Transformations: no.}
\item{\code{psABXY}}{1 if neither i nor j took part in the last event; else 0. Reads: the last event. Window: no. Transformations: no.}
% end items
}
}
\section{Covariates and intercept}{
\code{x} names an entry of \code{covariates} (for \code{dyad()}) or a column of the
\code{actors} data.frame (time-varying with a \code{time} column).
\describe{
% items: covariate, intercept
\item{\code{dyad(x)}}{Entry [i, j] of the matrix covariates$x (with measurement times: the matrix in force at the start of the interval). Undirected: The matrix must be symmetric. Reads: covariates. Window: no. Transformations: yes.}
\item{\code{sender(x)}}{Attribute x of the sender i, from the actors data.frame. Reads: covariates. Window: no. Transformations: yes.}
\item{\code{receiver(x)}}{Attribute x of the receiver j, from the actors data.frame. Reads: covariates. Window: no. Transformations: yes.}
\item{\code{same(x)}}{1 if i and j have the same value of attribute x; else 0. Reads: covariates. Window: no. Transformations: yes.}
\item{\code{absdiff(x)}}{The absolute difference of attribute x between i and j. Reads: covariates. Window: no. Transformations: yes.}
\item{\code{(Intercept)}}{The constant 1: in every formula of the interval likelihood unless removed with - 1 or + 0; the ordinal likelihood has none. Reads: covariates. Window: no. Transformations: no.}
% end items
}
}
\seealso{
\code{\link{rem}}, \code{\link{interval_table}} (the values of a fit's statistics on
every interval).
}
\examples{
stats <- dyadix_statistics()
stats[stats$family == "triangles", c("name", "label", "networks")]
dyadix_statistics("participation shift")[, c("name", "definition")]
}
\keyword{models}
