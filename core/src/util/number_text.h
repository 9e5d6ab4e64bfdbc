// Number text for our files and screens, independent of the C locale.
#pragma once

#include <string>

namespace tolvara {

// Shortest text that parses back to the same double, as written to our files:
// fixed notation with ".0" for whole values ("1.0", "0.5", "100000000000000000000.0") while the
// decimal exponent is between -7 and 21, exponent notation beyond ("1e+21", "1.5e-7"); "NaN",
// "Infinity" and "-Infinity" for the special values.
std::string shortestDoubleText(double value);

// Exactly `decimals` digits after the point, for display. Exact halves round away from zero
// (1.125 -> "1.13"), not to even as printf would.
std::string fixedDecimalText(double value, int decimals);

}  // namespace tolvara
