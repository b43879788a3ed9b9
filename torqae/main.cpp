// Program entry of torqae, the phasing and density-modification program.
#include "common/clock.hpp"
#include "torqae/run/torqae_main.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return torqae::torqae_main(args, std::cout, torqa::system_clock());
}
