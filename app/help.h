// The help text of option -h.
#pragma once

namespace quorv::detail {

void printhelp();

}  // namespace quorv::detail
