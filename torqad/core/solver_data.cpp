// Shared data of the substructure solver - run scalars, reflection arrays, atom list, parameter words.
#include "torqad/core/solver_data.hpp"

#include <new>

namespace torqad {

bool ReflectionArrays::allocate(std::int32_t ld) {
  ld_ = ld;
  const size_t n = static_cast<size_t>(ld) + 1;
  for (auto& a : ints_) {
    a.reset(new (std::nothrow) std::int32_t[n]);
    if (!a) return false;
  }
  for (auto& a : reals_) {
    a.reset(new (std::nothrow) float[n]);
    if (!a) return false;
  }
  return true;
}

}  // namespace torqad
