// Operator text - reading and writing a symmetry operator as instruction and CIF files give
// it ("-X+Y, -X, 2/3+Z").
#include "common/operator_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "common/digit_number.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/text_lines.hpp"

namespace torqa {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A translation snapped to 24ths of the cell edge by truncation; whole cells are kept apart
// so that the snapping of the fraction does not depend on them.
float snapped_to_24ths(float t) {
  if (!std::isfinite(t)) return t;  // left for the caller's operator check to refuse
  const float whole = static_cast<float>(int_trunc(t));
  return whole + static_cast<float>(int_trunc(24.5f * (t - whole))) / 24.0f;
}

// A decimal translation this near a multiple of 1/24 of the edge is that multiple; the margin
// keeps a decimal written exactly 0.005 away (0.12 and 0.13 for 1/8) inside it whatever single
// precision made of it.
constexpr double kDecimalTo24thsTolerance = 0.005 + 1.0e-6;
// A fraction brought into the cell keeps its multiple of 1/24 through the rounding of single
// precision, and no more.
constexpr double kReducedTo24thsTolerance = 1.0e-5;
// Beyond a million cells a translation is no crystal's; it is left as written, for the operator
// check to judge.
constexpr double kLargest24thsTranslation = 1.0e6;
// A decimal written with this many places or fewer (.5, 1., 0.3) is exact at its value: half a
// unit of such a place (0.05, 0.5) would span other operators of a group, and a writer who means
// 1/2 or a whole cell writes it so. Longer decimals are exact only to half a unit of their last
// place.
constexpr int kMostPlacesOfAnExactDecimal = 1;

// A translation as the rules settle it, and how far settling moved it.
struct SettledTranslation {
  float value = 0;
  double moved = 0;
};

// A row's translation as the rules settle it: brought into [0, 1) of the cell, and a decimal (or
// a fraction brought into the cell) near a multiple of 1/24 made that multiple, as the fraction
// would give it (n/24 in single precision is the fraction's own correctly rounded value).
SettledTranslation settled_translation(float t, bool decimal, const OperatorTextRules& rules) {
  if (!std::isfinite(t)) return {t};  // left for the caller's operator check to refuse
  double v = t;
  bool reduced = false;
  if (rules.translations_into_cell && (v < 0.0 || v >= 1.0)) {
    v -= std::floor(v);
    reduced = true;
  }
  if (rules.decimals_as_24ths && (decimal || reduced) && std::fabs(v) <= kLargest24thsTranslation) {
    double n = std::nearbyint(24.0 * v);
    const double moved = std::fabs(v - n / 24.0);
    if (moved <= (decimal ? kDecimalTo24thsTolerance : kReducedTo24thsTolerance)) {
      if (rules.translations_into_cell && n == 24.0) n = 0.0;  // a whole cell is none
      return {static_cast<float>(n) / 24.0f, decimal ? moved : 0.0};
    }
  }
  if (!reduced) return {t};
  const float f = static_cast<float>(v);
  return {f < 1.0f ? f : 0.0f};
}

// Whole numbers wide enough for a term of thirty digits over its denominator.
using Wide = __int128;
// The largest denominator an exact sum keeps (a decimal of 30 places): sums and their multiples
// of 48 then stay far inside Wide for translations up to a million cells.
constexpr Wide kLargestExactDenominator = static_cast<Wide>(1000000000000000LL) * 1000000000000000LL;

Wide greatest_common_divisor(Wide a, Wide b) {
  if (a < 0) a = -a;
  while (b != 0) {
    const Wide r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// The largest whole number not above n/d (d > 0).
Wide floor_divided(Wide n, Wide d) {
  const Wide q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}

// A row's translation terms summed exactly, as a numerator over a positive denominator. It gives
// up where a term's digits or the sum outgrow what it can hold; the terms then stand only in
// single precision.
class ExactTranslation {
 public:
  // Adds sign * number / denominator, the number read from its digits.
  void add(float sign, const DigitNumber& number, Wide denominator) {
    if (!exact_) return;
    if (denominator <= 0) {
      exact_ = false;
      return;
    }
    Wide digits = 0;
    Wide scale = 1;
    bool point = false;
    // A number's text is kept up to 31 characters: a longer one is no longer whole.
    if (number.length >= static_cast<int>(sizeof number.text) - 1) {
      exact_ = false;
      return;
    }
    for (int i = 0; i < number.length; ++i) {
      const char c = number.text[i];
      if (c == '.') {
        point = true;
        continue;
      }
      digits = digits * 10 + (c - '0');
      if (point) scale *= 10;
    }
    if (denominator != 1) decimal_only_ = false;
    if (denominator > kLargestExactDenominator / scale) {
      exact_ = false;
      return;
    }
    add_fraction(sign < 0 ? -digits : digits, scale * denominator);
  }

  // The sum as settled by the rules, when it was kept exact and lies within a million cells.
  std::optional<SettledTranslation> settled(bool decimal, const OperatorTextRules& rules) const {
    if (!exact_) return std::nullopt;
    if (floor_divided(numerator_ < 0 ? -numerator_ : numerator_, denominator_) >
        static_cast<Wide>(kLargest24thsTranslation)) {
      return std::nullopt;
    }
    if (rules.snap_translations_to_24ths) {
      // The search program's 24ths, taken from the exact sum as from one term: whole cells apart
      // (they are dropped; that reader brings every translation into the cell), the fraction's
      // 24th by truncation of 24.5 times it.
      const Wide fraction = numerator_ % denominator_;
      const Wide n = 49 * fraction / (2 * denominator_);
      return SettledTranslation{static_cast<float>(n) / 24.0f};
    }
    Wide p = numerator_;
    if (rules.translations_into_cell) p -= floor_divided(p, denominator_) * denominator_;
    const Wide q = denominator_;
    if (rules.decimals_as_24ths && decimal) {
      // The nearest multiple of 1/24, and how far the sum lies from it.
      Wide n = floor_divided(48 * p + q, 2 * q);
      const double moved = std::fabs(static_cast<double>(24 * p - n * q) / (24.0 * static_cast<double>(q)));
      if (moved <= kDecimalTo24thsTolerance) {
        if (rules.translations_into_cell && n == 24) n = 0;  // a whole cell is none
        return SettledTranslation{static_cast<float>(n) / 24.0f, moved};
      }
    }
    return SettledTranslation{single_precision(p, q)};
  }

 private:
  void add_fraction(Wide n, Wide d) {
    const Wide g = greatest_common_divisor(denominator_, d);
    Wide scaled_sum = 0, scaled_term = 0, denominator = 0;
    if (__builtin_mul_overflow(numerator_, d / g, &scaled_sum) || __builtin_mul_overflow(n, denominator_ / g, &scaled_term) ||
        __builtin_add_overflow(scaled_sum, scaled_term, &numerator_) ||
        __builtin_mul_overflow(denominator_ / g, d, &denominator)) {
      exact_ = false;
      return;
    }
    const Wide common = greatest_common_divisor(numerator_, denominator);
    numerator_ /= common;
    denominator_ = denominator / common;
    if (denominator_ > kLargestExactDenominator) exact_ = false;
  }

  // p/q in single precision, in the bits a reader gives the same value written as one term: a
  // decimal through double precision (as its digits read whole give it), a fraction by the
  // division of its two whole numbers.
  float single_precision(Wide p, Wide q) const {
    constexpr Wide kFloatWhole = Wide{1} << 24;
    constexpr Wide kDoubleWhole = Wide{1} << 53;
    const Wide magnitude = p < 0 ? -p : p;
    if (!decimal_only_ && magnitude < kFloatWhole && q < kFloatWhole) {
      return static_cast<float>(p) / static_cast<float>(q);
    }
    if (magnitude < kDoubleWhole && q < kDoubleWhole) {
      return static_cast<float>(static_cast<double>(p) / static_cast<double>(q));
    }
    return static_cast<float>(static_cast<long double>(p) / static_cast<long double>(q));
  }

  Wide numerator_ = 0;
  Wide denominator_ = 1;
  bool exact_ = true;
  bool decimal_only_ = true;
};

}  // namespace

OperatorText read_symmetry_operator(std::string_view text, const OperatorTextRules& rules) {
  OperatorText out;
  float* rotation = out.op.rotation.data();
  float* translation = out.op.translation.data();
  const int length = static_cast<int>(text.size());
  auto at = [&](int i) { return i >= 0 && i < length ? text[static_cast<size_t>(i)] : ' '; };
  auto snapped = [&](float t) {
    if (rules.rotation_only) return 0.0f;
    return rules.snap_translations_to_24ths ? snapped_to_24ths(t) : t;
  };

  int row = 0;
  int row_start = 0;  // where the current row's text begins
  std::array<bool, 3> translation_given{};
  std::array<int, 3> translation_terms{};
  std::array<bool, 3> decimal_given{};  // a translation term of the row written with a point
  // A translation term of the row written to more places than an exact decimal has.
  std::array<bool, 3> rounded_decimal_given{};
  std::array<double, 3> half_units{};  // half a unit of the last place of each such term
  std::array<ExactTranslation, 3> exact{};
  float coefficient = 1;
  DigitNumber number;
  bool fraction_taken = false;
  Wide fraction_denominator = 1;
  // The value of the term just read as a translation; a decimal one marks its row, and the
  // term joins the row's exact sum.
  auto term_value = [&] {
    if (!number.digit_seen) return 0.0f;
    const size_t r = static_cast<size_t>(row);
    ++translation_terms[r];
    if (number.point) decimal_given[r] = true;
    if (number.point && number.places > kMostPlacesOfAnExactDecimal) {
      rounded_decimal_given[r] = true;
      half_units[r] += 0.5 * static_cast<double>(number.place) / static_cast<double>(fraction_denominator > 0 ? fraction_denominator : 1);
    }
    if (rules.translations_summed_exactly) exact[r].add(coefficient, number, fraction_denominator);
    return coefficient * number.magnitude;
  };
  auto new_term = [&](float sign) {
    coefficient = sign;
    number = DigitNumber{};
    fraction_taken = false;
    fraction_denominator = 1;
  };
  // A translation term of the current row; false when the rules refuse a second one.
  auto add_translation = [&](float t) {
    if (!number.digit_seen) return true;
    if (rules.refuse_repeated_terms && translation_given[static_cast<size_t>(row)]) return false;
    translation_given[static_cast<size_t>(row)] = true;
    translation[row] += snapped(t);
    return true;
  };
  auto finish_row = [&](float t) {
    if (rules.rotation_only) {
      // the translation stays zero
    } else if (rules.snap_translations_to_24ths) {
      const float whole = static_cast<float>(int_trunc(t));
      translation[row] += whole + snapped_to_24ths(t - whole);
    } else {
      translation[row] += t;
    }
    ++row;
  };
  auto fail = [&](OperatorTextFault fault) {
    out.fault = fault;
    return out;
  };

  for (int i = 0; i < length && row < 3; ++i) {
    const char c = upper_letter(at(i));
    if (c == '!' && rules.exclamation_ends_text) break;
    if (is_digit(c) || c == '.') {
      if (c == '.' && number.point && rules.decimals_read_whole) return fail(OperatorTextFault::BadNumber);
      number.add(c, rules.decimals_read_whole);
    } else if (c == 'X' || c == 'Y' || c == 'Z') {
      const bool signed_here = i == row_start || at(i - 1) == '+' || at(i - 1) == '-';
      if (!rules.axis_needs_adjacent_sign || signed_here) {
        float& element = rotation[3 * row + (c - 'X')];
        if (rules.refuse_repeated_terms && std::fabs(element) > 1e-4f) return fail(OperatorTextFault::RepeatedTerm);
        // A number written directly before the letter is its coefficient (2X, 1/2X).
        element = number.digit_seen && !rules.axis_needs_adjacent_sign ? coefficient * number.magnitude : coefficient;
      }
      new_term(1);
    } else if (c == '+' || c == '-') {
      // A translation written before a letter (1/2-X) is kept; further terms add to it.
      if (rules.refuse_repeated_terms) {
        if (!add_translation(term_value())) return fail(OperatorTextFault::RepeatedTerm);
      } else {
        translation[row] += snapped(term_value());
      }
      new_term(c == '+' ? 1.0f : -1.0f);
    } else if (c == ',') {
      if (rules.refuse_repeated_terms && number.digit_seen && translation_given[static_cast<size_t>(row)]) {
        return fail(OperatorTextFault::RepeatedTerm);
      }
      finish_row(term_value());
      out.rows_given = row < 3 ? row + 1 : 3;  // the row the comma opens counts as given
      row_start = i + 1;
      new_term(1);
    } else if (c == '/') {
      // The denominator: one digit under the strict rule, else every digit that follows.
      int end = i + 1;
      while (end < length && is_digit(at(end)) && (end == i + 1 || !rules.strict_fractions)) ++end;
      const int width = end - i - 1;
      float denominator = 0;
      for (int j = i + 1; j < end; ++j) denominator = denominator * 10.0f + static_cast<float>(at(j) - '0');
      bool good = number.digit_seen && !fraction_taken && width > 0 && denominator != 0;
      if (rules.strict_fractions) good = good && number.magnitude != 0 && denominator <= 6 && !is_digit(at(end));
      if (!good) {
        if (rules.rotation_only) continue;
        return fail(OperatorTextFault::BadFraction);
      }
      number.magnitude /= denominator;
      fraction_taken = true;
      // The denominator as a whole number, for the exact sum; one of more than 18 digits
      // leaves the sum in single precision.
      Wide whole_denominator = 0;
      for (int j = i + 1; j < end; ++j) whole_denominator = whole_denominator * 10 + (at(j) - '0');
      fraction_denominator = width <= 18 ? whole_denominator : 0;
      i = end - 1;
    } else if (c == '=') {
      if (rules.rotation_only) continue;
      return fail(OperatorTextFault::ContinuationMark);
    }
    // Blanks and any other characters are passed over without ending a number.
  }
  if (row < 3) {
    if (rules.refuse_repeated_terms && number.digit_seen && translation_given[static_cast<size_t>(row)]) {
      return fail(OperatorTextFault::RepeatedTerm);
    }
    if (out.rows_given == 0) out.rows_given = 1;
    finish_row(term_value());
    while (row < 3) finish_row(0);
  }
  if (rules.rotation_only) return out;
  for (size_t i = 0; i < 3; ++i) {
    std::optional<SettledTranslation> settled;
    // The search program reads one term as its own 24ths always did, in single precision; only a
    // sum is taken exactly.
    const bool sum_read_exactly =
        rules.translations_summed_exactly && (!rules.snap_translations_to_24ths || translation_terms[i] > 1);
    if (sum_read_exactly) settled = exact[i].settled(decimal_given[i], rules);
    if (!settled && (rules.decimals_as_24ths || rules.translations_into_cell)) {
      settled = settled_translation(translation[i], decimal_given[i], rules);
    }
    if (settled) translation[i] = settled->value;
    // A row whose decimals are all exact keeps no margin, also where its sum was made a 24th.
    const double moved = settled && rounded_decimal_given[i] ? settled->moved : 0.0;
    out.margin[i] = static_cast<float>(half_units[i] + moved);
  }
  return out;
}

namespace {

// A translation reduced into [0, 1) as a fraction of 24ths ("1/2", "2/3", "1/8"), else with
// four decimals; empty for a whole number of cells.
std::string fraction_text(float t) {
  const float x = 24.0f * (t - std::floor(t));
  const int n = nint(x);
  if (std::fabs(x - static_cast<float>(n)) < 0.01f) {
    const int m = n % 24;
    if (m == 0) return "";
    int g = m, h = 24;
    while (h != 0) {
      const int r = g % h;
      g = h;
      h = r;
    }
    return std::to_string(m / g) + "/" + std::to_string(24 / g);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(t - std::floor(t)));
  return buffer;
}

// The translations that the shift by 9.01 cells and a truncation reduce into [0, 1).
constexpr float kSmallestShiftedTranslation = -9.0f;
constexpr float kLargestShiftedTranslation = 1.0e6f;

// A translation reduced into [0, 1) with up to five decimals, trailing zeros dropped; empty
// within 0.01 of a whole number of cells.
std::string decimal_text(float t) {
  // Translations below -9 or beyond a million cells are first reduced into [0, 1) whole: the
  // shift by 9.01 cells and the truncation to a whole number reduce only those between.
  if (t < kSmallestShiftedTranslation || t > kLargestShiftedTranslation) {
    t = static_cast<float>(static_cast<double>(t) - std::floor(static_cast<double>(t)));
  }
  const float shifted = 9.01f + t;
  const float f = shifted - static_cast<float>(int_trunc(shifted)) - 0.01f;
  if (!(f >= 0.01f)) return "";
  std::string number = format_fixed(f, 8, 5);
  number.erase(0, number.find_first_not_of(' '));
  while (!number.empty() && number.back() == '0') number.pop_back();
  return number;
}

}  // namespace

std::string format_symmetry_operator(const SymmetryOperator& op, const OperatorTextStyle& style) {
  static const char kAxes[] = {'X', 'Y', 'Z'};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += style.row_separator;
    const float t = op.translation[static_cast<size_t>(i)];
    std::string row = style.decimal_translations ? decimal_text(t) : fraction_text(t);
    for (int j = 0; j < 3; ++j) {
      const float v = op.r(i, j);
      if (-v >= style.smallest_negative) {
        row += '-';
        row += kAxes[j];
      } else if (v >= style.smallest_positive) {
        if (!row.empty()) row += '+';
        row += kAxes[j];
      }
    }
    text += row;
  }
  return text;
}

}  // namespace torqa
