// Entry point of quorv: the command line on standard input.
#include "app/run.h"

int main(int argc, char** argv) {
  quorv::detail::input_reader standard_input(0);
  return quorv::detail::run(argc, argv, standard_input);
}
