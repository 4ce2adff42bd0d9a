/* The global services the plug-in asks for by name, with the operations it
 * calls on each and their constants. */
#ifndef ONDLE_HOST_SERVICES_H
#define ONDLE_HOST_SERVICES_H

#include "io.h"
#include "meshinfo.h"
#include "texture_context.h"
#include "xpanel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Item info ---------------------------------------------------------- */
#define LWITEMINFO_GLOBAL "LW Item Info 3"

typedef int LWItemParam;
#define LWIP_POSITION 1
#define LWIP_RIGHT 2
#define LWIP_UP 3
#define LWIP_FORWARD 4
#define LWIP_ROTATION 5
#define LWIP_SCALING 6
#define LWIP_PIVOT 7
#define LWIP_W_POSITION 8
#define LWIP_W_RIGHT 9
#define LWIP_W_UP 10
#define LWIP_W_FORWARD 11
#define LWIP_PIVOT_ROT 12

typedef struct st_LWItemInfo {
    LWItemID (*first)(LWItemType type, LWItemID parent);
    LWItemID (*next)(LWItemID item);
    LWItemID (*firstChild)(LWItemID parent);
    LWItemID (*nextChild)(LWItemID parent, LWItemID child);
    LWItemID (*parent)(LWItemID item);
    LWItemType (*type)(LWItemID item);
    const char *(*name)(LWItemID item);
    void (*param)(LWItemID item, LWItemParam code, LWTime time, LWDVector out);
} LWItemInfo;

/* ---- Object info -------------------------------------------------------- */
#define LWOBJECTINFO_GLOBAL "LW Object Info 3"
#define LWOBJECTINFO_GLOBAL4 "LW Object Info 4"

typedef struct st_LWObjectInfo {
    const char *(*filename)(LWItemID obj);
    int (*numPoints)(LWItemID obj);
    int (*numPolygons)(LWItemID obj);
    /* frozen != 0 asks for the mesh as it is rendered (deformed positions
     * in pntOtherPos). */
    LWMeshInfoID (*meshInfo)(LWItemID obj, int frozen);
    /* Non-zero when the light (or LWITEM_RADIOSITY) is excluded from the object. */
    int (*excluded)(LWItemID obj, LWItemID light);
    double (*dissolve)(LWItemID obj, LWTime time);
} LWObjectInfo;

/* ---- Light info --------------------------------------------------------- */
#define LWLIGHTINFO_GLOBAL "LW Light Info 3"

#define LWLIGHT_DISTANT 0
#define LWLIGHT_POINT 1
#define LWLIGHT_SPOT 2
#define LWLIGHT_LINEAR 3
#define LWLIGHT_AREA 4

#define LWLFL_LIMITED_RANGE (1 << 0)
#define LWLFL_NO_DIFFUSE (1 << 1)
#define LWLFL_NO_SPECULAR (1 << 2)
#define LWLFL_NO_CAUSTICS (1 << 3)
#define LWLFL_LENS_FLARE (1 << 4)

typedef struct st_LWLightInfo {
    /* The scene's ambient colour (times its intensity) at a time. */
    void (*ambient)(LWTime time, LWDVector color);
    int (*type)(LWItemID light);
    void (*color)(LWItemID light, LWTime time, LWDVector color);
    unsigned int (*flags)(LWItemID light);
    double (*range)(LWItemID light, LWTime time);
} LWLightInfo;

/* ---- Surface functions -------------------------------------------------- */
#define LWSURFACEFUNCS_GLOBAL "Surface Functions 2"

#define SURF_SMAN "SmoothingAngle"
#define SURF_COLR "BaseColor"

typedef struct st_LWSurfaceFuncs {
    LWSurfaceID (*first)(void);
    LWSurfaceID (*next)(LWSurfaceID surf);
    /* Null-ended list of the surfaces with this name (of an object when
     * objName is not null); null when there are none. */
    LWSurfaceID *(*byName)(const char *name, const char *objName);
    /* Null-ended list of the surfaces of an object, by the object's name. */
    LWSurfaceID *(*byObject)(const char *objName);
    const char *(*name)(LWSurfaceID surf);
    const char *(*sceneObject)(LWSurfaceID surf);
    int (*getInt)(LWSurfaceID surf, const char *channel);
    /* Pointer to the channel's value(s), or null when the surface has none. */
    double *(*getFlt)(LWSurfaceID surf, const char *channel);
    LWEnvelopeID (*getEnv)(LWSurfaceID surf, const char *channel);
    LWTextureID (*getTex)(LWSurfaceID surf, const char *channel);
    LWChanGroupID (*chanGrp)(LWSurfaceID surf);
} LWSurfaceFuncs;

/* ---- Variant parameters ------------------------------------------------- */
#define LWVPARMFUNCS_GLOBAL "LWVParmFuncs 2"

/* Parameter types (value kinds). */
#define LWVP_FLOAT 0x10
#define LWVP_PERCENT 0x20
#define LWVP_DIST 0x30
#define LWVP_ANGLE 0x40
#define LWVP_COLOR 0x51
/* Texture types: none, or the kind of result the texture gives. */
#define LWVPDT_NOTXTR (-1)
#define LWVPDT_SCALAR 0
#define LWVPDT_COLOR 1
#define LWVPDT_DISPLACEMENT 2

/* State bits of getState. */
#define LWVPSF_ENV (1 << 0)
#define LWVPSF_TEX (1 << 1)

/* Events sent to a parameter's event function. */
#define LWVPEC_SIZE 2        /* eventData: six doubles, receive a bounding box */
#define LWVPEC_TLAYER_NEW 7  /* a texture layer was added */

typedef int LWVP_EventFunc(LWVParmID vparam, void *userData, int eventCode, void *eventData);

typedef struct st_LWVParmFuncs {
    LWVParmID (*create)(int paramType, int textureType);
    void (*destroy)(LWVParmID vparam);
    int (*setup)(LWVParmID vparam, const char *channelName, LWChanGroupID group,
                 LWTxtrContextID gc, LWVP_EventFunc *eventFunc, const char *pluginName,
                 void *userData);
    LWError (*copy)(LWVParmID to, LWVParmID from);
    LWError (*load)(LWVParmID vparam, const LWLoadState *load);
    LWError (*save)(LWVParmID vparam, const LWSaveState *save);
    /* Value at a time (and, when mp is not null, at a spot); writes up to
     * three doubles into result and returns the first. */
    double (*getVal)(LWVParmID vparam, LWTime time, LWMicropol *mp, double *result);
    int (*setVal)(LWVParmID vparam, double *value);
    int (*getState)(LWVParmID vparam);
    void (*setState)(LWVParmID vparam, int state);
    /* Fills three envelope slots (one per component). */
    void (*getEnv)(LWVParmID vparam, LWEnvelopeID envelopes[3]);
    void (*setEnv)(LWVParmID vparam, LWEnvelopeID envelopes[3]);
    LWTextureID (*getTex)(LWVParmID vparam);
    void (*setTex)(LWVParmID vparam, LWTextureID texture);
    void (*initMP)(LWMicropol *mp);
} LWVParmFuncs;

/* ---- Textures ----------------------------------------------------------- */
#define LWTEXTUREFUNCS_GLOBAL "Texture Functions 3"

/* Layer types. */
#define TLT_IMAGE 0
#define TLT_PROC 1
#define TLT_GRAD 2

/* Layer parameter tags. */
#define TXTAG_POSI 1
#define TXTAG_ROTA 2
#define TXTAG_SIZE 3
#define TXTAG_FALL 4
#define TXTAG_PROJ 5
#define TXTAG_AXIS 6
#define TXTAG_WWRP 7
#define TXTAG_HWRP 8
#define TXTAG_IMAGE 9
#define TXTAG_VMAP 10
#define TXTAG_OPAC 11
#define TXTAG_BLEND 12
#define TXTAG_INPUT 13 /* gradient input, counted from 0 over the host's and the context's */
#define TXTAG_COLOR 14 /* constant colour of a procedural layer, three doubles */

typedef struct st_LWTextureFuncs {
    LWTxtrContextID (*contextCreate)(LWTxtrParamFuncs funcs);
    void (*contextDestroy)(LWTxtrContextID context);
    void (*contextAddParam)(LWTxtrContextID context, LWTxtrParamDesc param);
    LWTextureID (*create)(int returnType, const char *name, LWTxtrContextID context,
                          void *userData);
    void (*destroy)(LWTextureID texture);
    void (*copy)(LWTextureID to, LWTextureID from);
    void (*newtime)(LWTextureID texture, LWTime time, LWFrame frame);
    void (*cleanup)(LWTextureID texture);
    void (*load)(LWTextureID texture, const LWLoadState *load);
    void (*save)(LWTextureID texture, const LWSaveState *save);
    /* Evaluates at a spot; writes three doubles into rv for colour textures. */
    double (*evaluate)(LWTextureID texture, LWMicropol *mp, double *rv);
    void (*setEnvGroup)(LWTextureID texture, LWChanGroupID group);
    LWTLayerID (*firstLayer)(LWTextureID texture);
    LWTLayerID (*nextLayer)(LWTextureID texture, LWTLayerID layer);
    LWTLayerID (*layerAdd)(LWTextureID texture, int layerType);
    int (*layerType)(LWTLayerID layer);
    /* Non-zero when the parameter was set or got. */
    int (*setParam)(LWTLayerID layer, int tag, void *data);
    int (*getParam)(LWTLayerID layer, int tag, void *data);
    LWChanGroupID (*layerEnvGroup)(LWTLayerID layer);
    LWTextureID (*texture)(LWTLayerID layer);
    const char *(*name)(LWTextureID texture);
} LWTextureFuncs;

/* ---- Envelopes and channel groups --------------------------------------- */
#define LWENVELOPEFUNCS_GLOBAL "Animation Envelopes"

typedef struct st_LWEnvelopeFuncs {
    LWEnvelopeID (*create)(LWChanGroupID group, const char *name, int type);
    void (*destroy)(LWEnvelopeID env);
    LWChanGroupID (*createGroup)(LWChanGroupID parent, const char *name);
    void (*destroyGroup)(LWChanGroupID group);
    LWError (*copy)(LWEnvelopeID to, LWEnvelopeID from);
    LWError (*load)(LWEnvelopeID env, const LWLoadState *load);
    LWError (*save)(LWEnvelopeID env, const LWSaveState *save);
    double (*evaluate)(LWEnvelopeID env, LWTime time);
    LWEnvKeyframeID (*createKey)(LWEnvelopeID env, LWTime time, double value);
    void (*destroyKey)(LWEnvelopeID env, LWEnvKeyframeID key);
    LWEnvKeyframeID (*nextKey)(LWEnvelopeID env, LWEnvKeyframeID key);
    int (*keyGet)(LWEnvelopeID env, LWEnvKeyframeID key, int tag, void *value);
    int (*keySet)(LWEnvelopeID env, LWEnvKeyframeID key, int tag, void *value);
} LWEnvelopeFuncs;
#define LWKEY_VALUE 0
#define LWKEY_TIME 1

/* ---- Channel info ------------------------------------------------------- */
#define LWCHANNELINFO_GLOBAL "Channel Info 2"

typedef struct st_LWChannelInfo {
    LWChanGroupID (*nextGroup)(LWChanGroupID parent, LWChanGroupID group);
    LWChannelID (*nextChannel)(LWChanGroupID parent, LWChannelID channel);
    const char *(*groupName)(LWChanGroupID group);
    const char *(*channelName)(LWChannelID channel);
    LWChanGroupID (*groupParent)(LWChanGroupID group);
    LWChanGroupID (*channelParent)(LWChannelID channel);
    int (*channelType)(LWChannelID channel);
    double (*channelEvaluate)(LWChannelID channel, LWTime time);
    /* The channel's envelope, or null when it has none. */
    LWEnvelopeID (*channelEnvelope)(LWChannelID channel);
} LWChannelInfo;

/* ---- Image list --------------------------------------------------------- */
#define LWIMAGELIST_GLOBAL "LW Image List 3"

typedef struct st_LWImageList {
    LWImageID (*first)(void);
    LWImageID (*next)(LWImageID img);
    LWImageID (*load)(const char *filename);
    const char *(*name)(LWImageID img);
    const char *(*filename)(LWImageID img, LWFrame frame);
    int (*isColor)(LWImageID img);
    void (*size)(LWImageID img, int *width, int *height);
    void (*RGB)(LWImageID img, int x, int y, float rgb[3]);
    float (*alpha)(LWImageID img, int x, int y);
    /* Scene save and load of the host's own record of an image. */
    void (*sceneSave)(const LWSaveState *save, LWImageID img);
    LWImageID (*sceneLoad)(const LWLoadState *load);
} LWImageList;

/* ---- Scene objects ------------------------------------------------------ */
#define LWSCENEOBJECTS_GLOBAL "Scene Objects 4"

/* The objects of the scene by index, with their layers. */
typedef struct st_LWSceneObjects {
    int (*numObjects)(void);
    /* The object's name, as the surface functions' byObject takes it. */
    const char *(*userName)(int obj);
    const char *(*filename)(int obj);
    int (*maxLayers)(int obj);
    int (*layerExists)(int obj, int layer);
    LWMeshInfoID (*layerMesh)(int obj, int layer);
} LWSceneObjects;

#ifdef __cplusplus
}
#endif

#endif
