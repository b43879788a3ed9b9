// FA reflections for examples - anomalous differences of merged SCALEPACK data as an HKLF 3 file.
#pragma once
#include <istream>
#include <string>

namespace torqa_test {

// Reads merged SCALEPACK data (three header lines, then h, k, l, I+, sig, I-, sig) and writes
// an FA reflection file: h, k, l, |F+ - F-| and its sigma in the reflection-file columns,
// then the phase shift (90 when F+ is the larger, else 270). Reflections without both
// Friedel mates carry no anomalous signal and are left out; there is no 0 0 0 record.
std::string fa_reflections_from_scalepack(std::istream& scalepack);

}  // namespace torqa_test
