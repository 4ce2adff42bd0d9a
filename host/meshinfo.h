/* The host's read-only view of one object's mesh. Obtained from the object
 * info's meshInfo and released through its own destroy entry. */
#ifndef ONDLE_HOST_MESHINFO_H
#define ONDLE_HOST_MESHINFO_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives access to a mesh through a table of function pointers: the scan entries hand point and
   polygon IDs to a callback, and those IDs are the keys for the position, map and polygon queries.
   The caller's data pointer carries its state into the callback. */
typedef int LWPntScanFunc(void *data, LWPntID point);
typedef int LWPolScanFunc(void *data, LWPolID polygon);

#define LWPOLTAG_SURF LWID_('S', 'U', 'R', 'F')
#define LWPOLTAG_PART LWID_('P', 'A', 'R', 'T')
#define LWVMAP_WGHT LWID_('W', 'G', 'H', 'T')
#define LWVMAP_TXUV LWID_('T', 'X', 'U', 'V')
#define LWPOLTYPE_FACE LWID_('F', 'A', 'C', 'E')

/* Sixteen 8-byte slots make the 128 bytes that record_layout.cpp pins, so inserting or reordering
   an entry breaks the build. */
typedef struct st_LWMeshInfo {
    void *priv;
    void (*destroy)(LWMeshInfoID mesh);
    int (*numPoints)(LWMeshInfoID mesh);
    int (*numPolygons)(LWMeshInfoID mesh);
    int (*scanPoints)(LWMeshInfoID mesh, LWPntScanFunc *func, void *data);
    int (*scanPolys)(LWMeshInfoID mesh, LWPolScanFunc *func, void *data);
    void (*pntBasePos)(LWMeshInfoID mesh, LWPntID point, LWFVector pos);
    /* Gives deformed positions when the mesh was requested with a non-zero frozen argument. */
    void (*pntOtherPos)(LWMeshInfoID mesh, LWPntID point, LWFVector pos);
    void *(*pntVLookup)(LWMeshInfoID mesh, LWID type, const char *name);
    int (*pntVSelect)(LWMeshInfoID mesh, void *vmap);
    /* Takes no map argument, so the map must first be found with pntVLookup and chosen with
       pntVSelect. */
    int (*pntVGet)(LWMeshInfoID mesh, LWPntID point, float *values);
    LWID (*polType)(LWMeshInfoID mesh, LWPolID polygon);
    int (*polSize)(LWMeshInfoID mesh, LWPolID polygon);
    LWPntID (*polVertex)(LWMeshInfoID mesh, LWPolID polygon, int index);
    const char *(*polTag)(LWMeshInfoID mesh, LWPolID polygon, LWID tagType);
    int (*pntVPGet)(LWMeshInfoID mesh, LWPntID point, LWPolID polygon, float *values);
} LWMeshInfo;

#ifdef __cplusplus
}
#endif

#endif
