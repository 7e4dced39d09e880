# The catalogue of formula terms: every built-in statistic with its
# definition, what it reads, and whether windows and transformations apply.
# It is the one source of the help page ?dyadix_statistics (whose list is
# written by statistics_rd_items() and checked against this table by the
# tests) and of the suggestions for names other software uses.

# One row of the catalogue. `undirected` is the reading in an undirected
# network ("" when it is the same as the directed one); `networks` says where
# the value means what the definition says.
stat_row <- function(name, family, label, definition, history, undirected = "", networks = "both",
                     window = history == "past events", transformation = TRUE, same_as = "") {
  data.frame(name = name, family = family, label = label, definition = definition,
             undirected = undirected, networks = networks, history = history, window = window,
             transformation = transformation, same_as = same_as, stringsAsFactors = FALSE)
}

sentence_case <- function(x) paste0(toupper(substring(x, 1, 1)), substring(x, 2))

# Degree and count terms of one actor, and of both actors (sum, absolute
# difference), over past events (general_) or ongoing interactions (current_).
degree_count_rows <- function(current) {
  prefix <- if (current) "current_" else "general_"
  history <- if (current) "ongoing interactions" else "past events"
  among <- if (current) " among ongoing interactions" else ""
  rows <- list()
  add <- function(...) rows[[length(rows) + 1]] <<- stat_row(..., history = history)
  for (quantity in c("degree", "count")) {
    for (direction in c("out", "in")) for (side in c("sender", "receiver")) {
      who <- if (side == "sender") "i" else "j"
      what <- if (quantity == "degree") {
        if (direction == "out") paste0("the number of distinct actors ", who, " has sent to")
        else paste0("the number of distinct actors that have sent to ", who)
      } else {
        if (direction == "out") paste0("the number of events ", who, " has sent")
        else paste0("the number of events ", who, " has received")
      }
      what <- paste0(what, if (current) " in interactions that are ongoing" else "")
      und <- if (quantity == "degree") paste0("the number of distinct partners of ", who)
             else paste0("the number of events ", who, " took part in")
      label <- paste0(direction, "-", quantity, " of the ", side)
      name <- paste0(prefix, quantity, "_", direction, "_", side)
      add(name, quantity, label, paste0(sentence_case(label), among, ": ", what, "."),
          undirected = paste0(sentence_case(und), if (current) ", ongoing" else "", "."))
      if (!current && quantity == "degree")
        add(paste0(quantity, "_", direction, "_", side), quantity, label, paste0("Same as ", name, "."),
            undirected = "", same_as = name)
    }
    unit <- if (quantity == "degree") "distinct partners" else "events"
    name <- paste0(prefix, quantity, "_sum")
    add(name, quantity, paste0("sum of both actors' ", quantity, "s"),
        paste0("Sum of both actors' total ", quantity, "s", among, ": out-", quantity, " plus in-", quantity,
               " of i, plus out-", quantity, " plus in-", quantity, " of j."),
        undirected = paste0("The number of ", unit, " of i plus that of j", if (current) ", ongoing" else "", "."))
    if (!current && quantity == "degree")
      add("degree_sum", quantity, "sum of both actors' degrees", paste0("Same as ", name, "."), same_as = name)
    name <- paste0(prefix, quantity, "_absdiff")
    add(name, quantity, paste0("absolute difference of the actors' ", quantity, "s"),
        paste0("Meant for undirected networks. In a directed network the column follows the undirected ",
               "update (each event moves the values of both of its actors) while it compares out-",
               quantity, "s, so it is not the difference of any one ", quantity, " of i and j."),
        undirected = paste0("The absolute difference between the number of ", unit, " of i and that of j",
                            if (current) ", ongoing" else "", "."),
        networks = "undirected")
    if (!current && quantity == "degree")
      add("degree_absdiff", quantity, "absolute difference of the actors' degrees", paste0("Same as ", name, "."),
          networks = "undirected", same_as = name)
  }
  do.call(rbind, rows)
}

# Shared partners and triangles. A tie a -> b is at least one event from a to
# b in the history read (current_: an ongoing interaction).
closure_rows <- function(current) {
  prefix <- if (current) "current_" else "general_"
  history <- if (current) "ongoing interactions" else "past events"
  ties <- if (current)
    " Ties are ongoing interactions; overlapping interactions of one pair count once each." else ""
  kinds <- list(
    OSP = c("outgoing shared partners", "actors k with i -> k and j -> k"),
    ISP = c("incoming shared partners", "actors k with k -> i and k -> j"),
    OTP = c("outgoing two-paths", "actors k with i -> k and k -> j"),
    ITP = c("incoming two-paths", "actors k with j -> k and k -> i"))
  plain_directed <- paste0("Meant for undirected networks. In a directed network the column follows the ",
                           "undirected update and is no count of one kind of partner; use the _OSP, _ISP, ",
                           "_OTP or _ITP forms.")
  rows <- list(
    stat_row(paste0(prefix, "common_partner"), "shared partners", "common partners", plain_directed,
             history, undirected = paste0("The number of actors k tied to both i and j.", ties),
             networks = "undirected"),
    stat_row(paste0(prefix, "triangle"), "triangles", "triangles of the tie", plain_directed, history,
             undirected = paste0("If i and j are tied, the number of their common partners (the triangles ",
                                 "their tie belongs to); 0 otherwise.", ties),
             networks = "undirected"))
  for (k in names(kinds)) {
    rows[[length(rows) + 1]] <- stat_row(
      paste0(prefix, "common_partner_", k), "shared partners", kinds[[k]][1],
      paste0(sentence_case(kinds[[k]][1]), ": the number of ", kinds[[k]][2], ".", ties),
      history, undirected = "The number of common partners of i and j (all four kinds coincide).")
    rows[[length(rows) + 1]] <- stat_row(
      paste0(prefix, "triangle_", k), "triangles", paste0("triangles of the tie by ", kinds[[k]][1]),
      paste0("If i -> j, the number of ", kinds[[k]][2], " (", kinds[[k]][1], "); 0 otherwise.", ties),
      history, undirected = "As triangle: the common partners of i and j if they are tied, else 0.")
  }
  do.call(rbind, rows)
}

shift_rows <- function() {
  numbering <- paste0("Depends on the numbering of the actors (a dyad's first actor is read as its ",
                      "sender); not meaningful.")
  shifts <- list(
    psABBA = c("a reply to the last event (AB-BA)",
               "1 if (i, j) = (B, A): the candidate event answers the last one; else 0.",
               "1 on the dyad of the last event; else 0."),
    psABBY = c("the receiver passes on to another actor (AB-BY)",
               "1 if i = B and j is not A: the receiver of the last event sends on to another actor; else 0.",
               numbering),
    psABAY = c("the sender turns to another actor (AB-AY)",
               "1 if i = A and j is not B: the sender of the last event sends again, to another actor; else 0.",
               numbering),
    psABXA = c("a third actor to the sender (AB-XA)",
               "1 if j = A and i is not B: a third actor sends to the sender of the last event; else 0.",
               numbering),
    psABXB = c("a third actor to the receiver (AB-XB)",
               "1 if j = B and i is not A: a third actor sends to the receiver of the last event; else 0.",
               numbering),
    psABXY = c("an event between two others (AB-XY)",
               "1 if neither i nor j took part in the last event; else 0.", ""))
  do.call(rbind, lapply(names(shifts), function(n)
    stat_row(n, "participation shift", shifts[[n]][1], shifts[[n]][2], "last event",
             undirected = shifts[[n]][3], networks = if (shifts[[n]][3] == numbering) "directed" else "both",
             transformation = FALSE)))
}

dyad_rows <- function() {
  at_end <- paste0(" In dem() an interaction counts from its end (with a window: from its start until it ",
                   "leaves the window).")
  rbind(
    stat_row("inertia", "repetition", "past events from i to j",
             paste0("The number of past events from i to j.", at_end), "past events",
             undirected = "The number of past events between i and j."),
    stat_row("number_interaction", "repetition", "past events from i to j", "Same as inertia.", "past events",
             same_as = "inertia"),
    stat_row("reciprocity", "repetition", "past events from j to i",
             paste0("The number of past events from j to i.", at_end), "past events",
             undirected = "The number of past events between i and j (as inertia)."),
    stat_row("current_interaction", "duration", "duration of the ongoing interaction",
             paste0("For a dyad in an ongoing interaction: the time since its last start or end, as of ",
                    "the start of the interval (the interval table is cut at every event time); 0 when the ",
                    "dyad is not interacting. For the end model of dem()."), "ongoing interactions"))
}

covariate_rows <- function() {
  rbind(
    stat_row("dyad(x)", "covariate", "dyadic covariate",
             paste0("Entry [i, j] of the matrix covariates$x (with measurement times: the matrix in force at ",
                    "the start of the interval)."), "covariates",
             undirected = "The matrix must be symmetric."),
    stat_row("sender(x)", "covariate", "attribute of the sender",
             "Attribute x of the sender i, from the actors data.frame.", "covariates"),
    stat_row("receiver(x)", "covariate", "attribute of the receiver",
             "Attribute x of the receiver j, from the actors data.frame.", "covariates"),
    stat_row("same(x)", "covariate", "same attribute", "1 if i and j have the same value of attribute x; else 0.",
             "covariates"),
    stat_row("absdiff(x)", "covariate", "attribute difference",
             "The absolute difference of attribute x between i and j.", "covariates"),
    stat_row("(Intercept)", "intercept", "intercept",
             paste0("The constant 1: in every formula of the interval likelihood unless removed with - 1 or ",
                    "+ 0; the ordinal likelihood has none."), "covariates", transformation = FALSE))
}

# The catalogue, built once per session.
statistics_table <- local({
  table <- NULL
  function() {
    if (is.null(table)) {
      table <<- rbind(dyad_rows(), degree_count_rows(FALSE), degree_count_rows(TRUE), closure_rows(FALSE),
                      closure_rows(TRUE), shift_rows(), covariate_rows())
      rownames(table) <<- NULL
    }
    table
  }
})

dyadix_statistics <- function(family = NULL) {
  tab <- statistics_table()
  if (!is.null(family)) {
    if (!is.character(family) || anyNA(family) || !all(family %in% tab$family))
      input_error("'family' must name families of statistics (",
                  paste0("\"", unique(tab$family), "\"", collapse = ", "), "); got ",
                  paste(deparse(family), collapse = " "))
    tab <- tab[tab$family %in% family, , drop = FALSE]
    rownames(tab) <- NULL
  }
  tab
}

# The \describe items of the help page, one per statistic: written into
# man/statistics.Rd, and compared with it by the tests.
statistics_rd_items <- function(tab = statistics_table()) {
  esc <- function(x) gsub("([%{}\\\\])", "\\\\\\1", x)
  reads <- c("past events" = "all past events, or those of a window",
             "ongoing interactions" = "ongoing interactions",
             "last event" = "the last event", "covariates" = "covariates")
  text <- ifelse(tab$same_as != "", esc(tab$definition), paste0(
    esc(tab$definition),
    ifelse(tab$undirected != "", paste0(" Undirected: ", esc(tab$undirected)), ""),
    " Reads: ", reads[tab$history], ". Window: ", ifelse(tab$window, "yes", "no"),
    ". Transformations: ", ifelse(tab$transformation, "yes", "no"), "."))
  paste0("\\item{\\code{", esc(tab$name), "}}{", text, "}")
}

# Names other software uses for statistics, normalised (lower case, no
# separators), and the dyadix names they correspond to by definition.
term_synonyms <- list(
  otp = "general_common_partner_OTP", outgoingtwopath = "general_common_partner_OTP",
  outgoingtwopaths = "general_common_partner_OTP", twopath = "general_common_partner_OTP",
  twopaths = "general_common_partner_OTP", transitivity = "general_common_partner_OTP",
  itp = "general_common_partner_ITP", incomingtwopath = "general_common_partner_ITP",
  incomingtwopaths = "general_common_partner_ITP", cyclicity = "general_common_partner_ITP",
  osp = "general_common_partner_OSP", outgoingsharedpartner = "general_common_partner_OSP",
  outgoingsharedpartners = "general_common_partner_OSP",
  isp = "general_common_partner_ISP", incomingsharedpartner = "general_common_partner_ISP",
  incomingsharedpartners = "general_common_partner_ISP",
  sp = "general_common_partner", sharedpartner = "general_common_partner",
  sharedpartners = "general_common_partner", commonpartners = "general_common_partner",
  triangles = "general_triangle", triad = "general_triangle", triads = "general_triangle",
  indegree = c("general_degree_in_receiver", "general_degree_in_sender"),
  indeg = c("general_degree_in_receiver", "general_degree_in_sender"),
  indegreereceiver = "general_degree_in_receiver", indegreesender = "general_degree_in_sender",
  outdegree = c("general_degree_out_sender", "general_degree_out_receiver"),
  outdeg = c("general_degree_out_sender", "general_degree_out_receiver"),
  outdegreesender = "general_degree_out_sender", outdegreereceiver = "general_degree_out_receiver",
  popularity = "general_degree_in_receiver", activity = "general_degree_out_sender",
  totaldegree = "general_degree_sum", degree = "general_degree_sum", totdeg = "general_degree_sum",
  degreediff = "general_degree_absdiff", degreedifference = "general_degree_absdiff",
  indegreecount = "general_count_in_receiver", outdegreecount = "general_count_out_sender",
  recip = "reciprocity", reciprocal = "reciprocity", reciprocation = "reciprocity",
  reciprocate = "reciprocity", reciprocityevents = "reciprocity",
  inertial = "inertia", repetition = "inertia", repeated = "inertia", numberinteractions = "inertia",
  duration = "current_interaction", elapsed = "current_interaction",
  interactionduration = "current_interaction")

# The dyadix names a foreign or incomplete term name stands for, if any: a
# known synonym, a participation shift written another way (AB-BA, abba), or a
# general term written without its prefix (triangle_OSP).
synonym_targets <- function(x, names) {
  key <- gsub("[^a-z]", "", tolower(x))
  hit <- term_synonyms[[key]]
  if (is.null(hit)) {
    shift <- participation_shifts[tolower(substring(participation_shifts, 3)) == sub("^ps", "", key)]
    hit <- if (length(shift)) shift else paste0("general_", x)
  }
  hit[hit %in% names]
}

synonym_hint <- function(x, names) {
  hit <- synonym_targets(x, names)
  if (!length(hit)) return(NULL)
  tab <- statistics_table()
  label <- tab$label[match(hit, tab$name)]
  paste0("did you mean ", paste0("'", hit, "' (", label, ")", collapse = " or "), "? See ?dyadix_statistics")
}
