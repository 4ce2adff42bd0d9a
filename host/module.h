/* The module descriptor that a host reads from a loaded module, the server
 * records it lists and the activation signature every server shares. */
#ifndef ONDLE_HOST_MODULE_H
#define ONDLE_HOST_MODULE_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MOD_SYSSYNC 0x04121994u
#define MOD_SYSVER 3u
#define MOD_MACHINE 0x300u

/* Activation of one server: interface version, the host's global-service
 * function, the class's local record and the server data. 0 is success;
 * AFUNC_BADVERSION tells the host the version is not supported. */
typedef int ActivateFunc(int version, GlobalFunc *global, void *local, void *serverData);
#define AFUNC_OK 0
#define AFUNC_BADVERSION 1
#define AFUNC_BADGLOBAL 2
#define AFUNC_BADLOCAL 3

typedef struct st_ServerTagInfo {
    const char *string;
    unsigned int tag;
} ServerTagInfo;

typedef struct st_ServerRecord {
    const char *className;
    const char *name;
    ActivateFunc *activate;
    ServerTagInfo *tagInfo;
} ServerRecord;

typedef struct st_ModuleDescriptor {
    uint32_t sysSync;
    uint32_t sysVersion;
    uint32_t sysMachine;
    void *(*startup)(void);
    void (*shutdown)(void *serverData);
    ServerRecord *serverDefs;
} ModuleDescriptor;

#ifdef __cplusplus
}
#endif

#endif
