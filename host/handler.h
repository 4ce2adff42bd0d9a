/* Records that the activation of a handler or interface server fills. */
#ifndef ONDLE_HOST_HANDLER_H
#define ONDLE_HOST_HANDLER_H

#include "io.h"
#include "shader_access.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Names the shader's handler and interface server classes with their versions, and lays out the C
   function tables through which the host calls them. LWShaderHandler joins the instance, item and
   render tables to its own evaluate and flags callbacks. Member order and types form the binary
   layout shared with the host, so they must not be rearranged. */
#define LWSHADER_HCLASS "ShaderHandler"
#define LWSHADER_ICLASS "ShaderInterface"
#define LWSHADER_VERSION 4
#define LWINTERFACE_VERSION 4

/* Only create receives priv; the other callbacks get just the instance, so whatever they need has
   to be reachable from what create returned. */
typedef struct st_LWInstanceFuncs {
    void *priv;
    LWInstance (*create)(void *priv, void *context, LWError *error);
    void (*destroy)(LWInstance inst);
    LWError (*copy)(LWInstance to, LWInstance from);
    LWError (*load)(LWInstance inst, const LWLoadState *load);
    LWError (*save)(LWInstance inst, const LWSaveState *save);
    const char *(*descln)(LWInstance inst);
} LWInstanceFuncs;

typedef struct st_LWItemFuncs {
    const LWItemID *(*useItems)(LWInstance inst);
    void (*changeID)(LWInstance inst, const LWItemID *ids);
} LWItemFuncs;

typedef struct st_LWRenderFuncs {
    LWError (*init)(LWInstance inst, int renderMode);
    void (*cleanup)(LWInstance inst);
    LWError (*newTime)(LWInstance inst, LWFrame frame, LWTime time);
} LWRenderFuncs;

typedef struct st_LWShaderHandler {
    LWInstanceFuncs *inst;
    LWItemFuncs *item; /* may be null: the host then has no item callbacks */
    LWRenderFuncs *rend;
    void (*evaluate)(LWInstance inst, LWShaderAccess *access);
    unsigned int (*flags)(LWInstance inst);
} LWShaderHandler;

typedef struct st_LWInterface {
    LWInstance inst;
    LWXPanelID panel;
    LWError (*options)(LWInstance inst);
    LWError (*command)(LWInstance inst, const char *command);
} LWInterface;

#ifdef __cplusplus
}
#endif

#endif
