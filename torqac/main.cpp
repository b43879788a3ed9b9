// torqac - prepares SAD, MAD, SIR, SIRAS, RIP and RIPAS data for the substructure search and phasing.
#include <iostream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "torqac/torqac_run.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return torqac::torqac_main(arguments, std::cin, std::cout, torqa::system_clock());
}
