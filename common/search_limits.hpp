// Search limits - the largest counts the substructure search accepts from its instructions.
#pragma once

namespace torqa {

// The largest count (atoms sought, cycles, trials, pairs, vectors) a search instruction may ask
// for: sums and products of such counts formed in a try stay within 32-bit integers.
constexpr float kMaxSearchCount = 10000000.0f;

}  // namespace torqa
