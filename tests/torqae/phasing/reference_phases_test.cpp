// Reference phases for the phase-error reports: the forward walk over the sorted list, the second pass for extrapolated reflections, a file without phases.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "torqae/phasing/reference_phases.hpp"

namespace {

const char* kHeader =
    "data_test\n"
    "loop_\n"
    " _refln_index_h\n _refln_index_k\n _refln_index_l\n"
    " _refln_F_squared_meas\n _refln_F_squared_sigma\n _refln_F_calc\n _refln_phase_calc\n";

TEST(ReferencePhases, ForwardWalkAndSecondPassForExtrapolatedReflections) {
  // Measured: 1 0 0, 2 0 0, 0 1 1; extrapolated: 3 0 0, 1 1 1 (sorted among themselves).
  std::vector<int> h{1, 2, 0, 3, 1}, k{0, 0, 1, 0, 1}, l{0, 0, 1, 0, 1};
  std::vector<float> ref(5, 0.0f);
  std::istringstream cif(std::string(kHeader) +
                         "   1   0   0  10.0  1.0  3.1  10.0\n"
                         "   3   0   0  10.0  1.0  3.1  30.0\n"  // passed by the first walk
                         "   5   5   0  10.0  1.0  3.1  11.0\n"  // not in the list
                         "   0   1   1  10.0  1.0  3.1  40.0\n"
                         "   1   1   1  10.0  1.0  3.1  50.0\n"
                         "   x   y   z\n");
  torqae::ReferenceMatch m = torqae::read_reference_phases(cif, 3, 5, h, k, l, ref);
  EXPECT_TRUE(m.has_phase_column);
  // 2 0 0 is missing from the file; after 0 1 1 (the last measured one) the file is read
  // again from its start for 3 0 0 and 1 1 1.
  EXPECT_EQ(ref, (std::vector<float>{10.0f, -999.0f, 40.0f, 30.0f, 50.0f}));
  EXPECT_EQ(m.matched, 4);
  EXPECT_EQ(m.lines_read, 4 + 5);
}

TEST(ReferencePhases, WithoutExtrapolationTheLastMatchEndsTheWalk) {
  std::vector<int> h{1, 2}, k{0, 0}, l{0, 0};
  std::vector<float> ref(2);
  std::istringstream cif(std::string(kHeader) + "1 0 0 1 1 1 5\n2 0 0 1 1 1 6\n1 0 0 1 1 1 7\n");
  torqae::ReferenceMatch m = torqae::read_reference_phases(cif, 2, 2, h, k, l, ref);
  EXPECT_EQ(ref, (std::vector<float>{5.0f, 6.0f}));
  EXPECT_EQ(m.lines_read, 2);
  EXPECT_EQ(m.matched, 2);
}

// Phases below 0 (as writers of -180 to 180 give them) are the same angles in 0 to below 360,
// each the very float its angle written from 0 to 360 gives; the program's no-phase marks
// written in the file are angles too, so every reflection has its reference phase.
TEST(ReferencePhases, PhasesBelowZeroAreTheSameAngles) {
  std::vector<int> h{1, 2, 3, 4, 5, 6}, k(6, 0), l(6, 0);
  std::vector<float> ref(6);
  std::istringstream cif(std::string(kHeader) +
                         "1 0 0 1 1 1 -125.7\n2 0 0 1 1 1 -0.05\n3 0 0 1 1 1 -999\n4 0 0 1 1 1 -99\n"
                         "5 0 0 1 1 1 -360\n6 0 0 1 1 1 234.3\n");
  torqae::ReferenceMatch m = torqae::read_reference_phases(cif, 6, 6, h, k, l, ref);
  EXPECT_EQ(m.matched, 6);
  EXPECT_EQ(ref, (std::vector<float>{static_cast<float>(234.3), static_cast<float>(359.95), 81.0f, 261.0f, 0.0f,
                                     static_cast<float>(234.3)}));
}

// A row with a value no reflection file writes (1e8 or more in size, or beyond single precision)
// gives no reference phase: its reflection is left without one rather than taken into the
// phase-error averages as an infinite angle.
TEST(ReferencePhases, RowsWithValuesNoFileWritesGiveNoPhase) {
  std::vector<int> h{1, 2, 3, 4}, k(4, 0), l(4, 0);
  std::vector<float> ref(4);
  std::istringstream cif(std::string(kHeader) + "1 0 0 1 1 1 " + std::string(45, '9') +
                         "\n2 0 0 1 1 1 1e8\n3 0 0 1e20 1 1 45\n4 0 0 1 1 1 -1e9\n");
  torqae::ReferenceMatch m = torqae::read_reference_phases(cif, 4, 4, h, k, l, ref);
  EXPECT_EQ(m.matched, 0);
  EXPECT_EQ(ref, (std::vector<float>(4, -999.0f)));
}

TEST(ReferencePhases, FileWithoutPhaseColumn) {
  std::vector<int> h{1}, k{0}, l{0};
  std::vector<float> ref{3.0f};
  std::istringstream cif("data_x\n_refln_PHASE_CALC\n1 0 0 1 1 1 5\n");
  torqae::ReferenceMatch m = torqae::read_reference_phases(cif, 1, 1, h, k, l, ref);
  EXPECT_FALSE(m.has_phase_column);
  EXPECT_EQ(ref[0], -999.0f);
}

}  // namespace
