// The standard normal quantile function and the natural logarithm it needs,
// both in plain IEEE double arithmetic, so that every processor gives the
// same bits (the C library's log may differ in the last bit between machines).
#pragma once

namespace quorv::detail {

// ln x, by the algorithm of fdlibm's e_log.c (Sun Microsystems, 1993): an
// error below one unit in the last place. log(0) = -inf, log(x < 0) = NaN,
// log(inf) = inf, log(NaN) = NaN.
double portable_log(double x);

// Φ⁻¹(p), the value that a standard normal variable falls below with
// probability p, by Wichura's algorithm AS 241 (PPND16, Applied Statistics
// 37 (1988) 477-484), accurate to about 1 part in 10^16. Φ⁻¹(0) = -inf,
// Φ⁻¹(1) = inf; a p outside [0, 1] or not a number gives NaN.
double normal_quantile(double p);

}  // namespace quorv::detail
