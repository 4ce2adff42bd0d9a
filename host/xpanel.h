/* The host's panel service: panels described by tables and drawn by the host. */
#ifndef ONDLE_HOST_XPANEL_H
#define ONDLE_HOST_XPANEL_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LWXPANELFUNCS_GLOBAL "LWXPanel"

#define LWXP_VIEW 1
#define LWXP_FORM 2

typedef struct st_LWXPanelControl {
    unsigned long cid;
    const char *label;
    const char *ctrlclass;
} LWXPanelControl;

typedef struct st_LWXPanelDataDesc {
    unsigned long vid;
    const char *name;
    const char *datatype;
} LWXPanelDataDesc;

/* Hints are a sequence of pointer-sized words the host interprets. */
typedef intptr_t LWXPanelHint;
#define XPTAG_END 0
#define XPTAG_LABEL 0x3D000B03
#define XPTAG_STRLIST 0x3D014503

/* Refresh codes returned by the set callback. */
#define LWXPRC_NONE 0
#define LWXPRC_DFLT 1
#define LWXPRC_DRAW 2
#define LWXPRC_FULL 3

typedef void *LWXPanelGetFunc(void *inst, unsigned long vid);
typedef int LWXPanelSetFunc(void *inst, unsigned long vid, void *value);

typedef struct st_LWXPanelFuncs {
    int version;
    void (*destroy)(LWXPanelID panel);
    LWXPanelID (*create)(int type, LWXPanelControl *controls);
    void (*describe)(LWXPanelID panel, LWXPanelDataDesc *data, LWXPanelGetFunc *get,
                     LWXPanelSetFunc *set);
    void (*hint)(LWXPanelID panel, unsigned long id, LWXPanelHint *hints);
    void *(*getData)(LWXPanelID panel, unsigned long id);
    void (*setData)(LWXPanelID panel, unsigned long id, void *data);
    void (*viewInst)(LWXPanelID panel, void *inst);
    void (*viewRefresh)(LWXPanelID panel);
    int (*post)(LWXPanelID panel);
    int (*open)(LWXPanelID panel);
} LWXPanelFuncs;

#ifdef __cplusplus
}
#endif

#endif
