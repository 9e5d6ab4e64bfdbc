// Decimal text of numbers in the system's stored and shown forms.
#pragma once

#include <string>

namespace tolvara {

// The shortest text that reads back to the same double, in the stored form the system uses:
// fixed notation with ".0" for whole values ("1.0", "0.5", "100000000000000000000.0") while the
// decimal exponent is between -7 and 21, exponent notation beyond ("1e+21", "1.5e-7"); "NaN",
// "Infinity" and "-Infinity" for the special values.
std::string shortestDoubleText(double value);

// The value with exactly `decimals` digits after the point, an exact half rounded away from zero
// (1.125 -> "1.13" with two decimals), as the system shows fixed-point numbers.
std::string fixedDecimalText(double value, int decimals);

}  // namespace tolvara
