// Fragment assembly - the atoms of each fragment moved next to each other, and the fragments next to the first one.
#include "torqad/plop/fragment_assembly.hpp"

#include "torqad/core/cell_images.hpp"
#include "torqad/maps/peaks.hpp"

namespace torqad {

namespace {

// The image s (R x + t) + T of a position under operator o and centring record c; the
// centring translation carries its 99.5.
inline void image_of(const CellSymmetry& sym, int o, int c, const float x[3], float out[3]) {
  const torqa::SymmetryOperator& symop = sym.op(o);
  const float* op = symop.rotation.data();
  const float* opt = symop.translation.data();
  const float* rec = sym.record(c).data();
  for (int r = 0; r < 3; ++r)
    out[r] = rec[0] * (op[3 * r] * x[0] + op[3 * r + 1] * x[1] + op[3 * r + 2] * x[2] + opt[r]) + rec[1 + r];
}

inline void position(const AtomList& at, std::int32_t i, float x[3]) {
  x[0] = at.x[i];
  x[1] = at.y[i];
  x[2] = at.z[i];
}

// Puts candidate k onto the first image that touches the anchor; false when none does.
bool place_next_to(AtomList& at, const CellSymmetry& sym, std::int32_t anchor, std::int32_t k) {
  float xk[3], xa[3];
  position(at, k, xk);
  position(at, anchor, xa);
  const float reach = element_radius(at.type[anchor]) + element_radius(at.type[k]);
  for (int o = 1; o <= sym.n_operators; ++o) {
    for (int c = 1; c <= sym.n_centrings; ++c) {
      float im[3];
      image_of(sym, o, c, xk, im);
      const float d[3] = {reduce_offset_difference(im[0] - xa[0]), reduce_offset_difference(im[1] - xa[1]),
                          reduce_offset_difference(im[2] - xa[2])};
      if (torqa::distance_squared(sym.cell, d[0], d[1], d[2]) <= reach * reach) {
        at.x[k] = xa[0] + d[0];
        at.y[k] = xa[1] + d[1];
        at.z[k] = xa[2] + d[2];
        return true;
      }
    }
  }
  return false;
}

void place_fragment(AtomList& at, std::int32_t n_atoms, const CellSymmetry& sym, std::int32_t root,
                    std::int32_t* label) {
  label[root] = -root;
  std::int32_t anchor = root;
  for (;;) {
    std::int32_t k = root + 1;
    while (k <= n_atoms) {
      if (label[k] == root && at.type[k] > 0 && place_next_to(at, sym, anchor, k)) {
        label[k] = -root;
        if (k > anchor) {
          ++k;
        } else {
          // A member before the anchor: it becomes the anchor and the scan starts over.
          anchor = k;
          k = root + 1;
        }
        continue;
      }
      ++k;
    }
    // Every placed member serves as an anchor in turn, in index order.
    std::int32_t next = 0;
    for (std::int32_t i = anchor + 1; i <= n_atoms; ++i) {
      if (label[i] == -root && at.type[i] > 0) {
        next = i;
        break;
      }
    }
    if (next == 0) return;
    anchor = next;
  }
}

// Centroid and number of the placed atoms of fragment k.
std::int32_t centroid(const AtomList& at, std::int32_t n_atoms, const std::int32_t* label, std::int32_t k,
                      float g[3]) {
  float sum[3] = {0, 0, 0};
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= n_atoms; ++i) {
    if (at.type[i] <= 0 || label[i] != -k) continue;
    sum[0] += at.x[i];
    sum[1] += at.y[i];
    sum[2] += at.z[i];
    ++n;
  }
  for (int r = 0; r < 3; ++r) g[r] = n > 0 ? sum[r] / static_cast<float>(n) : 0.0f;
  return n;
}

}  // namespace

void assemble_fragments(AtomList& at, std::int32_t n_atoms, const CellSymmetry& sym, std::int32_t* label,
                        std::int32_t* size) {
  for (std::int32_t r = 1; r <= n_atoms; ++r)
    if (label[r] == r && at.type[r] > 0) place_fragment(at, n_atoms, sym, r, label);

  std::int32_t first = 0;
  for (std::int32_t i = 1; i <= n_atoms; ++i) size[i] = 0;
  for (std::int32_t i = 1; i <= n_atoms; ++i) {
    if (at.type[i] <= 0 || label[i] >= 0) continue;
    if (first == 0) first = -label[i];
    ++size[-label[i]];
  }
  if (first == 0) return;

  float g_all[3];
  std::int32_t n_all = centroid(at, n_atoms, label, first, g_all);
  size[first] = -size[first];
  for (;;) {
    std::int32_t k = 0;
    for (std::int32_t i = 1; i <= n_atoms; ++i)
      if (size[i] > 0 && (k == 0 || size[i] > size[k])) k = i;
    if (k == 0) return;

    float g[3];
    const std::int32_t n = centroid(at, n_atoms, label, k, g);
    float best = 9.0e9f;
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float u[3] = {0, 0, 0};
    for (int o = 1; o <= sym.n_operators; ++o) {
      const float* op = sym.op(o).rotation.data();
      for (int c = 1; c <= sym.n_centrings; ++c) {
        const float sign = sym.record(c)[0];
        float im[3];
        image_of(sym, o, c, g, im);
        const float d[3] = {reduce_offset_difference(im[0] - g_all[0]), reduce_offset_difference(im[1] - g_all[1]),
                            reduce_offset_difference(im[2] - g_all[2])};
        const float q = torqa::distance_squared(sym.cell, d[0], d[1], d[2]);
        // Among equally near images the later operation wins.
        if (q > best) continue;
        best = q;
        for (int e = 0; e < 9; ++e) m[e] = sign * op[e];
        for (int r = 0; r < 3; ++r)
          u[r] = g_all[r] + d[r] - (m[3 * r] * g[0] + m[3 * r + 1] * g[1] + m[3 * r + 2] * g[2]);
      }
    }
    float sum[3] = {0, 0, 0};
    for (std::int32_t i = 1; i <= n_atoms; ++i) {
      if (at.type[i] <= 0 || label[i] != -k) continue;
      const float x[3] = {at.x[i], at.y[i], at.z[i]};
      at.x[i] = m[0] * x[0] + m[1] * x[1] + m[2] * x[2] + u[0];
      at.y[i] = m[3] * x[0] + m[4] * x[1] + m[5] * x[2] + u[1];
      at.z[i] = m[6] * x[0] + m[7] * x[1] + m[8] * x[2] + u[2];
      sum[0] += at.x[i];
      sum[1] += at.y[i];
      sum[2] += at.z[i];
    }
    const float total = static_cast<float>(n_all + n);
    for (int r = 0; r < 3; ++r) g_all[r] = (static_cast<float>(n_all) * g_all[r] + sum[r]) / total;
    n_all += n;
    size[k] = -size[k];
  }
}

}  // namespace torqad
