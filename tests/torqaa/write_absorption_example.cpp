// Absorption example writer - writes the bundled torqaa example (absorb.fcf, absorb.raw) into
// a folder: write_absorption_example <folder>. The data are synthetic and reproducible: the
// same options and seed give the same files.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "absorption_data.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_absorption_example <folder>\n";
    return 1;
  }
  const torqaa::testing::AbsorptionData data =
      torqaa::testing::make_absorption_data(torqaa::testing::bundled_example_options());
  const std::filesystem::path folder(argv[1]);
  std::ofstream fcf(folder / "absorb.fcf");
  std::ofstream raw(folder / "absorb.raw");
  fcf << data.fcf_text;
  raw << data.raw_text;
  fcf.close();
  raw.close();
  if (!fcf || !raw) {
    std::cerr << "cannot write the example into " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
