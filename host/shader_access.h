/* The record the host fills for every shaded spot and hands to each shader
 * of the surface, which may change fields in place. */
#ifndef ONDLE_HOST_SHADER_ACCESS_H
#define ONDLE_HOST_SHADER_ACCESS_H

#include "raytrace.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct st_LWShaderAccess {
    int sx, sy;            /* pixel of the spot */
    LWDVector oPos, wPos;  /* object- and world-space position */
    LWDVector gNorm;       /* geometric normal, world space */
    double spotSize;
    LWDVector raySource;
    double rayLength;
    double cosine;         /* cosine of the angle between the ray and the normal */
    LWDMatrix3 oXfrm;      /* world to object, rows first */
    LWDMatrix3 wXfrm;      /* object to world, rows first */
    LWItemID objID;
    int polNum;

    LWDVector wNorm;       /* shading normal after bump mapping */
    LWDVector color;
    double luminous, diffuse, specular, mirror, transparency, eta, roughness;

    LWIlluminateFunc *illuminate;
    LWRayTraceFunc *rayTrace;
    LWRayCastFunc *rayCast;
    LWRayShadeFunc *rayShade;

    int flags;
    int bounces;
    LWItemID sourceID;
    LWDVector wNorm0;      /* interpolated normal before bump mapping */
    double bumpHeight;
    double translucency;
    double colorHL, colorFL, addTransparency, difSharpness;

    LWPntID verts[4];      /* points around the spot; null in unused slots */
    float weights[4];      /* weight of each of verts */
    float vertsWPos[4][3]; /* world positions of verts */
    LWPolID polygon;       /* null for spots that belong to no polygon */

    double replacementPercentage;
    LWDVector replacementColor;
    double reflectionBlur, refractionBlur;
} LWShaderAccess;

/* Shader flag bits returned by the handler's flags callback. */
#define LWSHF_NORMAL (1 << 0)
#define LWSHF_COLOR (1 << 1)
#define LWSHF_LUMINOUS (1 << 2)
#define LWSHF_DIFFUSE (1 << 3)
#define LWSHF_SPECULAR (1 << 4)
#define LWSHF_MIRROR (1 << 5)
#define LWSHF_TRANSP (1 << 6)
#define LWSHF_ETA (1 << 7)
#define LWSHF_ROUGH (1 << 8)
#define LWSHF_TRANSLUCENT (1 << 9)
#define LWSHF_RAYTRACE (1 << 10)

#ifdef __cplusplus
}
#endif

#endif
