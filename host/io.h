/* Block readers and writers of scene and object files. The host hands the
 * plug-in one of these records; every function takes the record's own
 * readData or writeData handle first. */
#ifndef ONDLE_HOST_IO_H
#define ONDLE_HOST_IO_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LWIO_OBJECT 0 /* binary: blocks by four-character code and length */
#define LWIO_SCENE 1  /* text: blocks by token name, values as text */
#define LWIO_ASCII LWIO_SCENE
#define LWIO_BINARY LWIO_OBJECT

/* A block identifier pairs the code used by binary files with the token used
 * by text files. A list of them ends with an all-zero entry. */
typedef struct st_LWBlockIdent {
    LWID id;
    const char *token;
} LWBlockIdent;

typedef struct st_LWLoadState {
    int ioMode;
    void *readData;
    int (*read)(void *readData, char *buf, int len);
    int (*readI1)(void *readData, char *vals, int count);
    int (*readI2)(void *readData, short *vals, int count);
    int (*readI4)(void *readData, int *vals, int count);
    int (*readU1)(void *readData, unsigned char *vals, int count);
    int (*readU2)(void *readData, unsigned short *vals, int count);
    int (*readU4)(void *readData, unsigned int *vals, int count);
    int (*readFP)(void *readData, float *vals, int count);
    int (*readStr)(void *readData, char *buf, int max);
    LWID (*findBlk)(void *readData, const LWBlockIdent *list);
    void (*endBlk)(void *readData);
    int (*depth)(void *readData);
} LWLoadState;

typedef struct st_LWSaveState {
    int ioMode;
    void *writeData;
    void (*write)(void *writeData, const char *buf, int len);
    void (*writeI1)(void *writeData, const char *vals, int count);
    void (*writeI2)(void *writeData, const short *vals, int count);
    void (*writeI4)(void *writeData, const int *vals, int count);
    void (*writeU1)(void *writeData, const unsigned char *vals, int count);
    void (*writeU2)(void *writeData, const unsigned short *vals, int count);
    void (*writeU4)(void *writeData, const unsigned int *vals, int count);
    void (*writeFP)(void *writeData, const float *vals, int count);
    void (*writeStr)(void *writeData, const char *str);
    void (*beginBlk)(void *writeData, const LWBlockIdent *ident, int leaf);
    void (*endBlk)(void *writeData);
    int (*depth)(void *writeData);
} LWSaveState;

#ifdef __cplusplus
}
#endif

#endif
