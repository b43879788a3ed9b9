// Site images - the group's operators and centring records formed once, the shortest distance,
// the nearest image among sites and the special position.
#include "common/site_images.hpp"

#include "common/program_error.hpp"

#include <algorithm>

namespace torqa {

// Copies the metric and operators, then builds the centring records: one pass with sign +1 and,
// with the inversion, a second with sign -1 over the same centrings. For example, two centrings
// with the inversion give four records and a centring count of 2. An empty operator list gets one
// default operator, and an empty centring list gets one default record.
SiteImages::SiteImages(const UnitCell& cell, std::span<const SymmetryOperator> operators,
                       std::span<const CentringVector> centrings, bool inversion) {
  if (operators.size() > kMaxSiteOperators) fail("TOO MANY SYMMETRY OPERATORS");
  const std::size_t n_signs = inversion ? 2 : 1;
  // The check comes before any record is written into the fixed array. Four centrings with the
  // inversion make exactly eight records and pass; five centrings with the inversion fail.
  if (centrings.size() * n_signs > kMaxCentringRecords) fail("TOO MANY LATTICE CENTRING VECTORS");
  metric_ = cell.metric;
  n_operators_ = 0;
  for (const SymmetryOperator& op : operators) operators_[static_cast<std::size_t>(n_operators_++)] = op;
  if (n_operators_ == 0) operators_[static_cast<std::size_t>(n_operators_++)] = SymmetryOperator{};
  n_records_ = 0;
  for (std::size_t s = 0; s < n_signs; ++s) {
    for (const CentringVector& t : centrings) {
      CentringRecord& r = records_[static_cast<std::size_t>(n_records_++)];
      r.sign = s == 0 ? 1.0f : -1.0f;
      for (std::size_t i = 0; i < 3; ++i) {
        r.biased[i] = t[i] + kCentringTranslationBias;
        // The plain translation is taken back out of the biased one rather than copied from t, so
        // it carries the same single-precision rounding.
        r.translation[i] = r.biased[i] - kCentringTranslationBias;
      }
    }
  }
  if (n_records_ == 0) records_[static_cast<std::size_t>(n_records_++)] = CentringRecord{};
  n_centrings_ = n_records_ / static_cast<int>(n_signs);
}

namespace {

// The loops below with the rule fixed, so that the compiler folds its choice out of them.
template <SiteRounding R, SiteDifferenceOrder O>
float shortest_with(const SiteImages& g, const SitePosition& x, const SitePosition& y) {
  // With the rule a compile-time constant, the switch inside difference resolves to one sum order
  // in each instantiation.
  constexpr SiteRule rule{R, O};
  // 9e9 is the starting value that any real image distance replaces.
  float best = 9.0e9f;
  for (int k = 0; k < g.operator_count(); ++k) {
    const SitePosition r = g.rotated(k, x);
    for (int c = 0; c < g.record_count(); ++c) {
      const float q = g.distance_squared(g.difference(r, c, y, rule));
      if (q < best) best = q;
    }
  }
  return best;
}

template <SiteRounding R>
float shortest_by_order(const SiteImages& g, const SitePosition& x, const SitePosition& y, SiteDifferenceOrder o) {
  switch (o) {
    case SiteDifferenceOrder::ImageFirst: return shortest_with<R, SiteDifferenceOrder::ImageFirst>(g, x, y);
    case SiteDifferenceOrder::SiteFirst: return shortest_with<R, SiteDifferenceOrder::SiteFirst>(g, x, y);
    case SiteDifferenceOrder::DifferenceFirst: return shortest_with<R, SiteDifferenceOrder::DifferenceFirst>(g, x, y);
    case SiteDifferenceOrder::SiteMinusImage: return shortest_with<R, SiteDifferenceOrder::SiteMinusImage>(g, x, y);
  }
  // This is reached only for an order value outside the four enumerators, which then sums as
  // ImageFirst.
  return shortest_with<R, SiteDifferenceOrder::ImageFirst>(g, x, y);
}

}  // namespace

float SiteImages::shortest_distance_squared(const SitePosition& x, const SitePosition& y, SiteRule rule) const {
  // The runtime rounding and order are turned into one of eight template instantiations.
  if (rule.rounding == SiteRounding::Floor) return shortest_by_order<SiteRounding::Floor>(*this, x, y, rule.order);
  return shortest_by_order<SiteRounding::OffsetTruncate>(*this, x, y, rule.order);
}

NearestImage SiteImages::nearest_image(const SitePosition& x, std::span<const float> xs, std::span<const float> ys,
                                       std::span<const float> zs, SiteRule rule) const {
  NearestImage best;
  // Extra entries in the longer coordinate spans are ignored.
  const std::size_t n = std::min({xs.size(), ys.size(), zs.size()});
  for (int k = 0; k < n_operators_; ++k) {
    const SitePosition r = rotated(k, x);
    for (std::size_t j = 0; j < n; ++j) {
      const SitePosition y{xs[j], ys[j], zs[j]};
      for (int c = 0; c < n_records_; ++c) {
        const SitePosition d = difference(r, c, y, rule);
        const float q = distance_squared(d);
        // The strict comparison keeps the first of equally near images in the order operator,
        // site, record.
        if (q < best.distance_squared) best = {q, d, k, c, static_cast<int>(j)};
      }
    }
  }
  return best;
}

NearestImage SiteImages::nearest_image(const SitePosition& x, const SitePosition& y, SiteRule rule, Tie tie) const {
  NearestImage best;
  for (int k = 0; k < n_operators_; ++k) {
    const SitePosition r = rotated(k, x);
    for (int c = 0; c < n_records_; ++c) {
      const SitePosition d = difference(r, c, y, rule);
      const float q = distance_squared(d);
      // Under Tie::Last an equal distance also replaces the best, so the last of equally near
      // images wins.
      if (tie == Tie::First ? q < best.distance_squared : !(q > best.distance_squared)) best = {q, d, k, c, 0};
    }
  }
  return best;
}

NearestImage SiteImages::first_image_within(const SitePosition& x, const SitePosition& y, float limit_squared,
                                            SiteRule rule) const {
  for (int k = 0; k < n_operators_; ++k) {
    const SitePosition r = rotated(k, x);
    for (int c = 0; c < n_records_; ++c) {
      const SitePosition d = difference(r, c, y, rule);
      const float q = distance_squared(d);
      // The first image in scan order within the limit is returned, even if a nearer one follows.
      if (q <= limit_squared) return {q, d, k, c, 0};
    }
  }
  // A default NearestImage, with op -1 and distance 9e9, means no image lay within the limit.
  return NearestImage{};
}

int SiteImages::images_within(const SitePosition& x, const SitePosition& y, float limit_squared,
                              SiteRule rule) const {
  int n = 0;
  for (int k = 0; k < n_operators_; ++k) {
    const SitePosition r = rotated(k, x);
    for (int c = 0; c < n_records_; ++c)
      if (distance_squared(difference(r, c, y, rule)) <= limit_squared) ++n;
  }
  return n;
}

float SiteImages::shortest_distance_to_own_images_squared(const SitePosition& x, SiteRule rule) const {
  float best = 9.0e9f;
  for (int k = 0; k < n_operators_; ++k) {
    const SitePosition r = rotated(k, x);
    for (int c = 0; c < n_records_; ++c) {
      // Only the identity operator with the first record is skipped, since that image is x itself.
      // Its centred and inverted images still count.
      if (k == 0 && c == 0) continue;
      const float q = distance_squared(difference(r, c, x, rule));
      if (q < best) best = q;
    }
  }
  return best;
}

SpecialPosition SiteImages::special_position(const SitePosition& start, const SpecialPositionRule& rule,
                                             SiteRounding rounding) const {
  // Each iteration averages x with the images that fell onto it, so the site moves toward the
  // special position over three rounds.
  constexpr int kIterations = 3;
  SpecialPosition result{start, 1, false};
  SitePosition& x = result.x;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    // m starts at 1 because x itself is counted in the multiplicity and in the mean.
    int m = 1;
    SitePosition sum{0.0f, 0.0f, 0.0f};
    // The images through the origin, -s R x + T, come first when asked for.
    for (int pass = rule.origin_images ? 0 : 1; pass < 2; ++pass) {
      const float turn = pass == 0 ? -1.0f : 1.0f;
      for (int k = 0; k < n_operators_; ++k) {
        // Pass 0 always rotates without the translation. Pass 1 adds t only when the rule asks for
        // translations.
        const SitePosition r = rule.translations && pass == 1 ? rotated(k, x) : rotated_without_translation(k, x);
        for (int c = 0; c < n_records_; ++c) {
          // This skip applies in both passes, so the image -x of pass 0 is also left out.
          if (k == 0 && c == 0) continue;
          const CentringRecord& rec = records_[static_cast<std::size_t>(c)];
          // OffsetTruncate needs the biased translation so that the truncation in reduce_offset
          // acts as a floor.
          const SitePosition& t = rounding == SiteRounding::Floor ? rec.translation : rec.biased;
          const float s = turn * rec.sign;
          SitePosition d;
          for (std::size_t i = 0; i < 3; ++i) d[i] = reduce_site_difference((s * r[i] + t[i]) - x[i], rounding);
          const float d2 = distance_squared(d);
          // A refusal returns at once. It keeps the multiplicity counted so far and x as moved by
          // earlier iterations.
          if (rule.closest > 0.0f && d2 < rule.closest) {
            result.multiplicity = m;
            result.refused = true;
            return result;
          }
          // The tolerance is inclusive: an image at exactly the tolerance falls onto the site.
          if (d2 <= rule.tolerance) {
            for (std::size_t i = 0; i < 3; ++i) sum[i] += d[i];
            ++m;
          }
        }
      }
    }
    // x's own zero difference is part of the mean. For example, one image at +0.02 gives m = 2, so
    // x moves by +0.01, half-way to it.
    for (std::size_t i = 0; i < 3; ++i) x[i] += sum[i] / static_cast<float>(m);
    // The multiplicity reported is the one from the last iteration.
    result.multiplicity = m;
  }
  return result;
}

}  // namespace torqa
