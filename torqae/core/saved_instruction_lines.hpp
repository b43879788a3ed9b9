// Saved instruction lines - the SFAC and UNIT lines that the heavy-atom site file repeats.
#pragma once
#include <string>

namespace torqae {

// The last SFAC and UNIT lines read (upper case, without trailing blanks); a selenium
// substructure until a file supplies them.
struct SavedInstructionLines {
  std::string sfac = "SFAC SE";
  std::string unit = "UNIT 400";
};

}  // namespace torqae
