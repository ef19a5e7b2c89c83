// The public accumulator over detail::lag_accumulator, and the Γ-method of
// accumulated replicas.
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/accumulated_gamma.h"
#include "core/data_errors.h"
#include "core/lag_accumulator.h"
#include "quorv/quorv.hpp"

namespace quorv {

// The library's accumulator and the analyses that read it back. The accumulator holds nothing but
// a pointer to its state, and its methods check their arguments where needed and forward to that
// state, through which samples, merges and bytes all pass. The free functions below borrow the
// states of one or more replicas, without copying them, and hand them to one shared analysis, with
// or without a derived function; the blocking error reads the state of a single series directly.
series_accumulator::series_accumulator(std::int64_t max_lag, std::int64_t observables)
    : impl_(std::make_unique<detail::lag_accumulator>(max_lag, observables)) {}
series_accumulator::~series_accumulator() = default;
// Copies the state itself, not the pointer, so that later additions to one accumulator don't show
// in the other. The source must still have a state: one that was moved from has none to
// dereference.
series_accumulator::series_accumulator(const series_accumulator& other)
    : impl_(std::make_unique<detail::lag_accumulator>(*other.impl_)) {
  impl_->reserve_room();
}
// Takes over the state without copying it. The source is left without one, and may then only be
// destroyed or assigned to, as the methods below use impl_ unchecked.
series_accumulator::series_accumulator(series_accumulator&& other) noexcept = default;
series_accumulator& series_accumulator::operator=(const series_accumulator& other) {
  if (this != &other) {
    // The copy is complete before the old state is released, so a copy that throws leaves this
    // accumulator as it was.
    impl_ = std::make_unique<detail::lag_accumulator>(*other.impl_);
    impl_->reserve_room();
  }
  return *this;
}
series_accumulator& series_accumulator::operator=(series_accumulator&& other) noexcept = default;

void series_accumulator::add(double value) {
  // Only one double lies behind &value; with more observables the state would read past it.
  if (impl_->observables() != 1)
    throw std::invalid_argument("add(value) takes one observable; this accumulator has more");
  impl_->add(&value, 1, 1, 1);
}

void series_accumulator::add(std::span<const double> samples) {
  const std::int64_t p = impl_->observables();
  const auto n = static_cast<std::int64_t>(samples.size());
  // Values come sample by sample, the observables of a sample side by side: 6 values of 2
  // observables are 3 samples with stride 2. With 7 values, 7 % 2 = 1 and nothing is added. An
  // empty span passes as 0 samples.
  if (n % p != 0)
    throw std::invalid_argument("the number of values must be a multiple of the observables");
  impl_->add(samples.data(), n / p, p, 1);
}

void series_accumulator::add(const double* data, std::int64_t samples, std::int64_t sample_stride,
                             std::int64_t observable_stride) {
  // A null pointer is accepted with 0 samples only. The strides, counted in doubles, are not
  // checked here.
  if (samples < 0 || (data == nullptr && samples > 0))
    throw std::invalid_argument("a negative count, or no data for the samples");
  impl_->add(data, samples, sample_stride, observable_stride);
}

void series_accumulator::merge(const series_accumulator& later) { impl_->merge(*later.impl_); }

std::vector<unsigned char> series_accumulator::to_bytes() const { return impl_->serialised(); }

series_accumulator series_accumulator::from_bytes(std::span<const unsigned char> bytes) {
  // The sizes 1, 1 are placeholders: the whole state is replaced by the one read from the bytes.
  series_accumulator restored(1, 1);
  *restored.impl_ = detail::lag_accumulator::deserialised(bytes);
  return restored;
}

std::size_t series_accumulator::largest_byte_size(std::int64_t max_lag, std::int64_t observables) {
  const detail::lag_accumulator check(max_lag, observables);  // the sizes' own checks
  return detail::lag_accumulator::largest_serialised_size(max_lag, observables);
}

std::int64_t series_accumulator::count() const { return impl_->count(); }
std::int64_t series_accumulator::max_lag() const { return impl_->max_lag(); }
std::int64_t series_accumulator::observables() const { return impl_->observables(); }

bool series_accumulator::operator==(const series_accumulator& other) const {
  return *impl_ == *other.impl_;
}

namespace {

// The pointers keep the order of the replicas and borrow from them, so they hold only as long as
// the replicas live unchanged in place.
std::vector<const detail::lag_accumulator*> states_of(std::span<const series_accumulator> replicas) {
  std::vector<const detail::lag_accumulator*> states;
  for (const series_accumulator& replica : replicas) states.push_back(&replica.state());
  return states;
}

}  // namespace

gamma_result gamma_method(const series_accumulator& series, gamma_options options) {
  if (series.count() < 2) throw data_error(detail::msg_not_enough_data);
  return gamma_method(std::span(&series, 1), options);
}

gamma_result gamma_method(std::span<const series_accumulator> replicas, gamma_options options) {
  return detail::accumulated_gamma_analysis(states_of(replicas), {}, options);
}

gamma_result derived_gamma_method(const derived_function& f,
                                  std::span<const series_accumulator> replicas,
                                  gamma_options options,
                                  std::optional<std::span<const double>> gradient) {
  return detail::accumulated_gamma_analysis(states_of(replicas), {&f, gradient}, options);
}

blocking_result blocking_error(const series_accumulator& series, std::int64_t observable) {
  if (series.count() < 2) throw data_error(detail::msg_not_enough_data);
  if (observable < 0 || observable >= series.observables())
    throw std::invalid_argument("observable must lie in 0 ... " +
                                std::to_string(series.observables() - 1));
  // Running sums that don't hold give an error that is not a number, with found false, instead of
  // an exception.
  if (!series.state().running_sums_hold(observable))
    return {std::numeric_limits<double>::quiet_NaN(), 0, 0, false};
  const double mean =
      series.state().total(observable).rounded() / static_cast<double>(series.count());
  const detail::blocking_estimate b = series.state().blocking(observable).estimate(mean);
  return {b.error, b.level, b.levels, b.found};
}

}  // namespace quorv
