// Patterson figure of merit - minimum-function values of the atom pairs of an accepted try.
#include "torqad/search/patfom.hpp"

#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/maps/patterson.hpp"
#include "torqad/core/solver_columns.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace torqad {

using torqa::format_fixed;

namespace {

// Each atom is paired with at most this many earlier atoms, besides itself.
constexpr int kPatfomPartners = 18;
// Pair values above this are the origin peak of the map (an atom paired with itself in P1).
constexpr float kOriginValue = 998.0f;
// Records of the listing are at most this long.
constexpr size_t kRecordLength = 127;

// Partners of atom i in order: the earlier atoms 1..min(i-1, 18), and i itself, which comes
// last for i up to 19 and after atom 18 for later atoms.
int pair_count(int i) { return std::min(i, kPatfomPartners) + (i > kPatfomPartners ? 1 : 0); }

// The separator before the first atom that does not count: one blank and n dashes, broken
// into records of at most 127 characters.
void print_separator(const torqa::Printer& out, size_t dashes) {
  std::string line = " ";
  while (dashes > 0) {
    size_t take = std::min(dashes, kRecordLength - line.size());
    line.append(take, '-');
    dashes -= take;
    out.to_listing(line);
    line.clear();
  }
}

// The table of the pairs: two values per pair (the minimum distance and the minimum-function
// value), reserved whole so that a shortage of memory ends the run before the work starts.
std::vector<float> reserve_pair_table(int n_atoms) {
  std::vector<float> pairs;
  try {
    std::int64_t n_pairs = 0;
    for (int i = 1; i <= n_atoms; ++i) n_pairs += pair_count(i);
    pairs.reserve(static_cast<size_t>(2 * n_pairs));
  } catch (const std::bad_alloc&) {
    torqa::fail("CANNOT ALLOCATE ENOUGH WORKING SPACE MEMORY");
  } catch (const std::length_error&) {
    torqa::fail("CANNOT ALLOCATE ENOUGH WORKING SPACE MEMORY");
  }
  return pairs;
}

// The atoms of the try (positions and weights) and the room behind them where the vectors of
// one pair are written for the minimum function: x, y, z and a zero weight from entry
// sites.n + 1 on, up to the end of the atom list.
struct PairColumns {
  AtomSites sites;
  float* vector_x;
  float* vector_y;
  float* vector_z;
  float* vector_w;
};

// The Patterson vectors from every image of atom j to atom i, written to the atom list after
// its n_atoms atoms (where the minimum function reads them), and the shortest distance between
// the two atoms (0 when none but the zero vector of an atom with itself).
struct PairVectors {
  float distance;
  std::int32_t n;
};

// The vectors run over every operator, then its image and (for a centrosymmetric structure,
// which has no sine parts) the image's inverse, the records' order; each is measured through
// every centring translation to its nearest lattice image.
PairVectors pair_vectors(const torqa::SiteImages& images, const PairColumns& c, int i, int j) {
  const AtomSites& at = c.sites;
  const int n_atoms = at.n;
  const torqa::SitePosition xi{at.x[i], at.y[i], at.z[i]};
  const torqa::SitePosition xj{at.x[j], at.y[j], at.z[j]};
  const int n_cent = images.centring_count();
  float best = 9e9f;
  std::int32_t n = 0;
  for (int k = 0; k < images.operator_count(); ++k) {
    const torqa::SitePosition image = images.rotated(k, xj);
    for (int first = 0; first < images.record_count(); first += n_cent) {
      const float sign = images.record(first).sign;
      ++n;
      const std::int64_t e = static_cast<std::int64_t>(n_atoms) + n;
      if (e > kLM) torqa::fail("ARRAYS TOO SMALL - INCREASE LM");
      c.vector_x[static_cast<size_t>(e)] = xi[0] - sign * image[0];
      c.vector_y[static_cast<size_t>(e)] = xi[1] - sign * image[1];
      c.vector_z[static_cast<size_t>(e)] = xi[2] - sign * image[2];
      c.vector_w[static_cast<size_t>(e)] = 0.0f;
      for (int cr = 0; cr < n_cent; ++cr) {
        // The zero vector of an atom with itself (and through the inversion, twice its
        // position) says nothing about distances.
        if (j == i && k == 0 && cr == 0) continue;
        best = std::min(best, images.distance_squared(images.difference(image, first + cr, xi, torqa::kOffsetVectorFirst)));
      }
    }
  }
  return {best > 8e9f ? 0.0f : std::sqrt(best), n};
}

// The pairs of every atom with its partners, in order, into the table; returns PATFOM, the
// mean minimum-function value of the pairs among the first nf atoms (the origin peak left out).
float fill_pair_table(const torqa::SiteImages& images, const PattersonGrid& patterson, float fraction,
                      const PairColumns& c, int nf, std::vector<float>& pairs) {
  const int n_atoms = c.sites.n;
  const size_t first = static_cast<size_t>(n_atoms) + 1;
  float sum = 0.0f;
  float count = 0.0f;
  for (int i = 1; i <= n_atoms; ++i) {
    const int last_partner = std::min(i, kPatfomPartners);
    for (int p = 1; p <= pair_count(i); ++p) {
      const int j = p <= last_partner ? p : i;
      const PairVectors vectors = pair_vectors(images, c, i, j);
      float r = patterson_minimum_function(patterson, vectors.n, fraction, &c.vector_x[first], &c.vector_y[first],
                                           &c.vector_z[first], &c.vector_w[first]);
      if (!(r > 0.0f)) r = 0.0f;
      pairs.push_back(vectors.distance);
      pairs.push_back(r);
      if (i <= nf && r <= kOriginValue) {
        sum += r;
        count += 1.0f;
      }
    }
  }
  return sum / std::max(count, 0.001f);
}

// The PATFOM line and, unless peak-list optimisation follows, the atoms.
void print_patfom_and_atoms(const torqa::Printer& out, float patfom, const AtomSites& at, bool plop) {
  const int n_atoms = at.n;
  const float* factor = at.factor;
  out.to_listing("");
  std::string line = " PATFOM" + format_fixed(patfom, 7, 2);
  out.to_console(line);
  out.to_listing(line);
  out.to_listing("");
  out.to_listing("    x       y       z      sof  height");
  if (plop) return;
  for (int i = 1; i <= n_atoms; ++i) {
    out.to_listing(format_fixed(at.x[static_cast<size_t>(i)], 8, 5) + format_fixed(at.y[static_cast<size_t>(i)], 8, 5) +
                   format_fixed(at.z[static_cast<size_t>(i)], 8, 5) + format_fixed(factor[i], 7, 3) +
                   format_fixed(at.w[static_cast<size_t>(i)], 7, 2));
  }
}

// The pair table: per atom its weight and position with the distance to itself on the top row
// and the distances to the earlier atoms after it, the minimum-function values below; a row
// of dashes before the first atom beyond nf.
void print_pair_table(const torqa::Printer& out, const AtomSites& at, const std::vector<float>& pairs, int nf) {
  const int n_atoms = at.n;
  out.to_listing("");
  out.to_listing(" Minimum distances (top row, 0 if special position) and PSMF (bottom row)");
  out.to_listing("");
  out.to_listing(" Peak    x      y      z      self  cross-vectors");
  size_t at_pair = 0;
  for (int i = 1; i <= n_atoms; ++i) {
    if (i - 1 == nf && nf < n_atoms) {
      out.to_listing("");
      print_separator(out, static_cast<size_t>(5) * static_cast<size_t>(i) + 29);
    }
    const int n_pairs = pair_count(i);
    const int self = (i <= kPatfomPartners ? i : kPatfomPartners + 1) - 1;  // position among the pairs
    const float* values = &pairs[at_pair];
    std::string top = format_fixed(at.w[static_cast<size_t>(i)], 5, 1) + format_fixed(at.x[static_cast<size_t>(i)], 8, 4) +
                      format_fixed(at.y[static_cast<size_t>(i)], 7, 4) + format_fixed(at.z[static_cast<size_t>(i)], 7, 4) +
                      format_fixed(values[2 * self], 7, 1);
    std::string bottom = std::string(27, ' ') + format_fixed(values[2 * self + 1], 7, 1);
    for (int p = 0; p < n_pairs - 1; ++p) {
      const int width = p == 0 ? 6 : 5;
      top += format_fixed(values[2 * p], width, 1);
      bottom += format_fixed(values[2 * p + 1], width, 1);
    }
    out.to_listing("");
    out.to_listing(top);
    out.to_listing(bottom);
    at_pair += static_cast<size_t>(2 * n_pairs);
  }
  out.to_listing("");
}

}  // namespace

void compute_patfom(AtomList& at, const ReflectionArrays& refl, const ParameterBlock& par,
                    const torqa::SiteImages& images, const PattersonGrid& patterson, RunState& run,
                    const torqa::Printer& out) {
  const int n_atoms = run.n_atoms;

  std::vector<float> pairs = reserve_pair_table(n_atoms);
  // The weights are rescaled so that the first atom has 99.9; weights all zero stay as they
  // are rather than becoming a division by zero.
  const float w_first = n_atoms > 0 ? at.w[1] : 0.0f;
  const float scale = w_first != 0 ? 99.9f / w_first : 1.0f;
  for (int i = 1; i <= n_atoms; ++i) at.w[static_cast<size_t>(i)] *= scale;
  int nf = torqa::nint(std::fabs(par.word(kWordFindAtoms)));
  if (nf == 0) nf = n_atoms;
  const AtomSites sites = atom_sites(at, refl, n_atoms);
  const PairColumns columns{sites, at.x.get(), at.y.get(), at.z.get(), at.w.get()};
  run.patfom = fill_pair_table(images, patterson, par.word(kWordPsfac), columns, nf, pairs);

  const bool plop = torqa::nint(std::fabs(par.word(kWordPlopCount))) != 0;
  print_patfom_and_atoms(out, run.patfom, sites, plop);
  if (run.cc_all > run.best_cc || run.patfom > run.best_patfom) print_pair_table(out, sites, pairs, nf);
}

}  // namespace torqad
