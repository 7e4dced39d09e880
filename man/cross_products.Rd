\name{cross_products}
\alias{get_A_B_C_exact}
\alias{get_A_B_C_D_E_F_exact}
\title{Exact cross-products of actor, time-slice and covariate designs}
\description{
The weighted cross-product (sum over events of \code{t * z \%o\% z}) of design rows \code{z} made of actor
indicators (a one for the sender and one for the receiver), time-slice indicators and
covariates, accumulated block by block from the events without building the design. Actor
effects take \code{2 * n_nodes} columns in a directed network (sender effects, then receiver
effects) and \code{n_nodes} otherwise.
}
\usage{
get_A_B_C_exact(data, n_nodes, directed)
get_A_B_C_D_E_F_exact(from_v, to_v, weights, covariates, time_slices, n_slices, n_nodes,
                      directed, all_slices)
}
\arguments{
\item{data}{matrix of sender, receiver, weight and then the covariates (at least one).}
\item{n_nodes}{number of actors.}
\item{directed}{whether the network is directed.}
\item{from_v, to_v}{senders and receivers, 1..n_nodes.}
\item{weights}{event weights; used only when there is one per event, else all 1.}
\item{covariates}{matrix with one row per event (may have no columns).}
\item{time_slices}{slice number of every event.}
\item{n_slices}{number of time slices.}
\item{all_slices}{\code{TRUE} gives every slice an effect; \code{FALSE} makes slice 1 the
reference.}
}
\value{
\code{get_A_B_C_exact}: list of \code{A} (actors by actors), \code{B} (actors by covariates),
\code{C} (covariates by covariates).
\code{get_A_B_C_D_E_F_exact}: list of \code{A_mat} (covariates), \code{B_mat} (actors),
\code{C_mat} (one-column matrix, the diagonal of the slice block), \code{D_mat} (actors by
covariates), \code{E_mat} (covariates by slices), \code{F_mat} (actors by slices).
}
\examples{
get_A_B_C_exact(cbind(c(1, 2), c(2, 3), 1, c(0.5, 2)), 3, TRUE)$B
}
