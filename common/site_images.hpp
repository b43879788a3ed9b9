// Site images - a fractional position under a space group: its images s (R x + t) + T, the
// nearest lattice image by a named rule, the shortest distance between two sites and the
// multiplicity of a special position.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "common/lattice_centring.hpp"
#include "common/operator_list.hpp"
#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"

namespace torqa {

// A fractional position or difference.
using SitePosition = std::array<float, 3>;

// The programs carry a centring translation with 99.5 added, so that a difference formed with
// it stays positive for any site within a few cells and its truncation is the floor.
inline constexpr float kCentringTranslationBias = 99.5f;

// The most operators a group of the suite holds (the largest list a header reader keeps) and
// the most centring records: four centrings, each with and without the inversion.
inline constexpr std::size_t kMaxSiteOperators = 192;
inline constexpr std::size_t kMaxCentringRecords = 8;

// How a fractional difference becomes the difference to the nearest lattice image. Each
// program keeps its own, since the two differ in the last bit and at the half-way points.
enum class SiteRounding {
  // v - floor(v + 0.5) of the plain difference: into [-0.5, 0.5), a half going down.
  Floor,
  // v - 0.5 - trunc(v) of a difference that carries the 99.5 of the centring translation
  // (positive, so truncation is the floor). The form v - trunc(v) - 0.5 gives the same bits
  // for every v >= 0, which the 99.5 guarantees.
  OffsetTruncate,
};

inline float reduce_by_floor(float v) { return v - std::floor(v + 0.5f); }
inline float reduce_offset(float v) { return v - 0.5f - std::trunc(v); }

inline float reduce_site_difference(float v, SiteRounding rounding) {
  return rounding == SiteRounding::Floor ? reduce_by_floor(v) : reduce_offset(v);
}

// The order in which the image of x, the other site y and the centring translation T are
// summed into the difference (s r is the rotated image s (R x + t)). T is the plain
// translation under Floor and the translation plus 99.5 under OffsetTruncate.
enum class SiteDifferenceOrder {
  ImageFirst,       // (s r + T) - y
  SiteFirst,        // (y - s r) + T
  DifferenceFirst,  // (s r - y) + T
  SiteMinusImage,   // y - (s r + T)
};

// A rounding with its summing order: how a program turns an image and a site into the
// nearest-image difference.
struct SiteRule {
  SiteRounding rounding;
  SiteDifferenceOrder order;
};

// The rules the programs use, by what each has always summed.
// torqad's peak search and DSUL, torqae's revised sites: floor of (image - site).
inline constexpr SiteRule kFloorOfImageMinusSite{SiteRounding::Floor, SiteDifferenceOrder::ImageFirst};
// torqad's fragment packing test: floor of (site - image).
inline constexpr SiteRule kFloorOfSiteMinusImage{SiteRounding::Floor, SiteDifferenceOrder::SiteMinusImage};
// torqad's result files, peak report, fragment assembly, Patterson seeding and Patterson
// vectors: (image + T + 99.5) - site, truncated.
inline constexpr SiteRule kOffsetImageFirst{SiteRounding::OffsetTruncate, SiteDifferenceOrder::ImageFirst};
// torqad's PATFOM: the Patterson vector site - image first, then T + 99.5, truncated.
inline constexpr SiteRule kOffsetVectorFirst{SiteRounding::OffsetTruncate, SiteDifferenceOrder::SiteFirst};
// torqad's random start: (image - site) + T + 99.5, truncated.
inline constexpr SiteRule kOffsetDifferenceFirst{SiteRounding::OffsetTruncate, SiteDifferenceOrder::DifferenceFirst};

// A centring record: the sign of the inversion (+1, or -1 for the centrosymmetric images) and
// the centring translation, as the plain translation and as the biased one. The plain
// translation is the biased one less 99.5, which is what every program has always added (a
// third comes back as 0.3333359, not 0.3333333).
struct CentringRecord {
  float sign = 1;
  SitePosition translation{};
  SitePosition biased{kCentringTranslationBias, kCentringTranslationBias, kCentringTranslationBias};
};

// A position moved onto the special position it lies on, with its multiplicity (the images
// that fall onto it, itself counted); `refused` when an image came closer than the limit.
struct SpecialPosition {
  SitePosition x{};
  int multiplicity = 1;
  bool refused = false;
};

// How a special position is found: images within `tolerance` A^2 fall onto the site (their
// mean is taken, three times); with `closest` above 0 an image nearer than sqrt(closest) A
// refuses the site. A Patterson map's special positions take the images without the
// translations and, for a group without an inversion centre, first the images through the
// origin (`origin_images`).
struct SpecialPositionRule {
  float tolerance = 0.1f;
  float closest = 0;
  bool translations = true;
  bool origin_images = false;
};

// The image of a site nearest another: the squared distance, the reduced difference
// (image - site as the rule forms it), which operator and record, and which of several sites.
struct NearestImage {
  float distance_squared = 9.0e9f;
  SitePosition difference{};
  int op = -1;
  int record = -1;
  int site = -1;
};

// The cell's direct metric with the group's operators and centring records, formed once.
// Records come sign +1 first (the identity record first), then, for a group with an inversion
// centre, each centring again with sign -1. Images are numbered operator-major: operator k
// (0 the identity) with record c.
class SiteImages {
 public:
  SiteImages() = default;
  // The operators (identity first) and the lattice's centring translations (the zero vector
  // first); with `inversion` each centring comes again with the inversion. A list beyond the
  // fixed capacity is a fatal error.
  SiteImages(const UnitCell& cell, std::span<const SymmetryOperator> operators,
             std::span<const CentringVector> centrings, bool inversion);
  // An instruction file's list: the inversion when its LATT is positive.
  SiteImages(const UnitCell& cell, const OperatorList& list)
      : SiteImages(cell, list.operators, list.centrings, list.centrosymmetric()) {}

  int operator_count() const { return n_operators_; }
  int record_count() const { return n_records_; }
  // Centrings of the lattice, each counted once (the records of sign +1).
  int centring_count() const { return n_centrings_; }
  bool inversion() const { return n_records_ > n_centrings_; }
  const SymmetryOperator& op(int k) const { return operators_[static_cast<std::size_t>(k)]; }
  const CentringRecord& record(int c) const { return records_[static_cast<std::size_t>(c)]; }
  std::span<const SymmetryOperator> operators() const {
    return {operators_.data(), static_cast<std::size_t>(n_operators_)};
  }
  std::span<const float, 6> metric() const { return metric_; }

  // R x + t of operator k, each row summed r1 x + r2 y + r3 z + t.
  SitePosition rotated(int k, const SitePosition& x) const { return rotate(operators_[static_cast<std::size_t>(k)], x); }
  static SitePosition rotate(const SymmetryOperator& o, const SitePosition& x) {
    const float* m = o.rotation.data();
    const float* t = o.translation.data();
    return {m[0] * x[0] + m[1] * x[1] + m[2] * x[2] + t[0], m[3] * x[0] + m[4] * x[1] + m[5] * x[2] + t[1],
            m[6] * x[0] + m[7] * x[1] + m[8] * x[2] + t[2]};
  }
  // R x alone, without the translation (the images of a Patterson vector).
  SitePosition rotated_without_translation(int k, const SitePosition& x) const {
    const float* m = operators_[static_cast<std::size_t>(k)].rotation.data();
    return {m[0] * x[0] + m[1] * x[1] + m[2] * x[2], m[3] * x[0] + m[4] * x[1] + m[5] * x[2],
            m[6] * x[0] + m[7] * x[1] + m[8] * x[2]};
  }

  // The image s (R x + t) + T of x under operator k and record c, T plain.
  SitePosition image(int k, int c, const SitePosition& x) const { return centred(rotated(k, x), c); }
  // s r + T of an already rotated image r; with the biased T under OffsetTruncate.
  SitePosition centred(const SitePosition& r, int c, SiteRounding rounding = SiteRounding::Floor) const {
    const CentringRecord& rec = records_[static_cast<std::size_t>(c)];
    const SitePosition& t = rounding == SiteRounding::Floor ? rec.translation : rec.biased;
    return {rec.sign * r[0] + t[0], rec.sign * r[1] + t[1], rec.sign * r[2] + t[2]};
  }

  // The reduced difference between the rotated image r under record c and the site y, summed
  // and rounded by the rule.
  SitePosition difference(const SitePosition& r, int c, const SitePosition& y, SiteRule rule) const {
    const CentringRecord& rec = records_[static_cast<std::size_t>(c)];
    const SitePosition& t = rule.rounding == SiteRounding::Floor ? rec.translation : rec.biased;
    SitePosition d;
    for (std::size_t i = 0; i < 3; ++i) {
      const float sr = rec.sign * r[i];
      float v;
      switch (rule.order) {
        case SiteDifferenceOrder::ImageFirst: v = (sr + t[i]) - y[i]; break;
        case SiteDifferenceOrder::SiteFirst: v = (y[i] - sr) + t[i]; break;
        case SiteDifferenceOrder::DifferenceFirst: v = (sr - y[i]) + t[i]; break;
        default: v = y[i] - (sr + t[i]); break;
      }
      d[i] = reduce_site_difference(v, rule.rounding);
    }
    return d;
  }

  // Squared length in A^2 of a fractional difference, coefficients first in single
  // precision: the one order every program's site distances are summed in.
  float distance_squared(const SitePosition& d) const { return torqa::distance_squared(metric_, d[0], d[1], d[2]); }

  // Calls visit(r, c) for each image of x, r = R x + t of an operator and c a record, operator
  // by operator and record by record (x itself first), for a caller that forms s r + T with
  // `centred` or the difference to a site by a rule with `difference`. Stops at the first visit
  // that answers true, and answers whether one did.
  template <class Visit>
  bool for_each_image(const SitePosition& x, Visit&& visit) const {
    for (int k = 0; k < n_operators_; ++k) {
      const SitePosition r = rotated(k, x);
      for (int c = 0; c < n_records_; ++c) {
        if (visit(r, c)) return true;
      }
    }
    return false;
  }

  // The shortest squared distance between y and any image of x (x's own position included).
  float shortest_distance_squared(const SitePosition& x, const SitePosition& y, SiteRule rule) const;

  // The image of x nearest to any of the sites (xs, ys, zs), searched operator by operator,
  // then site by site, then record by record; among equally near images the first found.
  NearestImage nearest_image(const SitePosition& x, std::span<const float> xs, std::span<const float> ys,
                             std::span<const float> zs, SiteRule rule) const;

  // Which of several equally near images a search keeps.
  enum class Tie { First, Last };
  // The image of x nearest the one site y, operator by operator, then record by record; among
  // equally near images the first found or the last.
  NearestImage nearest_image(const SitePosition& x, const SitePosition& y, SiteRule rule, Tie tie) const;
  // The first image of x, operator by operator, then record by record, that lies within the
  // limit of y (d^2 <= limit_squared); op -1 and 9e9 when none does.
  NearestImage first_image_within(const SitePosition& x, const SitePosition& y, float limit_squared,
                                  SiteRule rule) const;
  // How many images of x lie within the limit of y (d^2 <= limit_squared): every contact counts.
  int images_within(const SitePosition& x, const SitePosition& y, float limit_squared, SiteRule rule) const;
  // The shortest squared distance between x and its own images other than x itself (the
  // identity with the first record): the centring translations and the inversion count.
  float shortest_distance_to_own_images_squared(const SitePosition& x, SiteRule rule) const;

  // x moved onto its special position, with its multiplicity: the images other than x itself
  // (the first image of each pass) that lie within the tolerance of x, under the rule's
  // rounding of image - x.
  SpecialPosition special_position(const SitePosition& x, const SpecialPositionRule& rule,
                                   SiteRounding rounding = SiteRounding::Floor) const;

 private:
  std::array<SymmetryOperator, kMaxSiteOperators> operators_{};
  std::array<CentringRecord, kMaxCentringRecords> records_{};
  std::array<float, 6> metric_{};
  int n_operators_ = 1;
  int n_centrings_ = 1;
  int n_records_ = 1;
};

}  // namespace torqa
