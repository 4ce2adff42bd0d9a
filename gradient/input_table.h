// The 36 extra gradient inputs that every textured parameter offers in the
// host's texture editor, and the callbacks through which the host evaluates
// them. An input's number is its row counted from 1, in the order added.
#ifndef ONDLE_GRADIENT_INPUT_TABLE_H
#define ONDLE_GRADIENT_INPUT_TABLE_H

#include "host/texture_context.h"

namespace ondle {

constexpr int kGradientInputCount = 36;

// The rows in the host's order, then one all-zero row that ends the table and
// is never handed to the host.
extern const LWTxtrParamDesc GradientInputTable[kGradientInputCount + 1];

// evaluate, time and cleanup callbacks, handed to the host by value.
extern const LWTxtrParamFuncs gradientParamFuncs;

} // namespace ondle

#endif
