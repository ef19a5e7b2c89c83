// The option table. A new analysis plugs in here with one row; the argument
// walk never changes.
#include "front/options.h"

#include "front/help.h"
#include "histogram/histogram.h"
#include "series/average.h"
#include "series/iaverage.h"

namespace quorv {

namespace {

constexpr option option_table[] = {
    {'a', [] { average('l'); }, false},
    {'s', [] { average('s'); }, false},
    {'c', [] { average('c'); }, false},
    {'r', iaverage, false},
    {'i', histogram, false},
    {'w', whistogram, false},
    {'h', printhelp, true},
};

}  // namespace

const option* find_option(char letter) {
  for (const option& entry : option_table)
    if (entry.letter == letter) return &entry;
  return nullptr;
}

}  // namespace quorv
