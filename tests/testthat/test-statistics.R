# The catalogue of statistics (dyadix_statistics(), ?dyadix_statistics)
# against the term registry, the help page and the formula parser; names
# other software uses lead to the dyadix name.

covariate_names <- c("dyad(x)", "sender(x)", "receiver(x)", "same(x)", "absdiff(x)", "(Intercept)")

# Term names of the registry in a fresh session: only the built-in ones (other
# packages may have registered theirs in this session).
builtin_term_names <- function() {
  code <- sprintf('.libPaths(%s); cat(dyadix:::formula_term_names(), sep = "\\n")', deparse1(.libPaths()))
  sort(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", shQuote(code)), stdout = TRUE))
}

# (name, text) of every item of the \describe lists of a parsed Rd object.
describe_items <- function(rd) {
  items <- list()
  walk <- function(x) {
    if (identical(attr(x, "Rd_tag"), "\\describe")) {
      for (it in x) if (identical(attr(it, "Rd_tag"), "\\item")) items[[length(items) + 1]] <<- it
    } else if (is.list(x)) {
      for (y in x) walk(y)
    }
  }
  walk(rd)
  text <- function(x) gsub("\\s+", " ", trimws(paste(unlist(x), collapse = "")))
  data.frame(name = vapply(items, function(it) text(it[[1]]), ""),
             text = vapply(items, function(it) text(it[[2]]), ""), stringsAsFactors = FALSE)
}

test_that("every built-in term name is in the catalogue, and nothing else is", {
  tab <- dyadix_statistics()
  expect_false(anyDuplicated(tab$name) > 0)
  expect_setequal(setdiff(tab$name, covariate_names), builtin_term_names())
  # A synonym names a statistic of the catalogue that is no synonym itself.
  targets <- tab$same_as[tab$same_as != ""]
  expect_true(all(targets %in% tab$name[tab$same_as == ""]))
  expect_true(all(tab$networks %in% c("both", "directed", "undirected")))
})

test_that("the help page lists exactly the catalogue, item by item", {
  db <- tools::Rd_db("dyadix", lib.loc = dirname(system.file(package = "dyadix")))
  page <- describe_items(db[["statistics.Rd"]])
  tab <- dyadix_statistics()
  written <- tools::parse_Rd(textConnection(c("\\describe{", dyadix:::statistics_rd_items(tab), "}")),
                             fragment = TRUE)
  want <- describe_items(written)
  expect_equal(nrow(want), nrow(tab))
  expect_false(anyDuplicated(page$name) > 0)
  # Out of date? Rewrite the lists with: Rscript tools/statistics-rd.R
  expect_setequal(page$name, tab$name)
  expect_equal(page$text[match(want$name, page$name)], want$text)
})

test_that("windows and transformations are accepted exactly where the catalogue says", {
  tab <- dyadix_statistics()
  tab <- tab[tab$family != "covariate", ]
  ctx <- list(names = dyadix:::formula_term_names(), covariates = list(), actor_table = NULL, arg = "formula")
  accepts <- function(text) {
    f <- stats::as.formula(paste("~", text))
    !inherits(tryCatch(dyadix:::parse_formula(f, ctx), error = function(e) e), "error")
  }
  term <- ifelse(tab$name == "(Intercept)", "intercept", tab$name)
  for (k in seq_len(nrow(tab))) {
    expect_identical(accepts(paste0(term[k], "(window = 3)")), tab$window[k], info = tab$name[k])
    expect_identical(accepts(paste0(term[k], "_wt3")), tab$window[k], info = tab$name[k])
    for (tr in c("log", "bin", "sig", "recip"))
      expect_identical(accepts(paste0(tr, "(", term[k], ")")), tab$transformation[k], info = paste(tr, tab$name[k]))
  }
})

test_that("dyadix_statistics() keeps the families asked for and rejects unknown ones", {
  shifts <- dyadix_statistics("participation shift")
  expect_setequal(shifts$name, c("psABBA", "psABBY", "psABAY", "psABXA", "psABXB", "psABXY"))
  both <- dyadix_statistics(c("triangles", "shared partners"))
  expect_true(all(grepl("triangle|common_partner", both$name)))
  expect_equal(nrow(both), 20)
  expect_error(dyadix_statistics("degrees"), "'family' must name families.*got \"degrees\"")
  expect_error(dyadix_statistics(1), "'family' must name families")
})

test_that("names other software uses lead to the dyadix statistic of the same definition", {
  events <- data.frame(time = 1:3, sender = c(1, 2, 1), receiver = c(2, 3, 3))
  hint <- function(name, label) sprintf("did you mean '%s' (%s)?", name, label)
  cases <- list(
    list(~ otp, "unknown term 'otp'; ", hint("general_common_partner_OTP", "outgoing two-paths")),
    list(~ itp, hint("general_common_partner_ITP", "incoming two-paths")),
    list(~ osp, hint("general_common_partner_OSP", "outgoing shared partners")),
    list(~ isp, hint("general_common_partner_ISP", "incoming shared partners")),
    list(~ inertia + OTP, "unknown term 'OTP'; ", hint("general_common_partner_OTP", "outgoing two-paths")),
    list(~ indegree, "'general_degree_in_receiver' (in-degree of the receiver) or 'general_degree_in_sender'"),
    list(~ outdeg, "'general_degree_out_sender' (out-degree of the sender) or 'general_degree_out_receiver'"),
    list(~ inDegreeSender, hint("general_degree_in_sender", "in-degree of the sender")),
    list(~ totaldegree, "'general_degree_sum'"),
    list(~ recip, "unknown term 'recip'; ", hint("reciprocity", "past events from j to i")),
    list(~ log(recip), hint("reciprocity", "past events from j to i")),
    list(~ reciprocation, "'reciprocity'"),
    list(~ repetition, "'inertia'"),
    list(~ triangle_OSP, hint("general_triangle_OSP", "triangles of the tie by outgoing shared partners")),
    list(~ count_out_sender, "'general_count_out_sender'"),
    list(~ AB_BA, "'psABBA'"),
    list(~ psabxy, "'psABXY'"),
    list(~ otp_wt7, "unknown term 'otp'; ", hint("general_common_partner_OTP", "outgoing two-paths")),
    list(~ otp(window = 7), "unknown term function 'otp'; ", "'general_common_partner_OTP'"),
    list(~ inertai, "unknown term 'inertai'; closest valid names: inertia"))
  for (case in cases) {
    msg <- tryCatch({ rem(case[[1]], events); "no error" }, error = conditionMessage)
    for (part in case[-1]) expect(grepl(part, msg, fixed = TRUE),
                                  sprintf("%s: '%s' not in: %s", deparse1(case[[1]]), part, msg))
  }
  # Every name a synonym leads to is a statistic of the catalogue.
  expect_true(all(unlist(dyadix:::term_synonyms) %in% dyadix_statistics()$name))
})
