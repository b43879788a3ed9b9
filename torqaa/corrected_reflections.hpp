// Corrected reflection file - every raw record with the fitted correction applied, in the
// reflection-file layout followed by the batch number, with the virtual transmission range.
#pragma once
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "torqaa/absorption_model.hpp"
#include "torqaa/direction_cosines.hpp"

namespace torqaa {

// Output passes before the run gives up; every pass divides all values by 10, so finite
// corrections fit long before this.
inline constexpr int kMaxOutputPasses = 50;

// One corrected record of 32 characters: h, k, l (I4), I and sigma with 2 decimals, or both
// without decimals when too wide for that (F8.2 or F8.0), and the batch number (I4); nothing
// when the values fit neither layout. put_corrected_record writes it into out[0..32) and
// returns false, writing nothing, in that case.
inline constexpr int kCorrectedRecordLength = 32;
bool put_corrected_record(char* out, std::int32_t h, std::int32_t k, std::int32_t l, double intensity, double sigma,
                          std::int32_t batch);
std::optional<std::string> format_corrected_record(std::int32_t h, std::int32_t k, std::int32_t l, double intensity,
                                                   double sigma, std::int32_t batch);

// The closing record of the corrected file.
std::string terminating_record();

// Virtual transmissions from the smallest and largest correction factor.
struct VirtualTransmission {
  double t_min = 0.0, t_max = 0.0;
};
VirtualTransmission virtual_transmission(double f_min, double f_max);

// Reads the raw file again from its start and writes every readable record, corrected, to
// hkl (which must allow seeking to its start, for a restart with all values divided by 10),
// then the closing record and the closing message. u is the displacement switch.
void write_corrected_reflections(std::istream& raw_file, std::ostream& hkl, const std::string& raw_name,
                                 const std::string& hkl_name, float u, const CosineTransform& transform,
                                 const TransmissionFit& fit, std::ostream& out);

}  // namespace torqaa
