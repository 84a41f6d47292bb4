#pragma once
// Numbers in the texts users read: plain decimal notation with the fewest
// significant digits that read back to the same value («0.5», «0.1»,
// «100000000000000000000»; never an exponent), for 32-bit and 64-bit floats.
// NaN is "NaN", infinities "inf" and "-inf". A double's text may be a few
// hundred characters long at the ends of its range.

#include <string>

namespace quillet {

std::string decimal_text(float value);
std::string decimal_text(double value);

}  // namespace quillet
