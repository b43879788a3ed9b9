// Reflection files written by torqac - the native intensities (xx.hkl) on a relative scale.
#include "torqac/reflection_output.hpp"

#include <algorithm>

#include "common/fixed_format.hpp"
#include "common/program_error.hpp"

namespace torqac {

torqa::AtomicFileWriter& open_result_file(TorqacRun& run, const std::string& name) {
  torqa::AtomicFileWriter& writer = run.results.set.add(name);
  if (!writer.is_open()) torqa::fail(" ** Cannot open file " + name + " **");
  return writer;
}

void commit_result_files(TorqacRun& run) {
  torqa::AtomicFileSet& set = run.results.set;
  if (!set.commit()) torqa::fail(" ** Cannot open file " + set.failed_path() + " **", set.not_put_back());
}

namespace {
void print_native_count_line(TorqacRun& run, std::int64_t count) {
  run.print("");
  run.print(torqa::format_int(count, 9) + " Reflections written to file " + run.settings.file_stem + ".hkl" +
            " for input to TORQAE");
}
}  // namespace

void repeat_native_count_line(TorqacRun& run, std::int64_t count) { print_native_count_line(run, count); }

void check_native_reflections_left(const TorqacRun& run, std::int64_t count) {
  // A native file without a reflection is of no use to the phasing; the older files stay.
  if (count <= 0) torqa::fail(" ** No reflection left to write to " + run.settings.file_stem + ".hkl **");
}

void write_native_file(TorqacRun& run, std::int64_t first, std::int64_t last) {
  const std::int64_t count = last - first + 1;
  check_native_reflections_left(run, count);
  const DataSetArrays& data = run.data;
  const std::string name = run.settings.file_stem + ".hkl";
  torqa::AtomicFileWriter& file = open_result_file(run, name);

  float largest = 0.0f;
  for (std::int64_t i = first; i <= last; ++i) {
    const float v = data.intensity[i], s = data.sigma_mean[i];
    largest = std::max({largest, v, s, -10.0f * v, -10.0f * s});
  }
  // Without any reflection nothing is scaled.
  const float scale = largest > 0.0f ? 9999.0f / largest : 1.0f;

  // h, k, l (I4 each), I and sig(I) (F8.2 each): 28 columns and the line end.
  constexpr int kRecordLength = 29;
  char record[kRecordLength];
  record[kRecordLength - 1] = '\n';
  std::ostream& stream = file.stream();
  for (std::int64_t i = first; i <= last; ++i) {
    char* p = record;
    p = torqa::put_int(p, data.index_h[i], 4);
    p = torqa::put_int(p, data.index_k[i], 4);
    p = torqa::put_int(p, data.index_l[i], 4);
    p = torqa::put_fixed(p, data.intensity[i] * scale, 8, 2);
    torqa::put_fixed(p, data.sigma_mean[i] * scale, 8, 2);
    stream.write(record, kRecordLength);
  }
  if (!stream.good()) torqa::fail(" ** Cannot open file " + name + " **");

  print_native_count_line(run, count);
}

}  // namespace torqac
