# R entry points of the data-preparation utilities. Each calls one registered
# routine; argument checking and errors happen in the native library.

combinations_directed <- function(n) .Call(`_dyadix_combinations_directed`, n)

combinations_undirected <- function(n) .Call(`_dyadix_combinations_undirected`, n)

find_from <- function(actor, directed, n) .Call(`_dyadix_find_from`, actor, directed, n)

find_to <- function(actor, directed, n) .Call(`_dyadix_find_to`, actor, directed, n)

topk_indices <- function(values, k) .Call(`_dyadix_topk_indices`, values, k)

do_call_full_cpp <- function(snapshots, closing_time) {
  .Call(`_dyadix_do_call_full_cpp`, snapshots, closing_time)
}

integrate_step_function <- function(boundaries, values, t_from, t_to, piece_from, piece_to) {
  .Call(`_dyadix_integrate_step_function`, boundaries, values, t_from, t_to, piece_from, piece_to)
}

get_time_offset <- function(piece_from, piece_to, t_from, t_to, values, boundaries) {
  .Call(`_dyadix_get_time_offset`, piece_from, piece_to, t_from, t_to, values, boundaries)
}

get_data_time_alt <- function(slice_from, slice_to, t_from, t_to, weight, count, n_slices,
                              slice_ends, include_first) {
  .Call(`_dyadix_get_data_time_alt`, slice_from, slice_to, t_from, t_to, weight, count,
        n_slices, slice_ends, include_first)
}

get_union_bounds <- function(pair_id, start, end) {
  .Call(`_dyadix_get_union_bounds`, pair_id, start, end)
}
