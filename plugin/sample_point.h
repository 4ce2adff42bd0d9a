// The texture sample point of a shaded spot: the host's micropolygon record
// filled from the shader access record and the instance's surface.
#ifndef ONDLE_PLUGIN_SAMPLE_POINT_H
#define ONDLE_PLUGIN_SAMPLE_POINT_H

#include "host/micropol.h"
#include "host/shader_access.h"

namespace ondle {

void fillSamplePoint(LWMicropol &mp, const LWShaderAccess &access, LWSurfaceID surface);

// 2 when az > ax and az > ay; otherwise 1 when ay > ax; otherwise 0.
int dominantAxis(double ax, double ay, double az);

} // namespace ondle

#endif
