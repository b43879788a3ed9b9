// torqaa entry - the absorption-correction program on the process's command line.
#include <iostream>
#include <string>
#include <vector>

#include "torqaa/torqaa_run.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = torqaa::torqaa_main(arguments, std::cout);
  std::cout.flush();
  return status;
}
