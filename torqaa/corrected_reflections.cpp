// Corrected reflection file - every raw record with the fitted correction applied, in the
// reflection-file layout followed by the batch number, with the virtual transmission range.
#include "torqaa/corrected_reflections.hpp"

#include <algorithm>
#include <cmath>

#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "common/text_lines.hpp"

namespace torqaa {

namespace {

// 16 pi^2: u acts like an addition of u lambda^2 to every displacement parameter U.
constexpr float kDisplacementFactor = 157.9137f;

std::string indices(std::int32_t h, std::int32_t k, std::int32_t l) {
  return torqa::format_int(h, 4) + torqa::format_int(k, 4) + torqa::format_int(l, 4);
}

}  // namespace

// Chooses the layout before writing anything, so a false return leaves out untouched. F8.2 holds
// -9999.99 to 99999.99; beyond that, F8.0 is tried for both values together, so intensity and
// sigma always share one decimal count.
bool put_corrected_record(char* out, std::int32_t h, std::int32_t k, std::int32_t l, double intensity, double sigma,
                          std::int32_t batch) {
  int decimals;
  if (intensity >= -9999.99 && intensity <= 99999.99 && sigma >= -9999.99 && sigma <= 99999.99) {
    decimals = 2;
  } else if (intensity >= -999999.0 && intensity <= 9999999.0 && sigma > -999999.0 && sigma <= 9999999.0) {
    decimals = 0;
  } else {
    return false;
  }
  // Each put call returns the position just past its field, so the fields follow in 4+4+4+8+8+4
  // characters and the batch ends at out[32).
  out = torqa::put_int(out, h, 4);
  out = torqa::put_int(out, k, 4);
  out = torqa::put_int(out, l, 4);
  out = torqa::put_fixed(out, intensity, 8, decimals);
  out = torqa::put_fixed(out, sigma, 8, decimals);
  torqa::put_int(out, batch, 4);
  return true;
}

std::optional<std::string> format_corrected_record(std::int32_t h, std::int32_t k, std::int32_t l, double intensity,
                                                   double sigma, std::int32_t batch) {
  // The buffer starts as 32 spaces, and put_corrected_record fills every one of its columns.
  std::string text(kCorrectedRecordLength, ' ');
  if (!put_corrected_record(text.data(), h, k, l, intensity, sigma, batch)) return std::nullopt;
  return text;
}

// The dereference is sound because zero intensity and sigma always fit the two-decimal layout.
std::string terminating_record() { return *format_corrected_record(0, 0, 0, 0.0, 0.0, 0); }

// The two transmissions keep the ratio t_max/t_min equal to f_max/f_min. For example, with f_min =
// 1 and f_max = 8 the ratio is 0.125, so t_max is about 0.5 and t_min about 0.0625.
VirtualTransmission virtual_transmission(double f_min, double f_max) {
  VirtualTransmission t;
  t.t_max = std::pow(f_min / f_max, 0.3333);
  t.t_min = t.t_max * f_min / f_max;
  return t;
}

void write_corrected_reflections(std::istream& raw_file, std::ostream& hkl, const std::string& raw_name,
                                 const std::string& hkl_name, float u, const CosineTransform& transform,
                                 const TransmissionFit& fit, std::ostream& out) {
  // g is the common scale of every written value; each restart divides it by 10.
  double g = 1.0;
  double f_min = 9.0e9, f_max = -9.0e9;
  int count = 0;
  double row[kMaxParameters];
  std::string line;
  char line_out[kCorrectedRecordLength + 1];
  // The newline sits once after the 32 record characters, so each write emits 33 bytes.
  line_out[kCorrectedRecordLength] = '\n';
  // f_min and f_max carry over between passes, but g does not enter f, so a repeated pass gives
  // the same factors.
  for (int pass = 1;; ++pass) {
    if (pass > kMaxOutputPasses) {
      torqa::fail(" ** Corrected intensities too large for the fields of " + hkl_name + " **");
    }
    // clear() drops the end-of-file state left by the previous pass; without it seekg would fail.
    raw_file.clear();
    raw_file.seekg(0);
    if (raw_file.fail()) torqa::fail(" ** Cannot read file " + raw_name + " again from its start **");
    hkl.seekp(0);
    if (hkl.fail()) torqa::fail(" ** Cannot rewrite file " + hkl_name + " from its start **");
    count = 0;
    bool restart = false;
    while (torqa::read_line(raw_file, line)) {
      auto record = read_raw_record(line);
      // The all-zero record is skipped because it is the raw file's terminator, and a fresh one is
      // written at the end.
      if (!record || (record->h == 0 && record->k == 0 && record->l == 0)) continue;
      ++count;
      const BeamDirection incident = transform.apply(record->incident());
      const BeamDirection diffracted = transform.apply(record->diffracted());
      const float s = design_row(fit.odd_order, fit.even_order, incident, diffracted, row);
      double e = fitted_exponent(fit, row) - static_cast<double>(kDisplacementFactor * u * s);
      // Beams that coincide leave the sin^2(theta) terms without a value.
      if (std::isnan(e)) {
        torqa::fail(" ** No correction defined for reflection" + indices(record->h, record->k, record->l) +
                                  " of " + raw_name + " - beam directions inconsistent **");
      }
      // The exponent is clamped to the range the fitting reflections produced, so reflections
      // outside that set get no larger or smaller correction.
      e = std::max(fit.e_min, std::min(e, fit.e_max));
      const float f = std::exp(static_cast<float>(e));
      f_min = std::min(f_min, static_cast<double>(f));
      f_max = std::max(f_max, static_cast<double>(f));
      const double intensity = static_cast<double>(record->intensity * f) * g;
      const double sigma = static_cast<double>(record->sigma * f) * g;
      // Every pass writes the same records at the same length, so a restarted pass overwrites all
      // of the previous output from the start.
      if (!put_corrected_record(line_out, record->h, record->k, record->l, intensity, sigma, record->batch)) {
        restart = true;
        break;
      }
      hkl.write(line_out, sizeof line_out);
    }
    if (!restart) break;
    g *= 0.1;
  }
  hkl << terminating_record() << '\n';

  const VirtualTransmission t = virtual_transmission(f_min, f_max);
  // count is taken from the final, complete pass.
  out << torqa::format_int(count, 8) << " Corrected reflections written to file " << hkl_name << "\n\n";
  out << " Minimum and maximum virtual transmission =" << torqa::format_fixed(t.t_min, 12, 6)
      << torqa::format_fixed(t.t_max, 12, 6) << "\n\n";
}

}  // namespace torqaa
