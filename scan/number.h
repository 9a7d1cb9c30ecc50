#ifndef VELDIX_SCAN_NUMBER_H_
#define VELDIX_SCAN_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace veldix {

// Reads `text` as a whole number: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits. Anything left unread, no
// digit, or a value out of range (signed 32 bits in decimal, 32 bits in
// hexadecimal) gives 0.
int32_t wholeNumber(std::string_view text);

}  // namespace veldix

#endif  // VELDIX_SCAN_NUMBER_H_
