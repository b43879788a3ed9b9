// Density at heavy-atom sites and revised sites - the site analysis of the final map: densities, peak and hole search, special positions and neighbours.
#include "torqae/sites/site_analysis.hpp"

#include <algorithm>
#include <cmath>

#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/unit_cell.hpp"

namespace torqae {

using torqa::format_fixed;
using torqa::format_int;

namespace {

// Images within this (A^2) of a site stand on it.
constexpr float kSameSiteDistanceSquared = 0.1f;

// Map values with the grid wrapping along a and b; along c the layer stays within the
// layers the map holds.
class MapAccess {
 public:
  explicit MapAccess(const SiteMap& map)
      : map_(map), layer_(static_cast<std::int64_t>(map.nx) * map.ny) {}

  std::int64_t entry(int i, int j, int k) const {
    i = wrap(i, map_.nx);
    j = wrap(j, map_.ny);
    k = std::clamp(k, -map_.extra_layers, map_.nz - 1 + map_.extra_layers);
    return (static_cast<std::int64_t>(k) + map_.extra_layers) * layer_ + static_cast<std::int64_t>(j) * map_.nx + i;
  }
  float& at(int i, int j, int k) const { return map_.values[static_cast<size_t>(entry(i, j, k))]; }

  float dz() const { return map_.nz > 1 ? (map_.z_max - map_.z_min) / static_cast<float>(map_.nz - 1) : 1.0f; }

 private:
  static int wrap(int i, int n) {
    if (i < 0) return i + n;
    if (i >= n) return i - n;
    return i;
  }
  const SiteMap& map_;
  std::int64_t layer_;
};

}  // namespace

std::vector<float> density_at_sites(const torqa::Printer& out, const SiteMap& map, const torqa::SiteImages& images,
                                    const InputSites& sites) {
  std::vector<float> density;
  if (sites.count <= 0) return density;
  MapAccess grid(map);
  out.both("");
  out.both(" Density (in map sigma units) at input heavy atom sites");
  out.both("");
  out.both("  Site     x        y        z     occ*Z    density");
  float dz = grid.dz();
  float zc = map.z_min + 0.5f * static_cast<float>(map.nz) * dz;
  for (int n = 0; n < sites.count; ++n) {
    size_t s = static_cast<size_t>(n);
    Fractional p{sites.x[s], sites.y[s], sites.z[s]};
    // The image whose c coordinate lies nearest the middle of the slab, so that it and its
    // neighbours along c lie within the layers the map holds.
    Fractional best{};
    float best_d = 0.0f, best_abs = 0.0f;
    bool found = false;
    images.for_each_image(p, [&](const Fractional& r, int c) {
      const Fractional image = images.centred(r, c);
      const float d = torqa::reduce_by_floor(image[2] - zc);
      if (!found || std::fabs(d) < best_abs) {
        best = image;
        best_d = d;
        best_abs = std::fabs(d);
        found = true;
      }
      return false;
    });
    float uz = (zc + best_d - map.z_min) / dz;
    int k = torqa::nint(uz);
    float fz = uz - static_cast<float>(k);
    float ux = (best[0] - std::floor(best[0])) * static_cast<float>(map.nx);
    int i = torqa::nint(ux);
    float fx = ux - static_cast<float>(i);
    if (i == map.nx) i = 0;
    float uy = (best[1] - std::floor(best[1])) * static_cast<float>(map.ny);
    int j = torqa::nint(uy);
    float fy = uy - static_cast<float>(j);
    if (j == map.ny) j = 0;
    float rho = (1.0f - fx * fx - fy * fy - fz * fz) * grid.at(i, j, k) +
                0.5f * ((fx * fx - fx) * grid.at(i - 1, j, k) + (fx * fx + fx) * grid.at(i + 1, j, k) +
                        (fy * fy - fy) * grid.at(i, j - 1, k) + (fy * fy + fy) * grid.at(i, j + 1, k) +
                        (fz * fz - fz) * grid.at(i, j, k - 1) + (fz * fz + fz) * grid.at(i, j, k + 1));
    density.push_back(rho);
    out.both(format_int(n + 1, 5) + format_fixed(p[0], 9, 4) + format_fixed(p[1], 9, 4) + format_fixed(p[2], 9, 4) +
             format_fixed(sites.weight[s], 9, 4) + format_fixed(rho, 9, 2));
  }
  out.flush();
  return density;
}

namespace {

// Half the parabola shift along one axis in grid steps, and its term of the height
// correction; no shift when the three values do not curve the way the extremum does.
struct AxisFit {
  float shift = 0;
  float correction = 0;
};

AxisFit fit_axis(float minus, float centre, float plus, bool peak) {
  AxisFit fit;
  float den = minus + plus - 2.0f * centre;
  bool curved = peak ? den < -1e-12f : den > 1e-12f;
  if (!curved) return fit;
  float delta = (minus - plus) / den;
  fit.shift = 0.5f * delta;
  fit.correction = (minus - plus) * delta;
  return fit;
}

// Index of the first revised site that lies within 0.32 A of an image of p, or -1.
std::int64_t duplicate_of(const Fractional& p, const torqa::SiteImages& images, const std::vector<RevisedSite>& sites) {
  std::int64_t twin = -1;
  images.for_each_image(p, [&](const Fractional& r, int c) {
    for (size_t s = 0; s < sites.size(); ++s) {
      if (images.distance_squared(images.difference(r, c, sites[s].x, kSiteRule)) <= kSameSiteDistanceSquared) {
        twin = static_cast<std::int64_t>(s);
        return true;
      }
    }
    return false;
  });
  return twin;
}

// Decreasing |height| by a comb sort, whose order of equal heights the file keeps.
void comb_sort_by_height(std::vector<RevisedSite>& sites) {
  size_t n = sites.size();
  if (n < 2) return;
  size_t gap = n;
  while (true) {
    gap = static_cast<size_t>(static_cast<float>(gap) / 1.3f);
    if (gap < 1) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    bool exchanged = false;
    for (size_t i = 0; i + gap < n; ++i) {
      if (std::fabs(sites[i].height) < std::fabs(sites[i + gap].height)) {
        std::swap(sites[i], sites[i + gap]);
        exchanged = true;
      }
    }
    if (gap == 1 && !exchanged) break;
  }
}

// True when every value the search reads (the slab and the layer on each side of it) is the
// same: a map that is zero everywhere, or flat, has neither peaks nor holes, whatever the
// threshold.
bool map_is_flat(const SiteMap& map) {
  const std::int64_t layer = static_cast<std::int64_t>(map.nx) * map.ny;
  const int first = std::max(-1, -map.extra_layers), last = std::min(map.nz, map.nz - 1 + map.extra_layers);
  const std::int64_t begin = (static_cast<std::int64_t>(first) + map.extra_layers) * layer;
  const std::int64_t end = (static_cast<std::int64_t>(last) + map.extra_layers + 1) * layer;
  if (end <= begin) return true;
  const float level = map.values[static_cast<size_t>(begin)];
  for (std::int64_t e = begin + 1; e < end; ++e) {
    if (map.values[static_cast<size_t>(e)] != level) return false;
  }
  return true;
}

}  // namespace

std::vector<RevisedSite> find_revised_sites(const SiteMap& map, const torqa::SiteImages& images, float threshold,
                                            std::int64_t capacity) {
  std::vector<RevisedSite> sites;
  if (map_is_flat(map)) return sites;
  MapAccess grid(map);
  float dz = grid.dz();
  std::int64_t point = 0;
  for (int k = 0; k < map.nz; ++k) {
    for (int j = 0; j < map.ny; ++j) {
      for (int i = 0; i < map.nx; ++i) {
        ++point;
        // Each set of symmetry-equivalent grid points is examined at its lowest-numbered member.
        if (map.equivalent_points[static_cast<size_t>(grid.entry(i, j, k))] != point) continue;
        float rho = grid.at(i, j, k);
        bool peak = rho >= threshold;
        bool hole = rho <= -threshold;
        if (!peak && !hole) continue;
        for (int dk = -1; dk <= 1 && (peak || hole); ++dk) {
          for (int dj = -1; dj <= 1; ++dj) {
            for (int di = -1; di <= 1; ++di) {
              if (di == 0 && dj == 0 && dk == 0) continue;
              float v = grid.at(i + di, j + dj, k + dk);
              if (v > rho) peak = false;
              if (v < rho) hole = false;
            }
          }
        }
        if (!peak && !hole) continue;
        AxisFit fa = fit_axis(grid.at(i - 1, j, k), rho, grid.at(i + 1, j, k), peak);
        AxisFit fb = fit_axis(grid.at(i, j - 1, k), rho, grid.at(i, j + 1, k), peak);
        AxisFit fc = fit_axis(grid.at(i, j, k - 1), rho, grid.at(i, j, k + 1), peak);
        float height = rho - 0.125f * (fa.correction + fb.correction + fc.correction);
        Fractional x{(static_cast<float>(i) + fa.shift) / static_cast<float>(map.nx),
                     (static_cast<float>(j) + fb.shift) / static_cast<float>(map.ny),
                     map.z_min + (static_cast<float>(k) + fc.shift) * dz};
        std::int64_t twin = duplicate_of(x, images, sites);
        if (twin >= 0) {
          RevisedSite& earlier = sites[static_cast<size_t>(twin)];
          if (std::fabs(earlier.height) < std::fabs(height)) {
            earlier.x = x;
            earlier.height = height;
          }
          grid.at(i, j, k) += 0.0001f;
          continue;
        }
        bool dropped = false;
        while (static_cast<std::int64_t>(sites.size()) >= capacity) {
          // A full list keeps the strongest sites: the threshold rises until weaker ones go.
          threshold += 0.1f;
          if (threshold > std::fabs(height)) {
            dropped = true;
            break;
          }
          std::erase_if(sites, [threshold](const RevisedSite& s) { return std::fabs(s.height) < threshold; });
        }
        if (dropped) continue;
        sites.push_back(RevisedSite{x, height, 1});
        grid.at(i, j, k) += 0.0001f;
      }
    }
  }
  comb_sort_by_height(sites);
  return sites;
}

namespace {

constexpr float kNoSiteDistanceSquared = 999980.0f;
constexpr size_t kNeighbours = 4;
constexpr size_t kNeighbourTextLength = 43;

struct Neighbour {
  float d2;
  int number;
};

// "3/0.52  1/3.41 2/7.10 ": the nearest input site, then up to four revised neighbours.
std::string neighbour_text(int input_site, float input_d2, const std::vector<Neighbour>& list, bool cross_fourier) {
  std::string text = format_int(input_site, 5) + "/" + format_fixed(std::sqrt(input_d2), 8, 2) + "#";
  for (const Neighbour& n : list) text += "#" + format_int(n.number, 5) + "/" + format_fixed(std::sqrt(n.d2), 8, 2);
  if (list.size() < kNeighbours) text += "#";
  if (cross_fourier) text.replace(0, std::min<size_t>(16, text.size()), std::min<size_t>(16, text.size()), ' ');
  std::string result;
  for (char ch : text) {
    if (ch == ' ') continue;
    result += ch == '#' ? ' ' : ch;
  }
  if (result.size() > kNeighbourTextLength) result.resize(kNeighbourTextLength);
  return result;
}

}  // namespace

void report_revised_sites(const torqa::Printer& out, std::ostream& hat, const std::string& sfac_line,
                          const torqa::SiteImages& images, const InputSites& sites,
                          std::vector<RevisedSite>& revised, bool cross_fourier) {
  out.both("");
  out.both(cross_fourier ? " Site    x       y       z   h(sig)  near sites"
                         : " Site    x       y       z  h(sig) near old  near new");
  out.flush();
  float top = revised.empty() ? 0.0f : revised.front().height;
  std::vector<Neighbour> list;
  list.reserve(kNeighbours + 1);
  for (size_t r = 0; r < revised.size(); ++r) {
    RevisedSite& site = revised[r];
    const torqa::SpecialPosition special =
        images.special_position(site.x, torqa::SpecialPositionRule{.tolerance = kSameSiteDistanceSquared});
    site.x = special.x;
    site.multiplicity = special.multiplicity;
    const Fractional p = special.x;

    int nearest_input = 0;
    float nearest_d2 = kNoSiteDistanceSquared;
    list.clear();
    // Image by image, the input sites and then the revised ones, so that of equal distances
    // the first found stays.
    images.for_each_image(p, [&](const Fractional& r_image, int c) {
      for (int t = 0; t < sites.count; ++t) {
        size_t s = static_cast<size_t>(t);
        Fractional other{sites.x[s], sites.y[s], sites.z[s]};
        Fractional o = images.difference(r_image, c, other, kSiteRule);
        float d2 = images.distance_squared(o);
        if (d2 < nearest_d2) {
          // The site is reported at its image next to the input site it revises.
          nearest_d2 = d2;
          nearest_input = t + 1;
          site.x = {other[0] + o[0], other[1] + o[1], other[2] + o[2]};
        }
      }
      for (size_t t = 0; t < revised.size(); ++t) {
        float d2 = images.distance_squared(images.difference(r_image, c, revised[t].x, kSiteRule));
        if (t == r && d2 < kSameSiteDistanceSquared) continue;
        if (list.size() == kNeighbours && d2 >= list.back().d2) continue;
        auto at = std::upper_bound(list.begin(), list.end(), d2,
                                   [](float v, const Neighbour& n) { return v < n.d2; });
        list.insert(at, Neighbour{d2, static_cast<int>(t + 1)});
        if (list.size() > kNeighbours) list.pop_back();
      }
      return false;
    });
    int number = static_cast<int>(std::min<size_t>(r + 1, 9999));
    out.both(format_int(number, 4) + format_fixed(site.x[0], 8, 4) + format_fixed(site.x[1], 8, 4) +
             format_fixed(site.x[2], 8, 4) + format_fixed(site.height, 6, 1) + "  " +
             neighbour_text(nearest_input, nearest_d2, list, cross_fourier));
    out.flush();
    // The file keeps the strongest sites only, so that every name stays unique.
    if (r < static_cast<size_t>(kMaxHatSites)) {
      hat << hat_atom_line(static_cast<int>(r + 1), sfac_line, site.x, site.height, site.multiplicity, top) << '\n';
    }
  }
}

void analyse_sites(const torqa::Printer& out, std::ostream& hat, const HatHeader& header, const SiteMap& map,
                   const torqa::SiteImages& images, const InputSites& sites, float threshold,
                   std::int64_t capacity, bool cross_fourier) {
  density_at_sites(out, map, images, sites);
  std::vector<RevisedSite> revised = find_revised_sites(map, images, threshold, capacity);
  for (const std::string& line : hat_header_lines(header)) hat << line << '\n';
  report_revised_sites(out, hat, header.sfac_line, images, sites, revised, cross_fourier);
  for (const std::string& line : hat_closing_lines()) hat << line << '\n';
}

}  // namespace torqae
