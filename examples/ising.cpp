// A Monte Carlo program that embeds libquorv: Metropolis sampling of the
// two-dimensional Ising model on a periodic 32 × 32 lattice. It records the
// energy per spin after every sweep and prints its mean with the error
// corrected for the correlation of successive sweeps.
//
//   quorv_ising [SWEEPS [SEED]]     (defaults: 20000 sweeps, seed 1)
//
// The temperature is given by x = exp(−4β) = 1/4, that is β = ln(2)/2 ≈ 0.347,
// above the critical βc ≈ 0.441, where the correlation length is about 2.5
// sites. A flip that raises the energy by 4 or 8 is accepted with probability
// x or x², both exact doubles, so the run needs no exponential function; with
// the random numbers of mt19937_64, which the C++ standard fixes, a seed
// gives the same series, and the same printed digits, everywhere.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <quorv/quorv.hpp>

namespace {

constexpr int side = 32;
constexpr int spins = side * side;
constexpr int warm_up_sweeps = 1000;
constexpr double x = 0.25;  // exp(−4β)

class lattice {
 public:
  explicit lattice(std::uint64_t seed) : engine_(seed), spin_(spins, 1) {}

  // One Metropolis step at every site in turn.
  void sweep() {
    for (int row = 0; row < side; ++row)
      for (int col = 0; col < side; ++col) try_flip(row, col);
  }

  // −Σ s(i)·s(j) over the nearest-neighbour pairs, divided by the number of spins.
  double energy_per_spin() const {
    int bonds = 0;
    for (int row = 0; row < side; ++row)
      for (int col = 0; col < side; ++col)
        bonds += at(row, col) * (at(row, col + 1) + at(row + 1, col));
    return -static_cast<double>(bonds) / spins;
  }

 private:
  int at(int row, int col) const { return spin_[index(row, col)]; }

  static std::size_t index(int row, int col) {
    return static_cast<std::size_t>((row + side) % side * side + (col + side) % side);
  }

  // Uniform in [0, 1), from the top 53 bits of one draw.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

  void try_flip(int row, int col) {
    const int neighbours = at(row - 1, col) + at(row + 1, col) + at(row, col - 1) + at(row, col + 1);
    const int cost = 2 * at(row, col) * neighbours;  // −8, −4, 0, 4 or 8
    if (cost <= 0 || uniform() < (cost == 4 ? x : x * x)) spin_[index(row, col)] *= -1;
  }

  std::mt19937_64 engine_;
  std::vector<int> spin_;
};

}  // namespace

int main(int argc, char** argv) {
  const long sweeps = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  const auto seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1ULL;
  if (sweeps < 2) {
    std::fprintf(stderr, "usage: quorv_ising [SWEEPS [SEED]], SWEEPS at least 2\n");
    return 2;
  }

  lattice ising(seed);
  for (int s = 0; s < warm_up_sweeps; ++s) ising.sweep();
  std::vector<double> energy;
  energy.reserve(static_cast<std::size_t>(sweeps));
  for (long s = 0; s < sweeps; ++s) {
    ising.sweep();
    energy.push_back(ising.energy_per_spin());
  }

  const quorv::series_summary e = quorv::summarize_series(energy);
  std::printf("Ising model %d x %d, exp(-4 beta) = %g, %ld sweeps after %d, seed %llu\n", side,
              side, x, sweeps, warm_up_sweeps, static_cast<unsigned long long>(seed));
  std::printf("energy per spin: %.6f +- %.6f\n", e.mean, e.corrected_error);
  std::printf("plain error: %.6f, correlation time: %.3f sweeps (summed over %lld lags)\n",
              e.plain_error, e.correlation_time, static_cast<long long>(e.positive_run));
}
