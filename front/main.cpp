// Entry point of quorv.
#include "front/run.h"

int main(int argc, char** argv) { return quorv::run(argc, argv); }
