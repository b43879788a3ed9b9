// Search set-up - parameter echo, centring records, sine and cosine-weight tables, seeds.
#pragma once
#include "torqad/core/solver.hpp"

namespace torqad {

// The sine-part switch, the parameter echo, the centring records, the sine and
// cosine-weight tables, the generator seeds and the reset of the run scores.
void set_up_search(Solver& s);

// The parts of set_up_search that later stages or tests use alone.
void print_parameter_echo(Solver& s);
void make_centring_records(Solver& s);
void fill_sine_table(SineTable& table);
void fill_cosine_weight_table(CosineWeightTable& table);

}  // namespace torqad
