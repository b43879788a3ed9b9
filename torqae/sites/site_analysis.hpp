// Density at heavy-atom sites and revised sites - the site analysis of the final map: densities, peak and hole search, special positions and neighbours.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/printer.hpp"
#include "common/site_images.hpp"
#include "torqae/sites/hat_file.hpp"

namespace torqae {

// The map in sigma units on the slab grid with its halo layers: point (i, j, k), with
// 0 <= i < nx, 0 <= j < ny and -extra_layers <= k < nz + extra_layers, at entry
// (k + extra_layers) nx ny + j nx + i, at the fractional position
// (i/nx, j/ny, z_min + k dz), dz = (z_max - z_min)/(nz - 1). Along a and b the grid covers
// the cell and wraps around.
struct SiteMap {
  std::span<float> values;
  // For each map point, at the same entry as in `values`, the number of the lowest-numbered
  // slab point equivalent to it by symmetry; slab point (i, j, k) has the number
  // k nx ny + j nx + i + 1.
  std::span<const std::int32_t> equivalent_points;
  int nx = 0, ny = 0, nz = 0, extra_layers = 0;
  float z_min = 0, z_max = 0;
};

// The input sites: fractional coordinates and occupancy times Z.
struct InputSites {
  std::span<const float> x, y, z, weight;
  int count = 0;
};

// A revised site: fractional position, height in map sigma units (negative for a hole) and,
// once it is reported, its multiplicity.
struct RevisedSite {
  std::array<float, 3> x{};
  float height = 0;
  int multiplicity = 1;
};

using Fractional = torqa::SitePosition;

// Distances and images in the cell come from the table's site images (the operators and the
// centrings without the inversion); a site's nearest image is its difference by the floor of
// image - site.
inline constexpr torqa::SiteRule kSiteRule = torqa::kFloorOfImageMinusSite;

// The map density at each input site, interpolated at the image nearest the middle of the
// slab; prints the density table when there are input sites.
std::vector<float> density_at_sites(const torqa::Printer& out, const SiteMap& map, const torqa::SiteImages& images,
                                    const InputSites& sites);

// The peaks and holes of at least threshold sigma, one per set of equivalents, merged within
// 0.32 A of an earlier one and ordered by decreasing |height|. At most `capacity` sites are
// kept; when the list is full the threshold rises and weaker sites make room.
std::vector<RevisedSite> find_revised_sites(const SiteMap& map, const torqa::SiteImages& images, float threshold,
                                            std::int64_t capacity);

// The table of revised sites with the distances to the nearest input site and the nearest
// revised ones, each row followed by the site's atom line in the heavy-atom site file. The
// sites take their special positions (images within 0.1 A^2 fall onto a site) and the image
// nearest the nearest input site.
// `cross_fourier` (phases from a phase file with a substructure) shows the revised
// neighbours only.
void report_revised_sites(const torqa::Printer& out, std::ostream& hat, const std::string& sfac_line,
                          const torqa::SiteImages& images, const InputSites& sites,
                          std::vector<RevisedSite>& revised, bool cross_fourier);

// The whole site analysis of the final map: the density table, the revised sites, their
// table and the heavy-atom site file.
void analyse_sites(const torqa::Printer& out, std::ostream& hat, const HatHeader& header, const SiteMap& map,
                   const torqa::SiteImages& images, const InputSites& sites, float threshold,
                   std::int64_t capacity, bool cross_fourier);

}  // namespace torqae
