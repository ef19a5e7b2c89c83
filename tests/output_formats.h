// The printf formats of the program's output lines, stated once for the
// tests that print the library's and the module's results as the program
// prints them (tests/library_agreement_test.cpp, python/tests/conftest.py,
// which reads this file: keep one format per line, as
// `inline constexpr char name[] = "...";`).
#pragma once

namespace quorv_test::output_format {

// -a, two lines.
inline constexpr char long_average_first[] = "Average: %10.8g   variance: %10.8g   error: %10.8g\n";
inline constexpr char long_average_second[] = "Korrelation time: %10.8g   corrected error: %10.8g   transient: %10.8g\n";
// -s: mean, corrected error (divisor n), transient.
inline constexpr char short_average[] = "%10.8G  %10.8G  %10.8G\n";
// -c: a heading, then lag and c(lag).
inline constexpr char autocorrelation_heading[] = "# Autocorrelation function: (i,c(i))\n";
inline constexpr char autocorrelation_row[] = "%4d %10lf\n";
// -r: the zero lag, a row per bin (with its trailing blank), the summary.
inline constexpr char uneven_zero_lag[] = "%10lf %10lf\n";
inline constexpr char uneven_row[] = "%10lf %10lf \n";
inline constexpr char uneven_summary[] = "# N: %d, Neff: %lf, corrected error: %lf, transient: %lf\n";
// -i and -w: centre and density of each bin.
inline constexpr char histogram_row[] = "%8.6lf   %8.6lf\n";

}  // namespace quorv_test::output_format
