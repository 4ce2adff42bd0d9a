/* Basic types shared by every part of the host interface: handles, vectors,
 * four-character codes and the global-service function.
 * Every handle is opaque and compared only for equality. */
#ifndef ONDLE_HOST_TYPES_H
#define ONDLE_HOST_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t LWID;
/* Four characters packed with the first one most significant: 'PDLB' is 0x50444C42. */
#define LWID_(a, b, c, d)                                                                    \
    ((((LWID)(unsigned char)(a)) << 24) | (((LWID)(unsigned char)(b)) << 16) |               \
     (((LWID)(unsigned char)(c)) << 8) | ((LWID)(unsigned char)(d)))

typedef double LWTime;
typedef int LWFrame;
typedef float LWFVector[3];
typedef double LWDVector[3];
typedef double LWDMatrix3[9];

typedef void *LWInstance;
typedef const char *LWError;

typedef struct st_LWItem *LWItemID;
typedef struct st_LWPoint *LWPntID;
typedef struct st_LWPolygon *LWPolID;
typedef struct st_LWSurface *LWSurfaceID;
typedef struct st_LWTexture *LWTextureID;
typedef struct st_LWTLayer *LWTLayerID;
typedef struct st_LWImage *LWImageID;
typedef struct st_LWEnvelope *LWEnvelopeID;
typedef struct st_LWEnvKeyframe *LWEnvKeyframeID;
typedef struct st_LWChanGroup *LWChanGroupID;
typedef struct st_LWChannel *LWChannelID;
typedef struct st_LWVParm *LWVParmID;
typedef struct st_LWTxtrContext *LWTxtrContextID;
typedef struct st_LWXPanel *LWXPanelID;
typedef struct st_LWMeshInfo *LWMeshInfoID;

/* The host's global-service function: a service name and a use mode in, the
 * service's function table (or null when the host has no such service) out. */
typedef void *GlobalFunc(const char *serviceName, int useMode);
#define GFUSE_TRANSIENT 0
#define GFUSE_ACQUIRE 1
#define GFUSE_RELEASE 2

/* Item types and the null item. */
typedef int LWItemType;
#define LWI_OBJECT 0
#define LWI_LIGHT 1
#define LWI_CAMERA 2
#define LWI_BONE 3
#define LWITEM_NULL ((LWItemID)0)
/* The special light identifier under which the host answers for radiosity. */
#define LWITEM_RADIOSITY ((LWItemID)(uintptr_t)0x21000000u)

#ifdef __cplusplus
}
#endif

#endif
