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
    {'a', [](kernel form) { average('l', form); }, false},
    {'s', [](kernel form) { average('s', form); }, false},
    {'c', [](kernel form) { average('c', form); }, false},
    {'r', iaverage, false},
    {'i', [](kernel) { histogram(); }, false},
    {'w', [](kernel) { whistogram(); }, false},
    {'h', [](kernel) { printhelp(); }, true},
};

}  // namespace

const option* find_option(char letter) {
  for (const option& entry : option_table)
    if (entry.letter == letter) return &entry;
  return nullptr;
}

}  // namespace quorv
