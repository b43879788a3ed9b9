// Program entry of torqad, the substructure solver.
#include "common/clock.hpp"
#include "torqad/run/start_up.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return torqad::torqad_main(args, std::cout, torqa::system_clock());
}
