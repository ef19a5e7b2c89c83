// Test parameters over every form of the hot loops that this processor runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/simd/vector_form.h"

namespace quorv::detail {

inline std::string form_name(const testing::TestParamInfo<vector_form>& info) {
  return vector_form_name(info.param);
}

}  // namespace quorv::detail
