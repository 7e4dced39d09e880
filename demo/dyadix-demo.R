# The main job of dyadix in one script:
#   1. fit the police radio calls (ordinal likelihood, an actor covariate and
#      participation shifts) and print the summary;
#   2. simulate a network of 50 actors from known effects, fit it, and compare
#      true and estimated effects with their 95% intervals;
#   3. split a stream into training and test parts and report recall at k and
#      the out-of-sample log-likelihood against the intercept-only reference;
#   4. write the plots (PNG) and a short text report into demo/out/.
# Run it with `make demo`, or `Rscript demo/dyadix-demo.R [output directory]`
# once dyadix is installed (make install puts it into .lib/).

run_demo <- function(out_dir = file.path("demo", "out"), small = FALSE, seed = 20240607) {
  suppressPackageStartupMessages(library(dyadix))
  dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
  report <- file.path(out_dir, "report.txt")
  cat("dyadix demo,", format(Sys.time(), "%Y-%m-%d %H:%M"), "\n", file = report)
  say <- function(...) {
    txt <- c(...)
    cat(txt, sep = "\n")
    cat(txt, sep = "\n", file = report, append = TRUE)
  }
  show <- function(x) say(utils::capture.output(print(x)))
  png_file <- function(name, expr) {
    path <- file.path(out_dir, name)
    grDevices::png(path, width = 800, height = 600, res = 110)
    on.exit(grDevices::dev.off())
    force(expr)
    path
  }
  plots <- character(0)

  # 1. Real data: radio calls among 37 police units on 11 September 2001. Only
  #    the order of the calls is known, hence the ordinal likelihood.
  say("", "== 1. Police radio calls: ordinal relational event model ==")
  wtc <- wtc_calls
  fit_wtc <- rem(~ inertia + reciprocity + psABBA + psABBY + sender(is_icr), wtc, actors = wtc_actors,
                 likelihood = "ordinal")
  show(summary(fit_wtc))
  plots <- c(plots, png_file("coefficients_wtc.png", plot(fit_wtc, main = "Police radio calls: effects")))
  plots <- c(plots, png_file("activity_wtc.png", plot_activity(wtc, main = "Police radio calls over time")))

  # Diagnostics: does an effect change over the day, and does a network
  # simulated from the fit look like the observed one?
  say("", "Effects over time (test on the Schoenfeld residuals):")
  zph_wtc <- zph(fit_wtc)
  show(zph_wtc)
  plots <- c(plots, png_file("zph_wtc.png", plot(zph_wtc)))
  gof_wtc <- gof(fit_wtc, nsim = if (small) 10 else 50, seed = seed)
  say("", "Goodness of fit (observed against simulated streams):")
  show(gof_wtc)
  plots <- c(plots, png_file("gof_wtc.png", plot(gof_wtc)))

  # 2. Known effects: simulate 50 actors, 10 of them leaders who send more.
  say("", "== 2. Simulated network of 50 actors: true against estimated effects ==")
  actors <- data.frame(actor = sprintf("a%02d", 1:50), leader = rep(c(1, 0), c(10, 40)))
  # Rates grow less than linearly in the counts (0.6 + 0.3 < 1): no explosive bursts.
  truth <- c("(Intercept)" = -5, "log(inertia)" = 0.6, "log(reciprocity)" = 0.3, "sender(leader)" = 1)
  model <- ~ log(inertia) + log(reciprocity) + sender(leader)
  n_events <- if (small) 800 else 4000
  sim <- simulate_rem(model, actors = actors, coef = truth, n_events = n_events, seed = seed)
  say(paste("Simulated", nrow(sim), "events up to time", format(max(sim$time), digits = 4)))
  fit_sim <- rem(model, sim, actors = actors, end_time = max(sim$time))
  ci <- confint(fit_sim)
  cmp <- data.frame(true = truth, estimate = coef(fit_sim)[names(truth)], lower_95 = ci[names(truth), 1],
                    upper_95 = ci[names(truth), 2])
  cmp$covered <- cmp$lower_95 <= cmp$true & cmp$true <= cmp$upper_95
  show(format(cmp, digits = 3))
  plots <- c(plots, png_file("coefficients_simulated.png",
                             plot(fit_sim, intercept = TRUE, truth = truth,
                                  main = "Simulated network: estimates and true values")))

  # 3. Held-out evaluation: fit on the first 80% of a stream, score the rest.
  say("", "== 3. Held-out prediction: recall at k and out-of-sample log-likelihood ==")
  cut <- floor(0.8 * nrow(sim))
  fit_train <- rem(model, sim[1:cut, ], actors = actors, end_time = sim$time[cut])
  ev_sim <- evaluate(fit_train, sim[-(1:cut), ], k = c(1, 5, 10, 20, 50))
  say("Simulated stream (model of step 2 fitted on the first 80% of the events):")
  show(ev_sim)
  plots <- c(plots, png_file("evaluation_simulated.png", plot(ev_sim, main = "Simulated stream: recall at k")))
  cut_wtc <- floor(0.8 * nrow(wtc))
  fit_wtc_train <- update(fit_wtc, events = wtc[1:cut_wtc, ])
  ev_wtc <- evaluate(fit_wtc_train, wtc[-(1:cut_wtc), ], k = c(1, 5, 10, 20, 50))
  say("", "Police radio calls (model of step 1 fitted on the first 80% of the calls):")
  show(ev_wtc)
  plots <- c(plots, png_file("evaluation_wtc.png", plot(ev_wtc, main = "Police radio calls: recall at k")))

  # 4. What was written.
  say("", "== 4. Output ==", paste("Plots:", paste(basename(plots), collapse = ", ")),
      paste("Report:", report))
  invisible(list(plots = plots, report = report, comparison = cmp,
                 evaluation = list(simulated = ev_sim, wtc = ev_wtc)))
}

if (sys.nframe() == 0L) {
  args <- commandArgs(trailingOnly = TRUE)
  t0 <- proc.time()[["elapsed"]]
  run_demo(if (length(args)) args[1] else file.path("demo", "out"))
  cat(sprintf("\nDemo finished in %.1f s\n", proc.time()[["elapsed"]] - t0))
}
