// Example series with known correlation, for the worked examples and plots.
//
//   quorv_examples ar1 RHO N SEED
//       x(k) = RHO*x(k-1) + noise, one column; its correlation time in the
//       1 + 2*sum convention is (1 + RHO)/(1 - RHO).
//   quorv_examples ou TAU N SEED GAPMIN GAPMAX
//       (t, x) pairs of an Ornstein-Uhlenbeck process with correlation
//       exp(-lag/TAU), sampled after gaps drawn uniformly from GAPMIN..GAPMAX.
//   quorv_examples errors N SEED
//       (y, delta_y) pairs: delta_y uniform in 0.2..2, y normal with that
//       standard deviation around 0.
//
// Every series starts in its stationary state, so none has a transient. The
// random numbers come from mt19937_64, whose sequence the C++ standard fixes,
// and a hand-written Box-Muller transform, so a seed gives the same series
// with every standard library.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string_view>

namespace {

class normal_source {
 public:
  explicit normal_source(unsigned long long seed) : engine_(seed) {}

  // Uniform in [0, 1), from the top 53 bits of one draw.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

  double uniform(double low, double high) { return low + (high - low) * uniform(); }

  // Standard normal; Box-Muller, using both values of each pair.
  double normal() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));  // log of (0, 1]
    const double angle = 2.0 * std::numbers::pi * uniform();
    spare_ = radius * std::sin(angle);
    has_spare_ = true;
    return radius * std::cos(angle);
  }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0;
  bool has_spare_ = false;
};

void ar1(double rho, long n, normal_source& rng) {
  double x = rng.normal() / std::sqrt(1.0 - rho * rho);
  for (long k = 0; k < n; ++k) {
    std::printf("%.6f\n", x);
    x = rho * x + rng.normal();
  }
}

// The exact transition of the process over a gap, whatever its length.
void ornstein_uhlenbeck(double tau, long n, double gap_min, double gap_max,
                        normal_source& rng) {
  double t = 0;
  double x = rng.normal();
  for (long k = 0; k < n; ++k) {
    std::printf("%.6f %.6f\n", t, x);
    const double gap = rng.uniform(gap_min, gap_max);
    const double decay = std::exp(-gap / tau);
    x = x * decay + std::sqrt(1.0 - decay * decay) * rng.normal();
    t += gap;
  }
}

void measurements(long n, normal_source& rng) {
  for (long k = 0; k < n; ++k) {
    const double error = rng.uniform(0.2, 2.0);
    std::printf("%.6f %.6f\n", error * rng.normal(), error);
  }
}

[[noreturn]] void usage() {
  std::fputs(
      "usage: quorv_examples ar1 RHO N SEED\n"
      "       quorv_examples ou TAU N SEED GAPMIN GAPMAX\n"
      "       quorv_examples errors N SEED\n",
      stderr);
  std::exit(2);
}

double number_argument(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value)) usage();
  return value;
}

long count_argument(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0) usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  const std::string_view kind = argv[1];
  if (kind == "ar1" && argc == 5) {
    const double rho = number_argument(argv[2]);
    if (!(rho > -1 && rho < 1)) usage();
    normal_source rng(count_argument(argv[4]));
    ar1(rho, count_argument(argv[3]), rng);
  } else if (kind == "ou" && argc == 7) {
    const double tau = number_argument(argv[2]);
    const double gap_min = number_argument(argv[5]);
    const double gap_max = number_argument(argv[6]);
    if (!(tau > 0 && gap_min > 0 && gap_max >= gap_min)) usage();
    normal_source rng(count_argument(argv[4]));
    ornstein_uhlenbeck(tau, count_argument(argv[3]), gap_min, gap_max, rng);
  } else if (kind == "errors" && argc == 4) {
    normal_source rng(count_argument(argv[3]));
    measurements(count_argument(argv[2]), rng);
  } else {
    usage();
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
