// Map grid - the grid of a Fourier map, and the grids of a run's maps chosen once.
#pragma once
#include <cstdint>
#include <vector>

namespace torqad {

// The grid of one map: nx x ny points per layer (powers of two), nz intervals along z from
// zmin to zmax; layer j lies at z = zmin + (j - 2) dz.
struct MapGrid {
  std::int32_t nx = 0, ny = 0, nz = 0;
  float zmin = 0, zmax = 0, dx = 0, dy = 0, dz = 0;
};

// A grid as chosen for the maps of one kind, with what it was chosen from: the unique
// reflections (their count and columns) and the instruction words read (LATT, the fineness,
// the operators). The grid depends on nothing else, so the maps of a run reuse it.
struct ChosenMapGrid {
  bool chosen = false;
  std::int32_t n_reflections = 0;
  const std::int32_t* h = nullptr;
  const std::int32_t* k = nullptr;
  const std::int32_t* l = nullptr;
  std::vector<float> words;
  MapGrid grid;
};

// The grids of a run's maps: the Patterson map's (its own fineness and half cell) and that
// of every other map. Whatever refills the unique reflections forgets them.
struct MapGridChoices {
  ChosenMapGrid patterson;
  ChosenMapGrid other;
};
inline void forget_map_grids(MapGridChoices& choices) { choices = MapGridChoices{}; }

}  // namespace torqad
