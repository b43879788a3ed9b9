// The SeMet SAD example as torqad reads it, prepared in a scratch folder for the benchmarks.
#pragma once

#include "support/torqad/solver_run.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace torqad::bench {

// The example's instruction file; extra lines (PLOP, ...) go in front of HKLF.
inline std::string semet_instructions(const std::string& extra_lines) {
  return "TITL semet_fa.ins SAD in P61\n"
         "CELL  0.97920   63.40   63.40   83.80   90.00   90.00  120.00\n"
         "LATT  -1\n"
         "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\nSYMM -X, -Y, 1/2+Z\n"
         "SYMM Y, -X+Y, 5/6+Z\nSYMM X-Y, X, 1/6+Z\n"
         "SFAC SE\nUNIT    96\nSHEL 999 2.5\nFIND 4\nMIND -1.5 -0.1\nNTRY 1\nSEED 1\n" +
         extra_lines + "HKLF 3\nEND\n";
}

// Writes the example's instructions and FA reflections into folder and runs the solver on them
// (instructions, reflections, triplet relations and the first try), so that a benchmark can
// time further work on a solver in its real state.
inline void prepare_semet_example(testing::SolverRun& run, const std::filesystem::path& folder,
                                  const std::string& extra_lines) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  fs::copy_file(fs::path(__FILE__).parent_path() / "../tests/torqad/fixtures/semet_anomalous_fa.hkl",
                folder / "semet_fa.hkl", fs::copy_options::overwrite_existing);
  std::ofstream(folder / "semet_fa.ins") << semet_instructions(extra_lines);
  const torqa::Clock clock = torqa::system_clock();
  testing::run_solver(run, (folder / "semet_fa").string(), 2000000, &clock);
}

}  // namespace torqad::bench
