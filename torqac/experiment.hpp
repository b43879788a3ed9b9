// Experiment - what one torqac run prepares (SAD, MAD, SIR, SIRAS, RIP or RIPAS) and the data
// sets its passes read, formed once from the data-set lines given.
#pragma once
#include <optional>
#include <string_view>

#include "torqac/keywords.hpp"

namespace torqac {

// Data-set masks of the single-wavelength experiments, and of RIPAS as the MAD-like
// combination it runs as (the 'before' data read as HREM, the 'after' data as INFL).
constexpr int kMaskSadAlone = data_set_bit(kSad);
constexpr int kMaskSadNat = data_set_bit(kNat) | data_set_bit(kSad);
constexpr int kMaskSir = data_set_bit(kNat) | data_set_bit(kSir);
constexpr int kMaskSiras = data_set_bit(kNat) | data_set_bit(kSira);
constexpr int kMaskRipas = data_set_bit(kNat) | data_set_bit(kHrem) | data_set_bit(kInfl);
// The data sets of the single-wavelength experiments other than the native, and the four
// wavelengths of MAD.
constexpr int kMaskSingleWavelength = data_set_bit(kSad) | data_set_bit(kSir) | data_set_bit(kSira);
constexpr int kMaskMadWavelengths =
    data_set_bit(kLrem) | data_set_bit(kHrem) | data_set_bit(kPeak) | data_set_bit(kInfl);

enum class ExperimentKind { kSad, kMad, kSir, kSiras, kRip, kRipas };

// One experiment: its kind and the data sets read, one pass each in data-set order. The
// passes ask it what they do instead of testing the data-set bits.
struct Experiment {
  ExperimentKind kind = ExperimentKind::kSad;
  // Bit k-1 for each data set k read. RIP reads its 'after' data in the SIR pass; RIPAS reads
  // the native data once more in the HREM pass and the 'after' data in the INFL pass.
  int data_sets = kMaskSadAlone;

  // The experiment as the search's instruction file names it: SAD, MAD, SIR, SIRAS, RIP, RIPAS.
  std::string_view name() const;
  // The pass of data set k runs.
  bool reads(int data_set) const { return (data_sets & data_set_bit(data_set)) != 0; }
  // Native data are read: NAT given, or the 'before' data of RIP and RIPAS.
  bool has_native() const { return reads(kNat); }
  // The data set compared with the native data for an isomorphous difference: SIR for SIR and
  // for RIP (the 'after' data), SIRA for SIRAS; 0 for SAD, MAD and RIPAS.
  int derivative() const;
  // A derivative is compared with the native data, which therefore stay stored as its
  // reference after their pass.
  bool has_derivative() const { return derivative() != 0; }
  // The data sets are combined reflection by reflection after the last pass into one
  // dispersive and one anomalous signal: MAD, and RIPAS with 'before' as HREM, 'after' as INFL.
  bool combines_data_sets() const { return kind == ExperimentKind::kMad || kind == ExperimentKind::kRipas; }
  // Radiation damage is the signal: before minus after, and RIPW weighs the anomalous data.
  bool is_radiation_damage() const { return kind == ExperimentKind::kRip || kind == ExperimentKind::kRipas; }
  // The native file xx.hkl holds data set k alone: the native data, or the one data set of SAD
  // without native data. (SIR, SIRAS and RIP always read native data; MAD and RIPAS without them
  // write the data sets combined.)
  bool native_file_from(int data_set) const {
    return data_set == kNat || (!has_native() && !combines_data_sets());
  }
  // The pass reads the native data a second time (RIPAS's HREM pass): it reports only the
  // anomalous rows of its statistics.
  bool rereads_native(int pass) const { return kind == ExperimentKind::kRipas && pass == kHrem; }
  // The keyword a count line names for data set k: RIP and RIPA for the 'after' data.
  std::string_view keyword_of(int data_set) const;
};

// The experiment of the data-set lines given (bit k-1 of data_set_mask for data set k) and of
// the RIP mode (+1 after a RIP line, -1 after a RIPA line, 0 without either); none when the
// combination is not one torqac prepares.
std::optional<Experiment> form_experiment(int data_set_mask, int rip_mode);

// The SIR data set (a SIR derivative, or RIP's 'after' data) serves its isomorphous difference
// alone: it forms no anomalous pairs and reports no anomalous rows.
constexpr bool forms_anomalous_pairs(int data_set) { return data_set != kSir; }

}  // namespace torqac
