/* Extra gradient inputs that a plug-in offers to the textures of its
 * parameters: one description per input and three callbacks. */
#ifndef ONDLE_HOST_TEXTURE_CONTEXT_H
#define ONDLE_HOST_TEXTURE_CONTEXT_H

#include "micropol.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct st_LWTxtrParamDesc {
    const char *name;
    double start;
    double end;
    int type;     /* value kind shown by the gradient editor */
    int flags;
    int itemType; /* kind of item the user may pick, -1 for none */
    LWItemID itemID;
    const char *itemName;
} LWTxtrParamDesc;

/* Value kinds of LWTxtrParamDesc.type. */
#define LWGI_NONE 0
#define LWGI_FLOAT 2
#define LWGI_DISTANCE 3
#define LWGI_WEIGHT 4
#define LWGI_ANGLE 5
/* Item kind of a vertex map pick. */
#define LWGI_VMAP 4

typedef void *gParamData;

typedef struct st_LWTxtrParamFuncs {
    /* Value of input paramNb (counted from 1 in the order added) at a spot. */
    double (*paramEvaluate)(LWTxtrParamDesc *param, int paramNb, LWMicropol *mp, gParamData data);
    /* Per-time data of one input, handed back to paramEvaluate and paramCleanup. */
    gParamData (*paramTime)(void *userData, LWTxtrParamDesc *param, int paramNb, LWTime time,
                            LWFrame frame);
    void (*paramCleanup)(LWTxtrParamDesc *param, int paramNb, gParamData data);
} LWTxtrParamFuncs;

#ifdef __cplusplus
}
#endif

#endif
