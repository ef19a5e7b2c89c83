// The help text of option -h.
#pragma once

namespace quorv {

void printhelp();

}  // namespace quorv
