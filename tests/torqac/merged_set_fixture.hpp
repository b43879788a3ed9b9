// Test fixture - merged reflections held in owned vectors, with a view for the routines.
#pragma once
#include <vector>

#include "torqac/merged_set.hpp"

namespace torqac::testing {

// One merged record as the merge leaves it.
struct Record {
  // The defaults describe an entry with no F+ or F-, so each test sets only the fields it cares
  // about.
  int h = 0, k = 0, l = 0;
  float intensity = 0, sigma_mean = 1;
  float f_plus = 0, f_minus = 0, sigma = -999.0f;
  float epsilon_root = -1, norm_factor = 1, s_squared = 0;
  // The default data set flag of a merged record, as tests receive it unless they set another.
  int set_flag = 2;
  // The half means sit in the order of the comment, and add() copies them to the four columns in
  // that order.
  float half[4] = {-9.0e9f, -9.0e9f, -9.0e9f, -9.0e9f};  // plus_a, minus_a, plus_b, minus_b
};

// One vector per merged column, all kept at the same length by resize() and add().
struct OwnedSet {
  std::vector<int> set_flag, index_h, index_k, index_l, order_or_alpha;
  std::vector<float> intensity, f_plus, f_minus, half_plus_a, half_minus_a, half_plus_b, half_minus_b, sigma,
      sigma_mean, epsilon_root, norm_factor, s_squared;

  // Sizes every column to n with zero values; the default of 0 gives an empty set ready for add().
  explicit OwnedSet(std::size_t n = 0) { resize(n); }
  void resize(std::size_t n) {
    for (auto* v : {&set_flag, &index_h, &index_k, &index_l, &order_or_alpha}) v->resize(n);
    for (auto* v : {&intensity, &f_plus, &f_minus, &half_plus_a, &half_minus_a, &half_plus_b, &half_minus_b, &sigma,
                    &sigma_mean, &epsilon_root, &norm_factor, &s_squared}) {
      v->resize(n);
    }
  }
  // The length is read from intensity, valid because every column grows and shrinks together.
  std::size_t size() const { return intensity.size(); }
  // Gives the shared order_or_alpha column under its second use.
  std::vector<int>& alpha() { return order_or_alpha; }
  void add(const Record& r) {
    set_flag.push_back(r.set_flag);
    index_h.push_back(r.h);
    index_k.push_back(r.k);
    index_l.push_back(r.l);
    // Stores the 1-based reading order, so the first added record gets 1.
    order_or_alpha.push_back(static_cast<int>(order_or_alpha.size()) + 1);
    intensity.push_back(r.intensity);
    f_plus.push_back(r.f_plus);
    f_minus.push_back(r.f_minus);
    half_plus_a.push_back(r.half[0]);
    half_minus_a.push_back(r.half[1]);
    half_plus_b.push_back(r.half[2]);
    half_minus_b.push_back(r.half[3]);
    sigma.push_back(r.sigma);
    sigma_mean.push_back(r.sigma_mean);
    epsilon_root.push_back(r.epsilon_root);
    norm_factor.push_back(r.norm_factor);
    s_squared.push_back(r.s_squared);
  }
  // The columns go to the view in the order of MergedSetView's members; changing either order
  // silently swaps columns.
  MergedSetView view() {
    return {set_flag,    index_h,      index_k,     index_l,      order_or_alpha, intensity,
            f_plus,      f_minus,      half_plus_a, half_minus_a, half_plus_b, half_minus_b,
            sigma,       sigma_mean,   epsilon_root, norm_factor, s_squared};
  }
};

}  // namespace torqac::testing
