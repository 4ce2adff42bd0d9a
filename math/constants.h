// Constants of the arithmetic, written once.
#ifndef ONDLE_MATH_CONSTANTS_H
#define ONDLE_MATH_CONSTANTS_H

namespace ondle {

// The double nearest to pi / 2: the end of the angle inputs' ranges and the
// scale of their linear mappings.
constexpr double kHalfPi = 1.5707963267948966;

} // namespace ondle

#endif
