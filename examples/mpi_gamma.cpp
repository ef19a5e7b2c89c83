// The Γ-method of one long series spread over MPI ranks: each rank
// accumulates its consecutive segment, the accumulators are reduced to rank
// 0 with a user-defined MPI operation over their byte form, and rank 0
// checks the result against one process's accumulator of the whole series.
//
//   mpirun -np 4 quorv_mpi_gamma [values]
#include <mpi.h>

#include <quorv/quorv.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <vector>

namespace {

constexpr std::int64_t max_lag = 256;

// A fixed-size slot for an accumulator's byte form: its length, then the bytes.
std::size_t slot_size() { return 8 + quorv::series_accumulator::largest_byte_size(max_lag); }

void store(const quorv::series_accumulator& a, unsigned char* slot) {
  const std::vector<unsigned char> bytes = a.to_bytes();
  const std::uint64_t length = bytes.size();
  std::memcpy(slot, &length, 8);
  std::memcpy(slot + 8, bytes.data(), bytes.size());
}

quorv::series_accumulator load(const unsigned char* slot) {
  std::uint64_t length = 0;
  std::memcpy(&length, slot, 8);
  return quorv::series_accumulator::from_bytes(std::span(slot + 8, length));
}

// MPI's non-commutative reduction: inout = in ∘ inout, `in` holding the
// lower ranks' (earlier) segments.
void merge_slots(void* in, void* inout, int* count, MPI_Datatype*) {
  auto* earlier = static_cast<unsigned char*>(in);
  auto* later = static_cast<unsigned char*>(inout);
  for (int k = 0; k < *count; ++k) {
    quorv::series_accumulator merged = load(earlier + k * slot_size());
    merged.merge(load(later + k * slot_size()));
    store(merged, later + k * slot_size());
  }
}

// The whole series, an AR(1) of correlation 0.95 far from zero, the same on
// every rank; each rank keeps its part.
std::vector<double> series(std::int64_t n) {
  std::mt19937_64 rng(2027);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> x(static_cast<std::size_t>(n));
  double state = 0;
  for (double& v : x) v = 1e9 + (state = 0.95 * state + noise(rng));
  return x;
}

std::span<const double> part_of(std::span<const double> x, int rank, int ranks) {
  const auto part = [&](int k) {
    return x.size() * static_cast<std::size_t>(k) / static_cast<std::size_t>(ranks);
  };
  const std::size_t begin = part(rank), end = part(rank + 1);
  return x.subspan(begin, end - begin);
}

bool close(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b); }

// The figures of two results to the bit (the lag sums' part of an
// accumulator is the same whatever the order of merging).
bool same_bits(const quorv::gamma_result& a, const quorv::gamma_result& b) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  bool same = a.window == b.window && a.autocorrelation.size() == b.autocorrelation.size();
  for (std::size_t t = 0; same && t < a.autocorrelation.size(); ++t)
    same = bits(a.autocorrelation[t]) == bits(b.autocorrelation[t]);
  return same && bits(a.value) == bits(b.value) && bits(a.error) == bits(b.error) &&
         bits(a.correlation_time) == bits(b.correlation_time);
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  const std::int64_t n = argc > 1 ? std::atoll(argv[1]) : 400000;
  const std::vector<double> x = series(n);

  quorv::series_accumulator mine(max_lag);
  mine.add(part_of(x, rank, ranks));

  MPI_Datatype slot;
  MPI_Type_contiguous(static_cast<int>(slot_size()), MPI_BYTE, &slot);
  MPI_Type_commit(&slot);
  MPI_Op merge;
  MPI_Op_create(&merge_slots, 0, &merge);  // not commutative: the ranks' order is time's
  std::vector<unsigned char> sent(slot_size()), reduced(slot_size());
  store(mine, sent.data());
  MPI_Reduce(sent.data(), reduced.data(), 1, slot, merge, 0, MPI_COMM_WORLD);

  int status = 0;
  if (rank == 0) {
    const quorv::series_accumulator all = load(reduced.data());
    const quorv::gamma_result r = quorv::gamma_method(all);
    quorv::series_accumulator one_process(max_lag);  // the whole series in one
    one_process.add(x);
    const quorv::gamma_result expected = quorv::gamma_method(one_process);
    quorv::series_accumulator same_segments(max_lag);  // the ranks' segments, merged here
    for (int k = 0; k < ranks; ++k) {
      quorv::series_accumulator segment(max_lag);
      segment.add(part_of(x, k, ranks));
      same_segments.merge(segment);
    }
    const bool agrees = r.count == n && r.window == expected.window &&
                        close(r.error, expected.error) &&
                        close(r.correlation_time, expected.correlation_time) &&
                        close(r.value, expected.value);
    const bool identical = same_bits(r, quorv::gamma_method(same_segments));
    std::printf("ranks: %d  N: %lld  value: %.10g  error: %.6g  tau: %.6g  window: %lld\n", ranks,
                static_cast<long long>(r.count), r.value, r.error, r.correlation_time,
                static_cast<long long>(r.window));
    std::printf("one process: error %.6g, tau %.6g: %s; the same segments merged in one: %s\n",
                expected.error, expected.correlation_time, agrees ? "agrees" : "DISAGREES",
                identical ? "the same bits" : "OTHER BITS");
    status = agrees && identical ? 0 : 1;
  }
  MPI_Op_free(&merge);
  MPI_Type_free(&slot);
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Finalize();
  return status;
}
