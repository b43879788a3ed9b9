// Fragment assembly - the atoms of each fragment moved next to each other, and the fragments next to the first one.
#pragma once
#include "common/site_images.hpp"
#include "torqad/plop/peak_report.hpp"
#include "torqad/core/solver.hpp"

#include <cstdint>

namespace torqad {

// Moves the active atoms 1..n_atoms to equivalent positions that show the fragments found by
// the contact analysis (label: lowest index of the fragment) as compact groups: each member
// onto the image that touches a member already placed, then the fragments, largest first,
// each onto the image whose centroid lies nearest the centroid of those already assembled.
// Placed atoms get their label negated; size(k) counts the placed atoms of fragment k (stored
// negated once the fragment has been moved as a whole).
void assemble_fragments(AtomList& atoms, std::int32_t n_atoms, const torqa::SiteImages& images, std::int32_t* label,
                        std::int32_t* size);

}  // namespace torqad
