// Switch settings and input mode - torqae's command-line values and what the file arguments select.
#pragma once
#include <cstdint>

namespace torqae {

// One value per switch letter, with the defaults of a run without switches.
struct SwitchSettings {
  float b = -2.0f;    // extra B for revised heavy-atom sites; below -1.0 not set
  float c = 0.4f;     // fraction of pixels in the crossover region
  float d = 0.0f;     // high-resolution limit of the input data in A (0: no cut)
  float e = -1.0f;    // extrapolation limit in A; 0 or below: data resolution + 0.2 A
  bool f = false;     // the native file holds F, not intensities
  float g = 1.1f;     // solvent gamma flipping factor
  std::int32_t h = 0; // heavy atoms present in the native structure: 0 none, N the first N
  bool i = false;     // invert the substructure (and space group)
  std::int32_t j = 5; // pseudo-free CC before every j-th cycle; 0 only at the end
  std::int32_t l = 2; // reflection storage in units of 1,000,000
  std::int32_t m = 0; // cycles of density modification
  bool n = false;     // do not resolve the two-fold ambiguity
  float q = 4.5f;     // minimum height in map sigma units for revised sites
  float r = 3.0f;     // map resolution factor
  float s = 0.45f;    // solvent fraction
  float v = 1.5f;     // low-density reduction factor
  float w = 0.2f;     // weight for retained experimental phases
  std::int32_t x = 0; // reference phases from xx.fcf and phase errors at every stage
  bool z = false;     // do not sharpen density maps
};

// -h alone: every site.
inline constexpr std::int32_t kAllSites = 999999;
// b of -1.0 or more counts as set: the value lines, the site outputs and the tests alike.
inline constexpr float kBSetThreshold = -1.0f;
inline bool b_is_set(const SwitchSettings& s) { return s.b >= kBSetThreshold; }
// b given by default in the modes that start from phases and have FA data.
inline constexpr float kDefaultB = 5.0f;

// What the file arguments select.
enum class InputMode : int {
  single_stem = -1,            // xx: xx.ins with atoms, xx.hkl
  normal = 0,                  // xx yy: yy.res with atoms, yy.hkl, xx.hkl
  phase_file = 1,              // xx.phi: xx.ins, xx.phi, xx.hkl
  cif = 2,                     // xx.fcf alone
  phase_file_with_fa = 3,      // xx.phi yy: xx.ins, xx.phi, yy.hkl, xx.hkl
  cif_with_fa = 4,             // xx.fcf yy: yy.res atoms, yy.hkl
  cif_with_fa_and_sites = 5,   // mode 4 once the UNIT line of yy.res has been read
};

}  // namespace torqae
