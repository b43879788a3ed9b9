// Run state of the data-preparation program - instruction slots, settings, cell and symmetry,
// the per-data-set reflection arrays and the shell statistics, shared by all of torqac's passes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/clock.hpp"
#include "common/operator_list.hpp"
#include "common/unit_cell.hpp"
#include "torqac/experiment.hpp"
#include "torqac/keywords.hpp"

namespace torqac {

// One text slot per keyword; a slot holds the instruction line with its keyword columns 1-4
// blanked, padded with blanks to at least 80 characters. A slot that is all blank is not given.
struct InstructionSlots {
  std::array<std::string, kKeywordCount + 1> text;

  InstructionSlots();
  bool given(int keyword) const;
};

// Values set from the instructions; the later steps of a pass read them.
struct TorqacSettings {
  float ripw_weight = 0.6f;
  float dsca_factor = 0.98f;
  float fa_weight = 1.0f;
  int maxm = 2;
  int rip_mode = 0;  // +1 after a RIP line, -1 after a RIPA line
  std::int64_t capacity = 0;
  std::string file_stem;  // the stem up to its first blank
  float shel_resolution = 99.0f;
};

// The cell with its metric, and the space group.
struct CellSymmetry {
  // Axes and angles as given, the metric formed once, and the wavelength: as given, or the
  // default for the scatterer when CELL has none.
  torqa::UnitCell cell;
  std::string space_group_symbol;  // compressed symbol of the table
  // The LATT code (negative: P -1, I -2, H -3, F -4, A -5, B -6, C -7) and the operators of
  // the symbol, identity first.
  torqa::OperatorList space_group;

  // s^2 = 1/d^2 of an index triple.
  float s_squared(int h, int k, int l) const {
    return torqa::inverse_d_squared(cell, static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
  }
  // a b c times the angle determinant D, for the reflections a resolution sphere holds.
  float abc_d() const { return cell.a * cell.b * cell.c * cell.angle_determinant; }
};

// A column of the reflection store, indexed from 1 to the capacity (entry 0 unused). The
// memory is not cleared: every entry is written before it is read.
template <class T>
class Column {
 public:
  bool allocate(std::int64_t capacity);
  T& operator[](std::int64_t i) { return data_.get()[static_cast<size_t>(i)]; }
  const T& operator[](std::int64_t i) const { return data_.get()[static_cast<size_t>(i)]; }

 private:
  struct Free {
    void operator()(T* p) const;
  };
  std::unique_ptr<T, Free> data_;
};

// Value of a set_flag entry of a raw reflection that is systematically absent.
constexpr int kFlagAbsent = 99;
// Value of the half-data-set means when the observations do not allow them.
constexpr float kNoHalfMean = -9.0e9f;
// sigma of a merged reflection without a kept anomalous pair.
constexpr float kNoAnomalousSigma = -999.0f;

// The reflection store shared by all data sets, allocated once at its full size: the raw
// reflections of a pass are appended behind the merged reflections of the data sets kept so
// far and are then replaced by their own merged reflections.
struct DataSetArrays {
  std::int64_t capacity = 0;
  std::int64_t reflection_count = 0;

  Column<int> set_flag, index_h, index_k, index_l, sort_work;
  // One integer column, two roles: the reading order (the sort permutation) of the
  // reflections while a pass is merged, then the phase shift alpha of the final set.
  Column<int> order_or_alpha;
  Column<float> intensity, f_plus, f_minus, half_plus_a, half_minus_a, half_plus_b, half_minus_b, sigma,
      sigma_mean, epsilon_root, norm_factor, s_squared;

  // Allocates the 18 columns; false when the memory is not available.
  bool allocate(std::int64_t new_capacity);

  Column<int>& reading_order() { return order_or_alpha; }
  const Column<int>& reading_order() const { return order_or_alpha; }

};

constexpr int kShellCount = 11;

// Resolution shells of a data set: ten limits and the highest resolution that closes
// shell 11, and the sums the statistics collect per shell (index 0 is shell 1).
struct ShellStatistics {
  std::array<float, 10> limit{};  // L1..L10 in Angstroms, decreasing
  float d_min = 0.0f;             // rounded highest resolution
  std::array<float, kShellCount> chi_numerator{};
  std::array<float, kShellCount> chi_denominator{};

  // Shell (1..11) of a merged reflection of resolution d: the first with d > L_s.
  int shell_of(float d) const {
    for (int s = 1; s <= 10; ++s) {
      if (d > limit[static_cast<size_t>(s - 1)]) return s;
    }
    return kShellCount;
  }
};

// The result files of the run (xx.hkl, xx_fa.hkl, xx_fa.ins). Each is written to a temporary
// file as soon as its data are ready; they replace the old files as one set at the normal end
// of the run, so a run that fails, or a file that cannot be replaced, leaves every older
// result file as it was.
struct ResultFiles {
  torqa::AtomicFileSet set;
};

// Everything one run of torqac owns.
struct TorqacRun {
  std::ostream& out;
  const torqa::Clock& clock;

  InstructionSlots slots;
  TorqacSettings settings;
  int data_set_mask = 0;  // the data-set lines given, bit k-1 for data set k
  Experiment experiment;  // formed from them at set-up; the passes ask it
  CellSymmetry symmetry;
  DataSetArrays data;
  ShellStatistics shells;
  ResultFiles results;

  // Pass being worked on: its number, where its reflections start, and the largest s^2 of
  // its reflections that are not systematically absent.
  int pass = 0;
  std::int64_t pass_start = 0;
  float pass_s2_max = 0.0f;

  TorqacRun(std::ostream& output, const torqa::Clock& run_clock) : out(output), clock(run_clock) {}

  void print(std::string_view line) const { out << line << '\n'; }
};

// Message of every reflection-storage failure.
extern const char* const kStorageMessage;

}  // namespace torqac
