// The host's texture sample point for a shaded spot: the micropolygon record
// that the host hands to texture layers, gradient inputs included, filled
// from the spot's shader access record.
#ifndef HOSTSIM_RENDER_SAMPLE_POINT_H
#define HOSTSIM_RENDER_SAMPLE_POINT_H

#include "host/micropol.h"
#include "host/shader_access.h"

namespace hostsim {

// `surface` is the spot's surface, which the record carries for the layers.
LWMicropol micropolFromAccess(const LWShaderAccess &access, LWSurfaceID surface);

// Dominant axis of a vector: 0, 1 or 2; ties go to the lower axis.
int dominantAxis(double x, double y, double z);

} // namespace hostsim

#endif
