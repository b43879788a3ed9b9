// DSUL pair resolution - single E-map peaks explained as two atoms a bond length apart.
#pragma once
#include "torqad/maps/fourier.hpp"
#include "torqad/maps/peaks.hpp"
#include "common/numeric.hpp"
#include "common/site_images.hpp"
#include "common/unit_cell.hpp"
#include "torqad/core/solver_columns.hpp"

namespace torqad {

// The DSUL instruction: the number of pairs to resolve and their bond length in A.
struct DsulRule {
  std::int32_t pairs = 0;
  float distance = 0;
};
inline DsulRule dsul_rule(const ParameterBlock& par) {
  return {torqa::nint(par.word(kWordDsulNss)), par.word(kWordDsulDss)};
}

// E-maps with DSUL: splits single peaks of the accepted list into pairs of atoms a bond apart
// on the stored layers (grid z index -3 .. nz + 3, nx ny reals each), then drops the atoms
// that come closer than 1 A to an earlier one.
void resolve_pairs(PeakSearch& ps, const PeakColumns& peaks, const torqa::UnitCell& cell,
                   const torqa::SiteImages& images, const DsulRule& rule, const MapGrid& grid, const float* store);

}  // namespace torqad
