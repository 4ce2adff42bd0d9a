/* The texture sample point: the record the host's texture evaluation hands
 * to every layer, including the gradient inputs that a plug-in registers.
 * The field order is the host's and must not change. */
#ifndef ONDLE_HOST_MICROPOL_H
#define ONDLE_HOST_MICROPOL_H

#include "raytrace.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct st_LWMicropol {
    LWDVector oPos;
    LWDVector wPos;
    LWDVector oScl;
    LWDVector gNorm;
    LWDVector wNorm;
    LWDVector ray; /* from the ray's source to the spot, not unit length */
    double bumpHeight;
    double txVal; /* the host's own; shaders leave it as initMP set it */
    double spotSize;
    LWDVector raySource;
    double rayLength;
    double cosine;
    LWDMatrix3 oXfrm;
    LWDMatrix3 wXfrm;
    LWItemID objID;
    LWSurfaceID srfID;
    LWPntID verts[4];
    float weights[4];
    float vertsWPos[4][3];
    int polNum;
    int oAxis;
    int wAxis;
    int context;
    LWIlluminateFunc *illuminate;
    LWRayTraceFunc *rayTrace;
    LWRayCastFunc *rayCast;
    LWRayShadeFunc *rayShade;
    int flags;
    LWPolID polygon;
} LWMicropol;

#ifdef __cplusplus
}
#endif

#endif
