# The R package posterior's figures for every case file in a folder (one R
# process for the whole table): a line "case figure value" per figure, %.17g.
suppressPackageStartupMessages(library(posterior))
folder <- commandArgs(TRUE)[1]
figure <- function(name, case, value) cat(case, name, sprintf("%.17g", value), "\n")
for (path in sort(list.files(folder, pattern = "\\.txt$", full.names = TRUE))) {
  case <- sub("\\.txt$", "", basename(path))
  shape <- scan(path, nmax = 2, quiet = TRUE)
  values <- scan(path, skip = 1, quiet = TRUE)
  x <- matrix(values, nrow = shape[2], ncol = shape[1])
  draws <- as_draws_array(array(x, dim = c(shape[2], shape[1], 1), dimnames = list(NULL, NULL, "x")))
  s <- suppressWarnings(summarise_draws(draws, default_summary_measures(),
                                        default_convergence_measures(), default_mcse_measures()))
  for (name in setdiff(names(s), "variable")) figure(name, case, s[[name]][1])
  extra <- suppressWarnings(list(
    ess_mean = ess_mean(x), ess_median = ess_median(x), ess_sd = ess_sd(x),
    ess_basic = ess_basic(x), ess_q30 = ess_quantile(x, 0.3), ess_q100 = ess_quantile(x, 1),
    ess_q0 = ess_quantile(x, 0), mcse_q30 = mcse_quantile(x, 0.3), rhat_basic = rhat_basic(x)))
  for (name in names(extra)) figure(name, case, unname(extra[[name]]))
}
