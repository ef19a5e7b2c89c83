// Tests run over every form of the hot loops that this processor runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/simd/vector_form.h"

namespace quorv::detail {

inline std::string form_name(const testing::TestParamInfo<vector_form>& info) {
  return vector_form_name(info.param);
}

// A test run once in each form (INSTANTIATE_TEST_SUITE_P with
// supported_vector_forms()): every hot loop runs in GetParam() while it lasts.
class each_vector_form : public testing::TestWithParam<vector_form> {
 private:
  scoped_vector_form held_{GetParam()};
};

// What `compute()` gives with the hot loops held in `form`.
template <class Compute>
auto in_form(vector_form form, Compute compute) {
  const scoped_vector_form held(form);
  return compute();
}

}  // namespace quorv::detail
