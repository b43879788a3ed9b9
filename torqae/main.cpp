// Program entry of torqae, the phasing and density-modification program.
#include "common/clock.hpp"
#include "torqae/run/torqae_main.hpp"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  // A write beyond the file-size limit fails like a write to a full disk, and the run reports
  // it, instead of the signal ending the process with the listing cut short.
  std::signal(SIGXFSZ, SIG_IGN);
  return torqae::torqae_main(args, std::cout, torqa::system_clock());
}
