/* Callbacks that the host hands out with every shaded spot for lighting and
 * ray tracing. They carry no user data: the host knows which render they
 * belong to. */
#ifndef ONDLE_HOST_RAYTRACE_H
#define ONDLE_HOST_RAYTRACE_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct st_LWShaderAccess;

/* Direction (from the light towards the spot) and colour of a light at a
 * position; 0 when the light contributes nothing there. */
typedef int LWIlluminateFunc(LWItemID light, const LWDVector position, LWDVector direction,
                             LWDVector color);
/* Colour seen along a ray; returns the distance to the hit, negative for none. */
typedef double LWRayTraceFunc(const LWDVector position, const LWDVector direction,
                              LWDVector color);
/* Distance to the nearest surface along a ray; negative when nothing is hit. */
typedef double LWRayCastFunc(const LWDVector position, const LWDVector direction);
/* Shading record of the nearest surface along a ray; distance as for rayCast. */
typedef double LWRayShadeFunc(const LWDVector position, const LWDVector direction,
                              struct st_LWShaderAccess *access);

#ifdef __cplusplus
}
#endif

#endif
