// Search set-up - parameter echo, centring records, sine and cosine-weight tables, seeds.
#pragma once
#include "common/printer.hpp"
#include "torqad/core/solver_data.hpp"

namespace torqad {

// The sine-part switch, the parameter echo, the centring records, the sine and
// cosine-weight tables, the generator seeds and the reset of the run scores. Array 16 serves
// as scratch.
void set_up_search(ParameterBlock& par, RunState& run, const TwinBlock& twin, ReflectionArrays& refl, SineTable& sine,
                   CosineWeightTable& cosine_weights, const torqa::Printer& out);

// The parts of set_up_search that later stages or tests use alone.
void print_parameter_echo(const ParameterBlock& par, const RunState& run, const TwinBlock& twin,
                          const torqa::Printer& out);
void make_centring_records(ParameterBlock& par, RunState& run, ReflectionArrays& refl);
void fill_sine_table(SineTable& table);
void fill_cosine_weight_table(CosineWeightTable& table);

}  // namespace torqad
