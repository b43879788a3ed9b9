// Experiment - what one torqac run prepares (SAD, MAD, SIR, SIRAS, RIP or RIPAS) and the data
// sets its passes read, formed once from the data-set lines given.
#include "torqac/experiment.hpp"

#include <bit>

namespace torqac {

namespace {

// MAD: two or more of the four wavelengths, PEAK or INFL among them, NAT allowed besides.
bool is_mad_combination(int mask) {
  const int wavelengths = mask & kMaskMadWavelengths;
  const bool peak_or_infl = (mask & (data_set_bit(kPeak) | data_set_bit(kInfl))) != 0;
  return (mask & kMaskSingleWavelength) == 0 && peak_or_infl && std::popcount(static_cast<unsigned>(wavelengths)) >= 2;
}

}  // namespace

std::optional<Experiment> form_experiment(int mask, int rip_mode) {
  // Radiation damage takes the native data alone besides its own line.
  if (rip_mode != 0) {
    if (mask != data_set_bit(kNat)) return std::nullopt;
    if (rip_mode > 0) return Experiment{ExperimentKind::kRip, kMaskSir};
    return Experiment{ExperimentKind::kRipas, kMaskRipas};
  }
  if (mask == kMaskSadAlone || mask == kMaskSadNat) return Experiment{ExperimentKind::kSad, mask};
  if (mask == kMaskSir) return Experiment{ExperimentKind::kSir, mask};
  if (mask == kMaskSiras) return Experiment{ExperimentKind::kSiras, mask};
  if (is_mad_combination(mask)) return Experiment{ExperimentKind::kMad, mask};
  return std::nullopt;
}

std::string_view Experiment::name() const {
  switch (kind) {
    case ExperimentKind::kSad: return "SAD";
    case ExperimentKind::kMad: return "MAD";
    case ExperimentKind::kSir: return "SIR";
    case ExperimentKind::kSiras: return "SIRAS";
    case ExperimentKind::kRip: return "RIP";
    case ExperimentKind::kRipas: return "RIPAS";
  }
  return {};
}

int Experiment::derivative() const {
  switch (kind) {
    case ExperimentKind::kSir:
    case ExperimentKind::kRip: return kSir;
    case ExperimentKind::kSiras: return kSira;
    default: return 0;
  }
}

std::string_view Experiment::keyword_of(int data_set) const {
  if (kind == ExperimentKind::kRip && data_set == kSir) return "RIP";
  if (kind == ExperimentKind::kRipas && data_set == kInfl) return "RIPA";
  std::string_view keyword = kKeywordTable[static_cast<size_t>(data_set)];
  if (keyword.back() == ' ') keyword.remove_suffix(1);
  return keyword;
}

}  // namespace torqac
