// Reflection input - records and condensed data, index transformation, absences, representatives.
#include "common/program_error.hpp"
#include "torqad/input/reflection_input.hpp"
#include "common/fixed_field_input.hpp"
#include "common/fixed_format.hpp"
#include "common/index_images.hpp"
#include "common/large_pages.hpp"
#include "common/lattice_centring.hpp"
#include "common/numeric.hpp"
#include "common/operator_list.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver_columns.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace torqad {

namespace {

// Reader lines are taken as their first 80 columns.
constexpr std::size_t kRecordColumns = 80;

// ---------------------------------------------------------------------------------------------
// Field reading. The record's control characters have been blanked when it was read.

inline bool is_blank(unsigned char c) { return c <= ' '; }

// Integer field: optional sign and digits, blanks ignored; a blank field is 0. A value
// beyond the 32-bit range makes the field unreadable.
bool read_int(std::string_view field, std::int32_t& out) {
  const auto value = torqa::read_int_field(field);
  if (!value || *value > 2147483647LL || *value < -2147483647LL) return false;
  out = static_cast<std::int32_t>(*value);
  return true;
}

// Real field with implied decimals, blanks ignored; a blank field is 0.
bool read_real(std::string_view field, int implied_decimals, double& out) {
  const auto value = torqa::read_real_field(field, implied_decimals);
  if (!value) return false;
  out = *value;
  return true;
}

// Columns [first, first + width) of the record (1-based), blanks beyond its end.
std::string_view column_field(std::string_view record, int first, int width) {
  return torqa::field_of(record, first, width);
}

struct ReflectionRecord {
  std::int32_t h, k, l;
  double value, sigma;
};

bool read_reflection_record(std::string_view record, ReflectionRecord& r) {
  return read_int(column_field(record, 1, 4), r.h) && read_int(column_field(record, 5, 4), r.k) &&
         read_int(column_field(record, 9, 4), r.l) &&
         read_real(column_field(record, 13, 8), 2, r.value) &&
         read_real(column_field(record, 21, 8), 2, r.sigma);
}

bool is_blank_record(std::string_view record) {
  for (unsigned char c : record) {
    if (!is_blank(c)) return false;
  }
  return true;
}

// A line reading "END" (any case) after inline reflections is the end of the instruction
// file, not a damaged record.
bool is_end_line(std::string_view record) {
  std::size_t i = 0;
  while (i < record.size() && is_blank(static_cast<unsigned char>(record[i]))) ++i;
  if (record.size() - i < 3) return false;
  auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  return up(record[i]) == 'E' && up(record[i + 1]) == 'N' && up(record[i + 2]) == 'D';
}

// ---------------------------------------------------------------------------------------------
// The tests every reflection passes, whatever its layout.

class ReflectionFilter {
 public:
  ReflectionFilter(ParameterBlock& par, RunState& run, const torqa::UnitCell& cell,
                   const torqa::OperatorList& symmetry, ReflectionArrays& refl)
      : par_(par), run_(run) {
    const ParameterBlock& p = par;
    scale_ = p.word(kWordHklfScale);
    for (int i = 0; i < 9; ++i) matrix_[i] = p.word(kWordHklfMatrix + i);
    latt_ = p.word(kWordLatt);
    lattice_ = torqa::lattice_type(torqa::int_trunc(std::fabs(latt_)));
    space_group_absences_ = !(p.word(kWordVolume) < 0);
    for (int i = 0; i < 6; ++i) metric_[i] = cell.reciprocal_metric[static_cast<std::size_t>(i)];
    dmax_ = p.word(kWordShelDmax);
    dmin_ = p.word(kWordShelDmin);
    images_ = torqa::IndexImages(symmetry.operators);
    set_up_whole_number_path();
    ld_ = refl.ld();
    h_out_ = refl.ints(kArrH);
    k_out_ = refl.ints(kArrK);
    l_out_ = refl.ints(kArrL);
    f_out_ = refl.reals(kArrF);
    sigma_out_ = refl.reals(kArrSigma);
    d_out_ = refl.reals(kArrD);
    unique_out_ = refl.reals(kArrUniqueNumber);
  }

  float scale() const { return scale_; }

  // Applies the common steps to one reflection of amplitude f and sigma; keeps it or counts
  // it as rejected.
  void take(std::int32_t h, std::int32_t k, std::int32_t l, float f, float sigma) {
    std::int32_t& n = run_.n_reflections;
    if (n >= ld_) torqa::fail("ARRAYS TOO SMALL TO STORE REFLECTION DATA - INCREASE LD");
    ++counts.read;

    if (whole_number_path_ && std::abs(h) <= kLargestExactIndex && std::abs(k) <= kLargestExactIndex &&
        std::abs(l) <= kLargestExactIndex) {
      take_whole_numbers(h, k, l, f, sigma);
      return;
    }

    const float hr = static_cast<float>(h), kr = static_cast<float>(k), lr = static_cast<float>(l);
    const float ht = matrix_[0] * hr + matrix_[1] * kr + matrix_[2] * lr;
    const float kt = matrix_[3] * hr + matrix_[4] * kr + matrix_[5] * lr;
    const float lt = matrix_[6] * hr + matrix_[7] * kr + matrix_[8] * lr;

    if (distance_to_integer(ht) + distance_to_integer(kt) + distance_to_integer(lt) > 0.1f) {
      ++counts.rejected;
      return;
    }
    if (torqa::centring_forbids_near(lattice_, ht, kt, lt)) {
      reject_absent(f, sigma);
      return;
    }

    // The representative: the largest of the images and their Friedel opposites, comparing l,
    // then k, then h; the images of the transformed index are its single-precision products
    // rounded to the nearest.
    const torqa::RealIndex transformed = {ht, kt, lt};
    auto image_of = [&](const torqa::SymmetryOperator& op) {
      return torqa::round_image(torqa::real_index_image(op, transformed), torqa::ImageRounding::Nearest);
    };
    const torqa::MillerIndex rep = torqa::unique_image(image_of(images_.operators()[0]), images_.operators(), image_of).index;
    if (space_group_absences_ && space_group_absent(rep)) {
      reject_absent(f, sigma);
      return;
    }

    keep_within_resolution(rep.data(), f, sigma);
  }

  ReflectionInputCounts counts;

 private:
  // Index values up to which every image under an operator, and the image of that image, is
  // exact in single precision (below 2^24 at every step), so that whole-number arithmetic
  // gives the same images.
  static constexpr std::int32_t kLargestExactIndex = 1 << 16;

  // The whole-number path serves the usual case: an HKLF matrix that is the identity and
  // operators whose rotations hold small whole numbers (every crystallographic operator).
  // Indices then need no test for being integral, and their images no rounding.
  void set_up_whole_number_path() {
    bool identity_matrix = true;
    for (int i = 0; i < 9; ++i) {
      if (matrix_[i] != (i % 4 == 0 ? 1.0f : 0.0f)) identity_matrix = false;
    }
    whole_number_path_ = images_.whole() && identity_matrix;
  }

  void take_whole_numbers(std::int32_t h, std::int32_t k, std::int32_t l, float f, float sigma) {
    if (torqa::centring_forbids(lattice_, h, k, l)) {
      reject_absent(f, sigma);
      return;
    }
    // Friedel opposites are equivalent here, also in non-centrosymmetric structures.
    const torqa::MillerIndex rep = torqa::unique_index(images_.rotations(), {h, k, l}).index;
    if (space_group_absences_ &&
        torqa::reflection_class(images_.rotations(), rep, latt_ > 0, torqa::PhaseShiftTest::HalfTurnWindow).absent) {
      reject_absent(f, sigma);
      return;
    }
    keep_within_resolution(rep.data(), f, sigma);
  }

  // Keeps a reflection in its representative indices when d lies within the SHEL limits.
  void keep_within_resolution(const std::int32_t rep[3], float f, float sigma) {
    const float hh = static_cast<float>(rep[0]), kk = static_cast<float>(rep[1]),
                ll = static_cast<float>(rep[2]);
    const float d = 1.0f / std::sqrt(torqa::inverse_d_squared_coefficient_first(metric_, hh, kk, ll));
    if (d > dmax_ || d < dmin_) {
      ++counts.rejected;
      return;
    }

    float& dsmallest = par_.word(kWordMinDistanceMeasured);
    dsmallest = std::min(dsmallest, d);
    std::int32_t& n = run_.n_reflections;
    ++n;
    h_out_[n] = rep[0];
    k_out_[n] = rep[1];
    l_out_[n] = rep[2];
    f_out_[n] = f;
    sigma_out_[n] = sigma;
    d_out_[n] = d;
    unique_out_[n] = 0;
  }

  static float distance_to_integer(float x) { return std::fabs(x - std::nearbyint(x)); }

  // A reflection left unchanged (or, in a centrosymmetric structure, inverted) by an operator
  // whose translation gives it a phase shift that is not a whole turn is absent. The images
  // are the single-precision products rounded to the nearest, whole rotations or not.
  bool space_group_absent(const torqa::MillerIndex& rep) const {
    return torqa::classify_reflection(
               rep, images_.size(),
               [&](std::size_t op) {
                 return torqa::round_image(torqa::real_index_image(images_.operators()[op], rep),
                                           torqa::ImageRounding::Nearest);
               },
               [&](std::size_t op) { return images_.phase_shift(op, rep); }, latt_ > 0,
               torqa::PhaseShiftTest::HalfTurnWindow, /*stop_at_absent=*/true)
        .absent;
  }

  void reject_absent(float f, float sigma) {
    if (f >= 4.0f * sigma) ++counts.bad_absences;
    ++counts.rejected;
  }

  ParameterBlock& par_;
  RunState& run_;
  float scale_;
  float matrix_[9];
  float latt_;
  torqa::LatticeType lattice_;
  bool space_group_absences_;
  float metric_[6];
  float dmax_, dmin_;
  std::int32_t ld_;
  std::int32_t *h_out_, *k_out_, *l_out_;
  float *f_out_, *sigma_out_, *d_out_, *unique_out_;
  bool whole_number_path_ = false;
  torqa::IndexImages images_;
};

// ---------------------------------------------------------------------------------------------
// The line source with its line count, for the warning at a damaged record.

struct LineSource {
  std::istream* in;
  std::string name;
  std::int64_t line_number;
  std::string line;

  bool next(std::string_view& record) {
    if (in == nullptr || !std::getline(*in, line)) return false;
    ++line_number;
    if (line.size() > kRecordColumns) line.resize(kRecordColumns);
    // Control characters (a stray CR, tabs, NULs) read as blanks.
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < ' ') c = ' ';
    }
    record = line;
    return true;
  }
};

void warn_input_ends(const torqa::Printer& out, const LineSource& src, const char* what) {
  out.both(" ** WARNING - " + std::string(what) + " at line " + std::to_string(src.line_number) +
             " of " + src.name + " ends the reflection data **");
}

void read_records(const torqa::Printer& out, LineSource& src, ReflectionFilter& filter, bool intensities) {
  const float scale = filter.scale();
  std::string_view record;
  ReflectionRecord r;
  while (src.next(record)) {
    if (!read_reflection_record(record, r)) {
      if (!is_end_line(record)) warn_input_ends(out, src, "unreadable record");
      return;
    }
    if (r.h == 0 && r.k == 0 && r.l == 0) {
      // The terminator. A blank line serves as one too; when records follow it, they are
      // lost, so the listing says where the data ended.
      if (is_blank_record(record)) {
        std::int64_t blank_line = src.line_number;
        std::string_view rest;
        while (src.next(rest)) {
          if (!is_blank_record(rest)) {
            src.line_number = blank_line;
            warn_input_ends(out, src, "blank line");
            break;
          }
        }
      }
      return;
    }
    float value = static_cast<float>(r.value) * scale;
    float sigma = std::fabs(static_cast<float>(r.sigma) * scale);
    if (sigma < 0.0001f) sigma = 0.1f;
    float f, sigma_f;
    if (intensities) {
      float i = std::max(value, 0.0f);
      f = std::sqrt(i);
      sigma_f = 0.5f * sigma / std::max(f, 0.5f * std::sqrt(sigma));
    } else {
      f = value;
      sigma_f = sigma;
    }
    filter.take(r.h, r.k, r.l, f, sigma_f);
  }
}

// Condensed data: a stream of four-column integers, twenty a line, that pack the indices as
// running increments and each amplitude with its precision in two integers, with a
// checksum at the end.
class CondensedStream {
 public:
  CondensedStream(LineSource& src) : src_(src) {}

  // The next integer with the line number it counts with; fatal at the end of the data or
  // at an unreadable line.
  std::int32_t next() {
    if (position_ == kFieldsPerLine) read_line();
    std::int32_t v = values_[position_++];
    checksum_ = (checksum_ + line_counter_ * v) % 10000;
    return v;
  }
  // The stored checksum after the terminating 0; it does not enter the sum.
  std::int32_t next_unsummed() {
    if (position_ == kFieldsPerLine) read_line();
    return values_[position_++];
  }
  std::int32_t checksum() const { return checksum_; }

 private:
  static constexpr int kFieldsPerLine = 20;
  void read_line() {
    std::string_view record;
    if (!src_.next(record)) torqa::fail("BAD CONDENSED DATA");
    for (int i = 0; i < kFieldsPerLine; ++i) {
      if (!read_int(column_field(record, 1 + 4 * i, 4), values_[i])) torqa::fail("BAD CONDENSED DATA");
    }
    line_counter_ = line_counter_ == 99 ? 1 : line_counter_ + 1;
    position_ = 0;
  }

  LineSource& src_;
  std::int32_t values_[kFieldsPerLine] = {};
  int position_ = kFieldsPerLine;
  std::int32_t line_counter_ = 0;
  std::int32_t checksum_ = 0;
};

float power_of_ten_times(std::int32_t digits, std::int32_t exponent) {
  // Exact powers of ten, so a negative exponent divides and the value is correctly rounded.
  float v = static_cast<float>(digits);
  float p = 1;
  for (std::int32_t e = std::abs(exponent); e > 0; --e) p *= 10;
  return exponent >= 0 ? v * p : v / p;
}

void read_condensed(float first_packed_index, const torqa::Printer& out, LineSource& src, ReflectionFilter& filter) {
  const float scale = filter.scale();
  CondensedStream in(src);
  std::int64_t packed = static_cast<std::int64_t>(first_packed_index);
  for (;;) {
    std::int32_t v = in.next();
    if (v < 0) {
      packed += -static_cast<std::int64_t>(v);
    } else if (v > 0 && v < 1000) {
      packed += 100 * static_cast<std::int64_t>(v);
    } else if (v >= 1000) {
      packed += v / 1000;
      const float a = power_of_ten_times(v % 100, (v / 100) % 10 - 5);
      const std::int32_t w = in.next();
      const float b = power_of_ten_times(w % 1000, w / 1000 - 4);
      float r = 100.0f * b;
      if (a > 0) r = std::min(100.0f * b, std::max(0.001f * b, 1.0f / a));
      const float f = b * scale;
      // A precision of zero (or from a negative amplitude) would leave the merging without a
      // weight; such a record gets the floor the record layouts use.
      float sigma_f = std::sqrt(std::max(r, 0.0f)) * std::fabs(scale);
      if (sigma_f < 0.0001f) sigma_f = 0.1f;

      const std::int64_t p = packed < 0 ? -packed : packed;
      const std::int64_t l = std::llround(static_cast<double>(p) / 10000.0);
      const std::int64_t rest = p - 10000 * l;
      const std::int64_t k = std::llround(static_cast<double>(rest) / 100.0);
      const std::int64_t h = rest - 100 * k;
      auto clamp32 = [](std::int64_t x) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, -2147483647, 2147483647));
      };
      filter.take(clamp32(h), clamp32(k), clamp32(l), f, sigma_f);
    } else {
      std::int32_t stored = in.next_unsummed();
      if (stored == 0) return;
      if (stored != in.checksum()) torqa::fail("BAD CONDENSED DATA");
      out.to_listing("");
      out.to_listing(" Checksum O.K.");
      return;
    }
  }
}

}  // namespace

ReflectionInputCounts input_reflections(const ReflectionSource& source, ParameterBlock& par, RunState& run,
                                        const torqa::UnitCell& cell, const torqa::OperatorList& symmetry,
                                        ReflectionArrays& refl, const torqa::Printer& out) {
  run.n_reflections = 0;
  // The reflections fill the arrays from the start, and merging and normalisation sweep
  // them again: large pages make the first touch of this memory cheap.
  const std::size_t bytes = static_cast<std::size_t>(refl.ld()) * sizeof(float);
  for (IntArray a : kIntArrays) torqa::prefer_large_pages(refl.ints(a) + 1, bytes);
  for (RealArray a : kRealArrays) torqa::prefer_large_pages(refl.reals(a) + 1, bytes);
  ReflectionFilter filter(par, run, cell, symmetry, refl);
  LineSource src{source.in, source.name, source.lines_before, {}};

  const std::int32_t layout = std::abs(run.hklf_code);
  if (layout == 1) {
    read_condensed(par.word(kWordFirstPackedIndex), out, src, filter);
  } else {
    read_records(out, src, filter, layout == 4);
  }

  const ReflectionInputCounts& c = filter.counts;
  out.to_listing("");
  out.to_listing(torqa::format_int(c.read, 8) + "  reflections read, of which" +
                 torqa::format_int(c.rejected, 6) + "  rejected");
  if (c.bad_absences > 0) {
    out.to_listing(torqa::format_int(c.bad_absences, 8) + "  bad systematic absences");
  }
  return filter.counts;
}

}  // namespace torqad
