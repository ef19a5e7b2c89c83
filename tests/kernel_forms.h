// Test parameters over every form of the hot loops that this processor runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "series/kernel.h"

namespace quorv {

inline std::string form_name(const testing::TestParamInfo<kernel>& info) {
  return kernel_name(info.param);
}

}  // namespace quorv
