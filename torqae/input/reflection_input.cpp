// Reflection input - the native, FA, phase-file and CIF readers, the unique setting, the sort and the merge.
#include "torqae/input/reflection_input.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "common/fixed_field_input.hpp"
#include "common/fixed_format.hpp"
#include "common/free_format.hpp"
#include "common/numeric.hpp"
#include "common/reflection_symmetry.hpp"
#include "common/text_lines.hpp"
#include "common/unit_cell.hpp"
#include "common/unreadable_records.hpp"
#include "torqae/core/cif_reflection_loop.hpp"
#include "torqae/core/file_phase.hpp"
#include "torqae/core/run_messages.hpp"

namespace torqae {

namespace {

constexpr float kSigmaFloor = 0.01f;
constexpr float kWeightFloor = 1e-8f;

[[noreturn]] void fail_index_range(const std::string& file) {
  stop_run(" ** Reflection index outside the range -1999 to 1999 in " + file + " **\n\n");
}

void warn_unreadable(const ReflectionSource& src) {
  src.out.both(" ** Warning: unreadable record at line " + std::to_string(src.line_number) + " of " + src.name +
               " ends the reflection data **");
}

// The first few records skipped as unreadable are warned one by one, the rest counted for the
// line that follows the file's records.
void warn_skipped(ReflectionSource& src) {
  if (!src.unreadable.add()) return;
  src.out.both(" ** Warning: unreadable record at line " + std::to_string(src.line_number) + " of " + src.name +
               " skipped **");
}

float wavelength(const ReflectionSource& src) { return src.cell.word(kWordWavelength); }

// A reflection finer than half the wavelength cannot have been measured: its index is a stray
// one, which would size the extrapolation and the map grid.
bool measurable(const ReflectionSource& src, long long h, long long k, long long l) {
  const float s2 = src.cell.inverse_d_squared(static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
  return torqa::measurable_at_wavelength(s2, wavelength(src));
}

// The first few reflections finer than half the wavelength are warned one by one, the rest
// counted for the line that follows the file's records.
void skip_finer(ReflectionSource& src) {
  if (src.finer.add()) src.out.both(torqa::finer_reflection_warning(src.line_number, src.name, wavelength(src)));
}

bool index_in_range(long long v) { return v >= -kMaxIndex && v <= kMaxIndex; }

// Whether a record whose indices were read is taken: an index beyond the files' range ends the
// run; a value no field can have been written with is skipped with the reader's warning, a
// reflection finer than half the wavelength with the warning that names the wavelength.
bool record_taken(ReflectionSource& src, long long h, long long k, long long l, bool written) {
  if (!index_in_range(h) || !index_in_range(k) || !index_in_range(l)) fail_index_range(src.name);
  if (!written) {
    warn_skipped(src);
    return false;
  }
  if (measurable(src, h, k, l)) return true;
  skip_finer(src);
  return false;
}

// The values one record gives a reflection; each reader marks what its file does not hold.
struct RecordValues {
  float f_native = kMissingValue, sig_f = kMissingValue;
  float fa = kMissingValue, sig_fa = kMissingValue;
  float phase = kMissingValue, alpha = kMissingPhase;
};

// Stores a taken record as the next entry of the list (the run ends when the columns are full).
void store_record(ReflectionColumns& c, std::int64_t& n, long long h, long long k, long long l,
                  const RecordValues& v) {
  if (n >= c.capacity) fail_too_many_reflections();
  const size_t e = static_cast<size_t>(++n);
  c.h()[e] = static_cast<std::int32_t>(h);
  c.k()[e] = static_cast<std::int32_t>(k);
  c.l()[e] = static_cast<std::int32_t>(l);
  c[RealColumn::f_native][e] = v.f_native;
  c[RealColumn::sig_f][e] = v.sig_f;
  c[RealColumn::fa][e] = v.fa;
  c[RealColumn::sig_fa][e] = v.sig_fa;
  c[RealColumn::phase][e] = v.phase;
  c[RealColumn::alpha][e] = v.alpha;
}

// F and sig(F) of an intensity: F = sqrt(max(I, 0)), sig(F) = 0.5 sig / max(F, 0.5 sqrt(sig)).
void amplitude_of_intensity(float intensity, float sigma, float& f, float& sig_f) {
  f = std::sqrt(std::max(intensity, 0.0f));
  sig_f = 0.5f * sigma / std::max(f, 0.5f * std::sqrt(sigma));
}

// A record of a fixed-column reflection file: 3I4 and two F8.2.
struct FixedRecord {
  long long h, k, l;
  float value, sigma;
};

// What a record holds: numbers in every field, a value no such field can have been written with
// (the record is skipped), or a field that cannot be read at all (the file ends there).
enum class RecordState { readable, not_written, unreadable };

RecordState read_fixed_record(std::string_view line, FixedRecord& r) {
  auto h = torqa::read_int_field(torqa::field_of(line, 1, 4));
  auto k = torqa::read_int_field(torqa::field_of(line, 5, 4));
  auto l = torqa::read_int_field(torqa::field_of(line, 9, 4));
  auto v = torqa::read_real_field(torqa::field_of(line, 13, 8), 2);
  auto s = torqa::read_real_field(torqa::field_of(line, 21, 8), 2);
  if (!h || !k || !l || !v || !s) return RecordState::unreadable;
  r = {*h, *k, *l, static_cast<float>(*v), static_cast<float>(*s)};
  return torqa::written_field_value(r.value) && torqa::written_field_value(r.sigma) ? RecordState::readable
                                                                                     : RecordState::not_written;
}

bool next_line(ReflectionSource& src, std::string& line) {
  if (!torqa::read_line(src.in, line)) return false;
  ++src.line_number;
  torqa::blank_control_characters(line);
  return true;
}

float reduce_angle(float a) { return std::fmod(a, 360.0f); }

}  // namespace

void report_skipped_records(const ReflectionSource& src) {
  const std::string unreadable = torqa::unreadable_records_summary(src.unreadable, src.name);
  if (!unreadable.empty()) src.out.both(unreadable);
  const std::string finer = torqa::finer_reflections_summary(src.finer, src.name, wavelength(src));
  if (!finer.empty()) src.out.both(finer);
}

std::string reflections_read_line(std::int64_t count, const std::string& name) {
  return torqa::format_int(count, 9) + " reflections read from file " + name;
}

std::int64_t read_native_file(ReflectionSource& src, ReflectionColumns& c, std::int64_t& n, bool amplitudes) {
  std::int64_t count = 0;
  std::string line;
  FixedRecord r;
  while (next_line(src, line)) {
    const RecordState state = read_fixed_record(line, r);
    if (state == RecordState::unreadable) {
      warn_unreadable(src);
      break;
    }
    if (r.h == 0 && r.k == 0 && r.l == 0) break;
    if (!record_taken(src, r.h, r.k, r.l, state == RecordState::readable)) continue;
    const float sigma = std::max(r.sigma, kSigmaFloor);
    RecordValues v;
    v.f_native = std::max(r.value, 0.0f);
    v.sig_f = sigma;
    if (!amplitudes) amplitude_of_intensity(r.value, sigma, v.f_native, v.sig_f);
    store_record(c, n, r.h, r.k, r.l, v);
    ++count;
  }
  return count;
}

std::int64_t read_fa_file(ReflectionSource& src, ReflectionColumns& c, std::int64_t& n, std::int32_t& alpha_kind) {
  std::int64_t count = 0;
  std::string line;
  FixedRecord r;
  while (next_line(src, line)) {
    auto alpha = torqa::read_int_field(torqa::field_of(line, 29, 4));
    const RecordState state = read_fixed_record(line, r);
    if (state == RecordState::unreadable || !alpha || std::llabs(*alpha) > 100000) {
      warn_unreadable(src);
      break;
    }
    if (r.h == 0 && r.k == 0 && r.l == 0) break;
    if (!record_taken(src, r.h, r.k, r.l, state == RecordState::readable)) continue;
    RecordValues v;
    v.fa = r.value;
    // A zero sigma keeps the record an FA record.
    v.sig_fa = std::max(r.sigma, kSigmaFloor);
    v.alpha = static_cast<float>(*alpha);
    store_record(c, n, r.h, r.k, r.l, v);
    const long long a = *alpha;
    if (a == 90 || a == 270) {
      // SAD-like: leaves the kind as it is
    } else if (a % 180 != 0) {
      alpha_kind = 1;
    } else if (alpha_kind < 0) {
      alpha_kind = 0;
    }
    ++count;
  }
  return count;
}

std::int64_t read_phase_file(ReflectionSource& src, ReflectionColumns& c, std::int64_t& n) {
  std::int64_t count = 0;
  std::string line;
  std::vector<std::string_view> items;
  size_t next = 0;
  for (;;) {
    // Six numbers per reflection, continued on the next line when a line holds fewer; what
    // follows the sixth on its line is ignored.
    double v[6];
    bool readable = true, at_end = false, written = true;
    for (int j = 0; j < 6 && readable && !at_end; ++j) {
      while (next >= items.size()) {
        if (!next_line(src, line)) {
          at_end = true;
          break;
        }
        items = torqa::split_items(line);
        next = 0;
      }
      if (at_end) break;
      std::string_view item = items[next++];
      if (j < 3) {
        auto i = torqa::read_free_int(item);
        readable = i.has_value();
        if (readable) v[j] = static_cast<double>(*i);
      } else {
        // The amplitude, figure of merit and phase of a phase file stand in fields of two
        // decimals or fewer.
        auto x = torqa::read_free_real(item);
        readable = x.has_value();
        if (readable) v[j] = *x;
        written = written && readable && torqa::written_field_value(static_cast<float>(*x));
      }
    }
    if (at_end) break;
    if (!readable) {
      warn_unreadable(src);
      break;
    }
    items.clear();
    next = 0;
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) break;
    const long long h = static_cast<long long>(v[0]), k = static_cast<long long>(v[1]), l = static_cast<long long>(v[2]);
    if (!record_taken(src, h, k, l, written)) continue;
    RecordValues values;
    values.fa = static_cast<float>(v[4]);
    values.phase = phase_read_from_file(v[5]);
    store_record(c, n, h, k, l, values);
    ++count;
  }
  return count;
}

std::int64_t read_cif_reflections(ReflectionSource& src, torqa::CifReader& cif, ReflectionColumns& c,
                                  std::int64_t& n) {
  std::int64_t count = 0;
  std::optional<CifReflectionColumns> columns;
  std::array<std::string_view, kCifValues> items;
  torqa::CifRow row;
  while (cif.next_row(row)) {
    src.line_number = row.line;
    if (!columns) {
      // The loop's names are known at its first values: the columns are found by name.
      std::string_view missing;
      columns = torqa::cif_columns(cif.loop_names(), kCifReflectionNames, &missing);
      if (!columns) fail_bad_header_line(row.line, " No " + std::string(missing) + " column in the reflection loop");
    }
    // Lines gathered for a row that never held the loop's count of values are no reflection.
    if (!row.complete) {
      warn_skipped(src);
      continue;
    }
    // h k l Fo^2 sig(Fo^2) Fc phase, each from the column its data name gives.
    columns->pick(row.values, items);
    long long idx[3];
    double v[4];
    bool readable = true, written = true;
    for (int j = 0; j < 3 && readable; ++j) {
      auto i = torqa::read_cif_int(items[static_cast<size_t>(j)]);
      readable = i.has_value();
      if (readable) idx[j] = *i;
    }
    for (int j = 0; j < 4 && readable; ++j) {
      auto x = torqa::read_cif_real(items[static_cast<size_t>(3 + j)]);
      readable = x.has_value();
      if (readable) v[j] = *x;
      // A value no reflection file holds (1e8 or more in size, or not finite) is no
      // measurement, as in the fixed fields, and its square would overflow single precision.
      written = written && readable && std::fabs(*x) < static_cast<double>(torqa::kLargestWrittenFieldValue);
    }
    // A word, "?" or "." where a number stands makes the row no reflection either.
    if (!readable) {
      warn_skipped(src);
      continue;
    }
    if (!record_taken(src, idx[0], idx[1], idx[2], written)) continue;
    const float sigma = std::max(static_cast<float>(v[1]), kSigmaFloor);
    RecordValues values;
    amplitude_of_intensity(static_cast<float>(v[0]), sigma, values.f_native, values.sig_f);
    values.fa = static_cast<float>(v[2]);
    values.phase = phase_read_from_file(v[3]);
    store_record(c, n, idx[0], idx[1], idx[2], values);
    ++count;
  }
  return count;
}

void set_unique_setting(ReflectionColumns& c, std::int64_t n, const CellSymmetryTable& table) {
  const torqa::IndexImages images(table.operators);
  auto hc = c.h(), kc = c.k(), lc = c.l();
  auto phase = c[RealColumn::phase];
  auto alpha = c[RealColumn::alpha];
  for (std::int64_t e = 1; e <= n; ++e) {
    const size_t i = static_cast<size_t>(e);
    const torqa::MillerIndex h = {hc[i], kc[i], lc[i]};
    const float phi = phase[i], a = alpha[i];
    torqa::MillerIndex best = h;
    float best_phase = phi, best_alpha = a;
    for (std::size_t s = 0; s < images.size(); ++s) {
      const torqa::SignedIndex image = torqa::canonical_index(images.image(s, h, torqa::ImageRounding::Nearest));
      // An image equal to the best so far replaces it: the last operator to reach the unique
      // index gives its phases.
      if (torqa::index_order_greater(best, image.index)) continue;
      best = image.index;
      const float sign = static_cast<float>(image.sign);
      if (is_present(phi)) {
        best_phase = reduce_angle(reduce_angle(phi - 360.0f * images.phase_shift(s, h)) * sign + 719.99f) + 0.01f;
      }
      if (is_present(a)) best_alpha = reduce_angle(sign * a + 719.99f) + 0.01f;
    }
    hc[i] = best[0];
    kc[i] = best[1];
    lc[i] = best[2];
    phase[i] = best_phase;
    alpha[i] = best_alpha;
  }
}

void sort_reflection_arrays(std::int64_t n, std::span<std::int32_t> counters, std::span<std::int32_t> key,
                            std::span<std::int32_t> other_1, std::span<std::int32_t> other_2,
                            const std::array<std::span<float>, 6>& data,
                            const std::array<std::span<float>, 9>& scratch) {
  // Counter of key value v: entry v + 2000.
  if (counters.size() <= static_cast<size_t>(kSortCounters)) stop_run(" ** Too few entries for the sort counters **\n\n");
  for (std::int32_t b = 1; b <= kSortCounters; ++b) counters[static_cast<size_t>(b)] = 0;
  for (std::int64_t e = 1; e <= n; ++e) {
    const size_t i = static_cast<size_t>(e);
    const std::int32_t v = key[i];
    if (v < -kMaxIndex || v > kMaxIndex) {
      stop_run(" ** Reflection index outside the range -1999 to 1999 after the unique setting **\n\n");
    }
    ++counters[static_cast<size_t>(v + kMaxIndex + 1)];
    scratch[0][i] = static_cast<float>(v);
    scratch[1][i] = static_cast<float>(other_1[i]);
    scratch[2][i] = static_cast<float>(other_2[i]);
    for (size_t d = 0; d < 6; ++d) scratch[3 + d][i] = data[d][i];
  }
  // Exclusive running sums: the position before each key's first entry.
  std::int32_t before = 0;
  for (std::int32_t b = 1; b <= kSortCounters; ++b) {
    const std::int32_t count = counters[static_cast<size_t>(b)];
    counters[static_cast<size_t>(b)] = before;
    before += count;
  }
  for (std::int64_t e = 1; e <= n; ++e) {
    const size_t i = static_cast<size_t>(e);
    const std::int32_t v = torqa::nint(scratch[0][i]);
    const size_t p = static_cast<size_t>(++counters[static_cast<size_t>(v + kMaxIndex + 1)]);
    key[p] = v;
    other_1[p] = torqa::nint(scratch[1][i]);
    other_2[p] = torqa::nint(scratch[2][i]);
    for (size_t d = 0; d < 6; ++d) data[d][p] = scratch[3 + d][i];
  }
}

void sort_by_indices(ReflectionColumns& c, std::int64_t n) {
  const std::array<std::span<float>, 6> data = {c[RealColumn::fa],       c[RealColumn::sig_fa],
                                                c[RealColumn::alpha],    c[RealColumn::f_native],
                                                c[RealColumn::sig_f],    c[RealColumn::phase]};
  const std::array<std::span<float>, 9> scratch = {
      c[RealColumn::e_native], c[RealColumn::fom], c[RealColumn::f_heavy], c[RealColumn::phi_heavy],
      c[RealColumn::s2],       c[RealColumn::sqrt_eps], c[RealColumn::e_calc], c[RealColumn::e_fa],
      c[RealColumn::fc_mean]};
  sort_reflection_arrays(n, c.flags(), c.h(), c.k(), c.l(), data, scratch);
  sort_reflection_arrays(n, c.flags(), c.k(), c.l(), c.h(), data, scratch);
  sort_reflection_arrays(n, c.flags(), c.l(), c.h(), c.k(), data, scratch);
}

ReflectionSymmetry reflection_symmetry(const torqa::MillerIndex& h, const torqa::IndexImages& images) {
  // The phasing takes the operators as given (no inversion), and a reflection that one of them
  // leaves unchanged with a shift more than a tenth of a turn off a whole turn as absent.
  const torqa::ReflectionClass c = torqa::classify_reflection(
      h, images.size(), [&](std::size_t s) { return images.image(s, h, torqa::ImageRounding::Nearest); },
      [&](std::size_t s) { return images.phase_shift(s, h); }, false, torqa::PhaseShiftTest::TenthOfATurn, true);
  ReflectionSymmetry result;
  result.absent = c.absent;
  result.epsilon = c.epsilon;
  if (c.centric) result.centric_phase = torqa::centric_phase_degrees(c);
  return result;
}

MergeResult merge_reflections(ReflectionColumns& c, std::int64_t n, const CellSymmetryTable& table, InputMode mode,
                              float d_cut) {
  auto hc = c.h(), kc = c.k(), lc = c.l();
  auto fa = c[RealColumn::fa], sig_fa = c[RealColumn::sig_fa], alpha = c[RealColumn::alpha];
  auto f = c[RealColumn::f_native], sig_f = c[RealColumn::sig_f], phase = c[RealColumn::phase];
  auto fom = c[RealColumn::fom], s2c = c[RealColumn::s2], sqrt_eps = c[RealColumn::sqrt_eps];
  auto fc_mean = c[RealColumn::fc_mean], centric = c[RealColumn::centric_phase];
  auto f_heavy = c[RealColumn::f_heavy], phi_heavy = c[RealColumn::phi_heavy], e_calc = c[RealColumn::e_calc];
  const bool cif_records = mode == InputMode::cif || mode == InputMode::cif_with_fa_and_sites;
  const float d_cut_squared = d_cut * d_cut;
  const torqa::IndexImages images(table.operators);

  MergeResult result;
  std::int64_t out = 0;
  std::int64_t first = 1;
  while (first <= n) {
    const size_t i0 = static_cast<size_t>(first);
    const std::int32_t h = hc[i0], k = kc[i0], l = lc[i0];
    std::int64_t last = first;
    while (last < n && hc[static_cast<size_t>(last + 1)] == h && kc[static_cast<size_t>(last + 1)] == k &&
           lc[static_cast<size_t>(last + 1)] == l) {
      ++last;
    }
    float w_fa = 0.0f, w_fa_sum = 0.0f, w_f = 0.0f, w_f_sum = 0.0f, fc_sum = 0.0f;
    std::int32_t fc_count = 0;
    float group_alpha = kMissingPhase, group_fom = kMissingValue;
    const float group_phase = phase[i0];
    for (std::int64_t e = first; e <= last; ++e) {
      const size_t i = static_cast<size_t>(e);
      if (sig_fa[i] >= kWeightFloor) {
        const float w = 1.0f / (sig_fa[i] * sig_fa[i]);
        w_fa += w;
        w_fa_sum += w * fa[i];
        if (alpha[i] >= 0.0f) group_alpha = alpha[i];
      } else if (sig_f[i] >= kWeightFloor) {
        const float w = 1.0f / (sig_f[i] * sig_f[i]);
        w_f += w;
        w_f_sum += w * f[i];
        if (cif_records) {
          fc_sum += fa[i];
          ++fc_count;
          group_fom = fa[i];
        }
      } else {
        group_fom = fa[i];
      }
    }
    first = last + 1;
    if (w_f < kWeightFloor) continue;  // no native amplitude
    const float s2 = table.inverse_d_squared(static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
    if (d_cut_squared * s2 > 1.0f) continue;
    const ReflectionSymmetry sym = reflection_symmetry({h, k, l}, images);
    if (sym.absent) continue;

    const size_t o = static_cast<size_t>(++out);
    hc[o] = h;
    kc[o] = k;
    lc[o] = l;
    f[o] = w_f_sum / w_f;
    sig_f[o] = std::sqrt(1.0f / w_f);
    phase[o] = group_phase;
    fom[o] = group_fom;
    fc_mean[o] = fc_count > 0 ? fc_sum / static_cast<float>(fc_count) : kMissingValue;
    if (w_fa >= kWeightFloor) {
      fa[o] = w_fa_sum / w_fa;
      sig_fa[o] = std::sqrt(1.0f / w_fa);
    } else {
      fa[o] = kMissingValue;
      sig_fa[o] = kMissingValue;
    }
    alpha[o] = group_alpha;
    s2c[o] = s2;
    centric[o] = sym.centric_phase;
    f_heavy[o] = kMissingValue;
    e_calc[o] = kMissingValue;
    phi_heavy[o] = kMissingPhase;
    sqrt_eps[o] = std::sqrt(static_cast<float>(sym.epsilon));
    result.largest_s2 = std::max(result.largest_s2, s2);
  }
  result.n_merged = out;
  return result;
}

}  // namespace torqae
