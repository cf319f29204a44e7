#pragma once

#include <QString>

namespace kestrune {

// The shortest decimal text that reads back to the same double, with at least one digit
// after the point in plain notation (2.0 -> "2.0", 1.10 -> "1.1") and exponent notation
// below 1e-4 and from 1e16 on ("1e+16", "1.5e-05").
QString float_text(double value);

}  // namespace kestrune
