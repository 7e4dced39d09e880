# Rewrites the lists of statistics in man/statistics.Rd from the catalogue in
# R/statistics.R: every block between "% items: <families>" and "% end items"
# gets the items of those families. Run from the repository root after
# `make install`:  Rscript tools/statistics-rd.R
.libPaths(c(".lib", .libPaths()))
items <- get("statistics_rd_items", asNamespace("dyadix"))
tab <- get("statistics_table", asNamespace("dyadix"))()
path <- "man/statistics.Rd"
lines <- readLines(path)
out <- character(0)
skipping <- FALSE
for (line in lines) {
  if (startsWith(line, "% items: ")) {
    families <- trimws(strsplit(sub("^% items: ", "", line), ",")[[1]])
    out <- c(out, line, items(tab[tab$family %in% families, , drop = FALSE]))
    skipping <- TRUE
  } else if (line == "% end items") {
    out <- c(out, line)
    skipping <- FALSE
  } else if (!skipping) {
    out <- c(out, line)
  }
}
writeLines(out, path)
