// FA reflection file - FA, sig(FA) and the phase shift alpha of every reflection with a usable signal.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>

#include "torqac/fa_alpha_view.hpp"

namespace torqac {

// Writes the records of the final set whose record flag is not negative, one line each of
// h, k, l (I4 each), FA and sig(FA) (F8.2 each) and alpha (I4): FA and sig(FA)
// damped by exp(-2.5/d^2), stored back, and scaled so that the largest value written is
// 9999. Returns the number of records written.
std::size_t write_fa_records(const FaAlphaView& set, std::ostream& file);

// The line that reports the FA file.
std::string fa_count_line(std::size_t written, const std::string& file_name);

}  // namespace torqac
