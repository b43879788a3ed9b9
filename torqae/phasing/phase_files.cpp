// Phase files - the PhaseRecord layout and the writers of the .phs and .pha files.
#include "torqae/phasing/phase_files.hpp"

#include <algorithm>
#include <cmath>

#include "common/atomic_file.hpp"
#include "common/fixed_format.hpp"
#include "torqae/core/run_messages.hpp"

namespace torqae {

namespace {

constexpr float kLargestWritten = 9999.0f;

// 9999 over the largest value; 1 when every value is zero.
float scale_for(float largest) { return largest > 0.0f ? kLargestWritten / largest : 1.0f; }

torqa::AtomicFileWriter& open_member(torqa::AtomicFileSet& results, const std::string& path) {
  torqa::AtomicFileWriter& file = results.add(path);
  if (!file.is_open()) fail_unable_to_open(path);
  return file;
}

// An angle brought into 0 <= angle < 360.
float within_circle(float degrees) {
  float reduced = std::fmod(degrees, 360.0f);
  if (reduced < 0.0f) reduced += 360.0f;
  if (reduced >= 360.0f) reduced -= 360.0f;
  return reduced;
}

// The phase as a phase file writes it: a missing phase (either mark) as 0.
float written_phase(float phase) { return is_present(phase) ? phase : 0.0f; }

// native phase - alpha; a reflection without a native phase (or alpha) has none to shift
// and keeps phase 0, as the phase file writes a missing phase.
float heavy_atom_phase(float phase, float alpha) {
  if (!is_present(phase) || !is_present(alpha)) return 0.0f;
  return within_circle(720.0f + phase - alpha);
}

}  // namespace

float printed_phase(float degrees) {
  const float reduced = within_circle(degrees);
  // The field shows tenths, rounded half away from zero from the exact binary value (a float
  // times 10 is exact in double precision): 359.95 and above would show 360.0, the same
  // direction as 0.0. A negative zero would show its sign.
  if (std::round(static_cast<double>(reduced) * 10.0) >= 3600.0 || !(reduced > 0.0f)) return 0.0f;
  return reduced;
}

char* put_phase_record(char* out, const PhaseRecord& r) {
  out = torqa::put_int(out, r.h, 4);
  out = torqa::put_int(out, r.k, 4);
  out = torqa::put_int(out, r.l, 4);
  out = torqa::put_fixed(out, r.f, 9, 2);
  out = torqa::put_fixed(out, r.fom, 8, 4);
  out = torqa::put_fixed(out, printed_phase(r.phase), 8, 1);
  return torqa::put_fixed(out, r.sig_f, 8, 2);
}

std::string format_phase_record(const PhaseRecord& r) {
  std::string text(kPhaseRecordLength, ' ');
  put_phase_record(text.data(), r);
  return text;
}

void write_phase_file(torqa::AtomicFileSet& results, const std::string& path, const ReflectionColumns& c,
                      std::int64_t m) {
  auto h = c.column(IntColumn::h), k = c.column(IntColumn::k), l = c.column(IntColumn::l);
  auto f = c[RealColumn::f_native], sig_f = c[RealColumn::sig_f];
  auto fom = c[RealColumn::fom], phase = c[RealColumn::phase];
  float largest = 0.0f;
  for (std::int64_t e = 1; e <= m; ++e) {
    largest = std::max({largest, f[static_cast<size_t>(e)], sig_f[static_cast<size_t>(e)]});
  }
  const float scale = scale_for(largest);
  torqa::AtomicFileWriter& file = open_member(results, path);
  char line[kPhaseRecordLength + 1];
  line[kPhaseRecordLength] = '\n';
  for (std::int64_t e = 1; e <= m; ++e) {
    const size_t i = static_cast<size_t>(e);
    PhaseRecord r{h[i], k[i], l[i], f[i] * scale, std::max(fom[i], 0.0f), written_phase(phase[i]), sig_f[i] * scale};
    put_phase_record(line, r);
    file.stream().write(line, sizeof line);
  }
}

void write_heavy_atom_phase_file(torqa::AtomicFileSet& results, const std::string& path, ReflectionColumns& c,
                                 std::int64_t n, float b) {
  auto h = c.column(IntColumn::h), k = c.column(IntColumn::k), l = c.column(IntColumn::l);
  auto fa = c[RealColumn::fa], sig_fa = c[RealColumn::sig_fa], e_fa = c[RealColumn::e_fa];
  auto sqrt_eps = c[RealColumn::sqrt_eps], s2 = c[RealColumn::s2], alpha = c[RealColumn::alpha];
  auto phase = c[RealColumn::phase], fom = c[RealColumn::fom];
  float largest = 0.0f;
  for (std::int64_t e = 1; e <= n; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (sig_fa[i] < 0.0f) continue;
    sig_fa[i] = sig_fa[i] * sqrt_eps[i];
    fa[i] = e_fa[i] * sqrt_eps[i] * std::exp(-b * s2[i]);
    phase[i] = heavy_atom_phase(phase[i], alpha[i]);
    largest = std::max({largest, fa[i], sig_fa[i]});
  }
  const float scale = scale_for(largest);
  torqa::AtomicFileWriter& file = open_member(results, path);
  char line[kPhaseRecordLength + 1];
  line[kPhaseRecordLength] = '\n';
  for (std::int64_t e = 1; e <= n; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (sig_fa[i] < 0.0f) continue;
    PhaseRecord r{h[i], k[i], l[i], fa[i] * scale, std::max(fom[i], 0.0f), phase[i], sig_fa[i] * scale};
    put_phase_record(line, r);
    file.stream().write(line, sizeof line);
  }
}

}  // namespace torqae
