// The layout of every host record and service table that crosses the boundary, pinned.
//
// The host and the plug-in share these records by memory: a field moved,
// dropped, narrowed or widened in host/ changes what the other side reads
// without a word from either compiler. This file holds no code; it fails the
// build instead. The offsets and sizes are those of a 64-bit (LP64) host, the
// only kind the module is built for. When a record really changes, change
// its lines here in the same commit, and say why.
#include <cstddef>

#include "host/host.h"

// A record's whole size, and one field's offset and size within it.
#define ONDLE_RECORD(record, size) static_assert(sizeof(record) == (size), #record " changed size")
// Each use gives two assertions, since neither covers the other. In LWTxtrParamDesc the 4-byte
// itemType sits at 32 and itemID at 40; widening itemType to 8 bytes would fill the gap and move
// nothing, so only the size assertion would fail. sizeof(record::field) needs no object, because
// its operand is not evaluated. The second assertion has no semicolon of its own: the use supplies
// it. The stringized names make the message point at the field, as in "LWMicropol::flags moved".
#define ONDLE_FIELD(record, field, offset, size)                                                   \
    static_assert(offsetof(record, field) == (offset), #record "::" #field " moved");              \
    static_assert(sizeof(record::field) == (size), #record "::" #field " changed size")

// The offsets below assume these widths. Under LLP64, the model of 64-bit Windows, long has 4
// bytes and this assertion fails, which explains any field messages that come with it.
static_assert(sizeof(void *) == 8 && sizeof(long) == 8 && sizeof(int) == 4,
              "the record layouts below are those of a 64-bit (LP64) host");

// The spot record the host fills and every shader may change.
ONDLE_RECORD(LWShaderAccess, 664);
// Each offset is the end of the previous field, rounded up to the field's own alignment. The two
// 4-byte fields sx and sy fill bytes 0 to 7, so oPos follows at 8 without a gap.
ONDLE_FIELD(LWShaderAccess, sx, 0, 4);
ONDLE_FIELD(LWShaderAccess, sy, 4, 4);
ONDLE_FIELD(LWShaderAccess, oPos, 8, 24);
ONDLE_FIELD(LWShaderAccess, wPos, 32, 24);
ONDLE_FIELD(LWShaderAccess, gNorm, 56, 24);
ONDLE_FIELD(LWShaderAccess, spotSize, 80, 8);
ONDLE_FIELD(LWShaderAccess, raySource, 88, 24);
ONDLE_FIELD(LWShaderAccess, rayLength, 112, 8);
ONDLE_FIELD(LWShaderAccess, cosine, 120, 8);
// A matrix takes 72 bytes, nine doubles, against 24 for a vector: 128 + 72 gives 200 for wXfrm,
// and 200 + 72 gives 272 for objID.
ONDLE_FIELD(LWShaderAccess, oXfrm, 128, 72);
ONDLE_FIELD(LWShaderAccess, wXfrm, 200, 72);
ONDLE_FIELD(LWShaderAccess, objID, 272, 8);
ONDLE_FIELD(LWShaderAccess, polNum, 280, 4);
// polNum ends at 284, but a vector of doubles starts on a multiple of 8, so bytes 284 to 287 are
// padding. Another 4-byte field put there would move nothing and needs a line of its own to be
// pinned.
ONDLE_FIELD(LWShaderAccess, wNorm, 288, 24);
ONDLE_FIELD(LWShaderAccess, color, 312, 24);
ONDLE_FIELD(LWShaderAccess, luminous, 336, 8);
ONDLE_FIELD(LWShaderAccess, diffuse, 344, 8);
ONDLE_FIELD(LWShaderAccess, specular, 352, 8);
ONDLE_FIELD(LWShaderAccess, mirror, 360, 8);
ONDLE_FIELD(LWShaderAccess, transparency, 368, 8);
ONDLE_FIELD(LWShaderAccess, eta, 376, 8);
ONDLE_FIELD(LWShaderAccess, roughness, 384, 8);
ONDLE_FIELD(LWShaderAccess, illuminate, 392, 8);
ONDLE_FIELD(LWShaderAccess, rayTrace, 400, 8);
ONDLE_FIELD(LWShaderAccess, rayCast, 408, 8);
ONDLE_FIELD(LWShaderAccess, rayShade, 416, 8);
ONDLE_FIELD(LWShaderAccess, flags, 424, 4);
// Shares one 8-byte slot with flags. If bounces were narrowed to 2 bytes, sourceID would still
// start at 432, so the size given here is what notices.
ONDLE_FIELD(LWShaderAccess, bounces, 428, 4);
ONDLE_FIELD(LWShaderAccess, sourceID, 432, 8);
ONDLE_FIELD(LWShaderAccess, wNorm0, 440, 24);
ONDLE_FIELD(LWShaderAccess, bumpHeight, 464, 8);
ONDLE_FIELD(LWShaderAccess, translucency, 472, 8);
ONDLE_FIELD(LWShaderAccess, colorHL, 480, 8);
ONDLE_FIELD(LWShaderAccess, colorFL, 488, 8);
ONDLE_FIELD(LWShaderAccess, addTransparency, 496, 8);
ONDLE_FIELD(LWShaderAccess, difSharpness, 504, 8);
// Per-vertex data for four vertices: 4 x 8 bytes of point IDs, 4 x 4 of weights and 4 x 3 x 4 of
// positions. That leads from 512 to 544, 560 and 608.
ONDLE_FIELD(LWShaderAccess, verts, 512, 32);
ONDLE_FIELD(LWShaderAccess, weights, 544, 16);
ONDLE_FIELD(LWShaderAccess, vertsWPos, 560, 48);
ONDLE_FIELD(LWShaderAccess, polygon, 608, 8);
ONDLE_FIELD(LWShaderAccess, replacementPercentage, 616, 8);
ONDLE_FIELD(LWShaderAccess, replacementColor, 624, 24);
ONDLE_FIELD(LWShaderAccess, reflectionBlur, 648, 8);
// Ends at 656 + 8 = 664, exactly the record size, so there is no tail padding. A field appended
// after it would move none of the others and would show up through the record size.
ONDLE_FIELD(LWShaderAccess, refractionBlur, 656, 8);

// The texture sample point handed to the gradient inputs.
ONDLE_RECORD(LWMicropol, 528);
// Many names recur from LWShaderAccess at other offsets: oPos is at 0 here and at 8 there. One
// record can't be read through a pointer to the other; values have to be carried over field by
// field.
ONDLE_FIELD(LWMicropol, oPos, 0, 24);
ONDLE_FIELD(LWMicropol, wPos, 24, 24);
ONDLE_FIELD(LWMicropol, oScl, 48, 24);
ONDLE_FIELD(LWMicropol, gNorm, 72, 24);
ONDLE_FIELD(LWMicropol, wNorm, 96, 24);
ONDLE_FIELD(LWMicropol, ray, 120, 24);
ONDLE_FIELD(LWMicropol, bumpHeight, 144, 8);
ONDLE_FIELD(LWMicropol, txVal, 152, 8);
ONDLE_FIELD(LWMicropol, spotSize, 160, 8);
ONDLE_FIELD(LWMicropol, raySource, 168, 24);
ONDLE_FIELD(LWMicropol, rayLength, 192, 8);
ONDLE_FIELD(LWMicropol, cosine, 200, 8);
ONDLE_FIELD(LWMicropol, oXfrm, 208, 72);
ONDLE_FIELD(LWMicropol, wXfrm, 280, 72);
ONDLE_FIELD(LWMicropol, objID, 352, 8);
ONDLE_FIELD(LWMicropol, srfID, 360, 8);
ONDLE_FIELD(LWMicropol, verts, 368, 32);
ONDLE_FIELD(LWMicropol, weights, 400, 16);
ONDLE_FIELD(LWMicropol, vertsWPos, 416, 48);
// The four ints from polNum to context fill 464 to 479, so illuminate starts at 480 without
// padding. A fifth int here would push illuminate to 488, not 484, because pointers are aligned to
// 8.
ONDLE_FIELD(LWMicropol, polNum, 464, 4);
ONDLE_FIELD(LWMicropol, oAxis, 468, 4);
ONDLE_FIELD(LWMicropol, wAxis, 472, 4);
ONDLE_FIELD(LWMicropol, context, 476, 4);
ONDLE_FIELD(LWMicropol, illuminate, 480, 8);
ONDLE_FIELD(LWMicropol, rayTrace, 488, 8);
ONDLE_FIELD(LWMicropol, rayCast, 496, 8);
ONDLE_FIELD(LWMicropol, rayShade, 504, 8);
ONDLE_FIELD(LWMicropol, flags, 512, 4);
// flags ends at 516 and the next multiple of 8 is 520, which leaves a gap of 4 bytes before this
// pointer.
ONDLE_FIELD(LWMicropol, polygon, 520, 8);

// The module descriptor the host reads from _mod_descrip.
ONDLE_RECORD(ModuleDescriptor, 40);
ONDLE_FIELD(ModuleDescriptor, sysSync, 0, 4);
ONDLE_FIELD(ModuleDescriptor, sysVersion, 4, 4);
ONDLE_FIELD(ModuleDescriptor, sysMachine, 8, 4);
// The three 32-bit words end at 12, and the pointer is aligned to 16. This gap is why the record
// has 40 bytes and not 36.
ONDLE_FIELD(ModuleDescriptor, startup, 16, 8);
ONDLE_FIELD(ModuleDescriptor, shutdown, 24, 8);
ONDLE_FIELD(ModuleDescriptor, serverDefs, 32, 8);

// One server of the descriptor's list.
ONDLE_RECORD(ServerRecord, 32);
// serverDefs points to a run of these records, so the size is also the stride: the second server
// starts at 32 and its activate is read at 48. A wrong size would spoil each record after the
// first.
ONDLE_FIELD(ServerRecord, className, 0, 8);
ONDLE_FIELD(ServerRecord, name, 8, 8);
ONDLE_FIELD(ServerRecord, activate, 16, 8);
ONDLE_FIELD(ServerRecord, tagInfo, 24, 8);

// A server's tag.
ONDLE_RECORD(ServerTagInfo, 16);
ONDLE_FIELD(ServerTagInfo, string, 0, 8);
// Four bytes of tail padding follow the tag and bring the record to 16, which keeps the string
// pointer of a following element aligned.
ONDLE_FIELD(ServerTagInfo, tag, 8, 4);

// The handler record the activation fills.
ONDLE_RECORD(LWShaderHandler, 40);
ONDLE_FIELD(LWShaderHandler, inst, 0, 8);
ONDLE_FIELD(LWShaderHandler, item, 8, 8);
ONDLE_FIELD(LWShaderHandler, rend, 16, 8);
ONDLE_FIELD(LWShaderHandler, evaluate, 24, 8);
// flags takes 8 bytes here but 4 in LWShaderAccess and LWMicropol; the shared name says nothing
// about the width.
ONDLE_FIELD(LWShaderHandler, flags, 32, 8);

// The instance callbacks.
ONDLE_RECORD(LWInstanceFuncs, 56);
ONDLE_FIELD(LWInstanceFuncs, priv, 0, 8);
ONDLE_FIELD(LWInstanceFuncs, create, 8, 8);
ONDLE_FIELD(LWInstanceFuncs, destroy, 16, 8);
ONDLE_FIELD(LWInstanceFuncs, copy, 24, 8);
ONDLE_FIELD(LWInstanceFuncs, load, 32, 8);
ONDLE_FIELD(LWInstanceFuncs, save, 40, 8);
ONDLE_FIELD(LWInstanceFuncs, descln, 48, 8);

// The item callbacks.
ONDLE_RECORD(LWItemFuncs, 16);
ONDLE_FIELD(LWItemFuncs, useItems, 0, 8);
ONDLE_FIELD(LWItemFuncs, changeID, 8, 8);

// The render callbacks.
ONDLE_RECORD(LWRenderFuncs, 24);
ONDLE_FIELD(LWRenderFuncs, init, 0, 8);
ONDLE_FIELD(LWRenderFuncs, cleanup, 8, 8);
ONDLE_FIELD(LWRenderFuncs, newTime, 16, 8);

// The interface record the interface activation fills.
ONDLE_RECORD(LWInterface, 32);
ONDLE_FIELD(LWInterface, inst, 0, 8);
ONDLE_FIELD(LWInterface, panel, 8, 8);
ONDLE_FIELD(LWInterface, options, 16, 8);
ONDLE_FIELD(LWInterface, command, 24, 8);

// One gradient input's description.
ONDLE_RECORD(LWTxtrParamDesc, 56);
// contextAddParam takes this record by value, not by pointer, so its size and field types also
// decide how the call itself passes it.
ONDLE_FIELD(LWTxtrParamDesc, name, 0, 8);
ONDLE_FIELD(LWTxtrParamDesc, start, 8, 8);
ONDLE_FIELD(LWTxtrParamDesc, end, 16, 8);
ONDLE_FIELD(LWTxtrParamDesc, type, 24, 4);
ONDLE_FIELD(LWTxtrParamDesc, flags, 28, 4);
ONDLE_FIELD(LWTxtrParamDesc, itemType, 32, 4);
ONDLE_FIELD(LWTxtrParamDesc, itemID, 40, 8);
ONDLE_FIELD(LWTxtrParamDesc, itemName, 48, 8);

// The gradient inputs' callbacks.
ONDLE_RECORD(LWTxtrParamFuncs, 24);
// contextCreate receives this table by value as well; caller and host must agree on all 24 bytes
// for the call to work.
ONDLE_FIELD(LWTxtrParamFuncs, paramEvaluate, 0, 8);
ONDLE_FIELD(LWTxtrParamFuncs, paramTime, 8, 8);
ONDLE_FIELD(LWTxtrParamFuncs, paramCleanup, 16, 8);

// A block identifier of the load and save states.
ONDLE_RECORD(LWBlockIdent, 16);
ONDLE_FIELD(LWBlockIdent, id, 0, 4);
ONDLE_FIELD(LWBlockIdent, token, 8, 8);

// The load state.
ONDLE_RECORD(LWLoadState, 112);
ONDLE_FIELD(LWLoadState, ioMode, 0, 4);
ONDLE_FIELD(LWLoadState, readData, 8, 8);
ONDLE_FIELD(LWLoadState, read, 16, 8);
ONDLE_FIELD(LWLoadState, readI1, 24, 8);
ONDLE_FIELD(LWLoadState, readI2, 32, 8);
ONDLE_FIELD(LWLoadState, readI4, 40, 8);
ONDLE_FIELD(LWLoadState, readU1, 48, 8);
ONDLE_FIELD(LWLoadState, readU2, 56, 8);
ONDLE_FIELD(LWLoadState, readU4, 64, 8);
ONDLE_FIELD(LWLoadState, readFP, 72, 8);
ONDLE_FIELD(LWLoadState, readStr, 80, 8);
ONDLE_FIELD(LWLoadState, findBlk, 88, 8);
ONDLE_FIELD(LWLoadState, endBlk, 96, 8);
ONDLE_FIELD(LWLoadState, depth, 104, 8);

// The save state.
ONDLE_RECORD(LWSaveState, 112);
// Each offset matches the counterpart in LWLoadState: findBlk and beginBlk are both at 88, and
// depth is at 104 in both. The records are still pinned separately, so a change to one needs only
// its own lines changed.
ONDLE_FIELD(LWSaveState, ioMode, 0, 4);
ONDLE_FIELD(LWSaveState, writeData, 8, 8);
ONDLE_FIELD(LWSaveState, write, 16, 8);
ONDLE_FIELD(LWSaveState, writeI1, 24, 8);
ONDLE_FIELD(LWSaveState, writeI2, 32, 8);
ONDLE_FIELD(LWSaveState, writeI4, 40, 8);
ONDLE_FIELD(LWSaveState, writeU1, 48, 8);
ONDLE_FIELD(LWSaveState, writeU2, 56, 8);
ONDLE_FIELD(LWSaveState, writeU4, 64, 8);
ONDLE_FIELD(LWSaveState, writeFP, 72, 8);
ONDLE_FIELD(LWSaveState, writeStr, 80, 8);
ONDLE_FIELD(LWSaveState, beginBlk, 88, 8);
ONDLE_FIELD(LWSaveState, endBlk, 96, 8);
ONDLE_FIELD(LWSaveState, depth, 104, 8);

// A control of the panel description.
ONDLE_RECORD(LWXPanelControl, 24);
// Narrowing cid to 4 bytes would leave label at 8 and the record at 24 through alignment, so only
// the size on this line would report it. The same holds for vid in LWXPanelDataDesc.
ONDLE_FIELD(LWXPanelControl, cid, 0, 8);
ONDLE_FIELD(LWXPanelControl, label, 8, 8);
ONDLE_FIELD(LWXPanelControl, ctrlclass, 16, 8);

// A data description of the panel.
ONDLE_RECORD(LWXPanelDataDesc, 24);
ONDLE_FIELD(LWXPanelDataDesc, vid, 0, 8);
ONDLE_FIELD(LWXPanelDataDesc, name, 8, 8);
ONDLE_FIELD(LWXPanelDataDesc, datatype, 16, 8);

// The panel service.
ONDLE_RECORD(LWXPanelFuncs, 88);
ONDLE_FIELD(LWXPanelFuncs, version, 0, 4);
// version needs 4 bytes and the first pointer starts at 8. Here destroy comes before create, the
// reverse of LWVParmFuncs, LWTextureFuncs and LWEnvelopeFuncs, so the order can't be carried over
// from one table to another.
ONDLE_FIELD(LWXPanelFuncs, destroy, 8, 8);
ONDLE_FIELD(LWXPanelFuncs, create, 16, 8);
ONDLE_FIELD(LWXPanelFuncs, describe, 24, 8);
ONDLE_FIELD(LWXPanelFuncs, hint, 32, 8);
ONDLE_FIELD(LWXPanelFuncs, getData, 40, 8);
ONDLE_FIELD(LWXPanelFuncs, setData, 48, 8);
ONDLE_FIELD(LWXPanelFuncs, viewInst, 56, 8);
ONDLE_FIELD(LWXPanelFuncs, viewRefresh, 64, 8);
ONDLE_FIELD(LWXPanelFuncs, post, 72, 8);
ONDLE_FIELD(LWXPanelFuncs, open, 80, 8);

// The mesh info the object info hands out.
ONDLE_RECORD(LWMeshInfo, 128);
ONDLE_FIELD(LWMeshInfo, priv, 0, 8);
ONDLE_FIELD(LWMeshInfo, destroy, 8, 8);
ONDLE_FIELD(LWMeshInfo, numPoints, 16, 8);
ONDLE_FIELD(LWMeshInfo, numPolygons, 24, 8);
ONDLE_FIELD(LWMeshInfo, scanPoints, 32, 8);
ONDLE_FIELD(LWMeshInfo, scanPolys, 40, 8);
ONDLE_FIELD(LWMeshInfo, pntBasePos, 48, 8);
ONDLE_FIELD(LWMeshInfo, pntOtherPos, 56, 8);
ONDLE_FIELD(LWMeshInfo, pntVLookup, 64, 8);
ONDLE_FIELD(LWMeshInfo, pntVSelect, 72, 8);
ONDLE_FIELD(LWMeshInfo, pntVGet, 80, 8);
ONDLE_FIELD(LWMeshInfo, polType, 88, 8);
ONDLE_FIELD(LWMeshInfo, polSize, 96, 8);
ONDLE_FIELD(LWMeshInfo, polVertex, 104, 8);
ONDLE_FIELD(LWMeshInfo, polTag, 112, 8);
// This entry stands last, apart from the other pnt entries. Moving it beside pntVGet, to 88, would
// shift polType, polSize, polVertex and polTag by 8 each.
ONDLE_FIELD(LWMeshInfo, pntVPGet, 120, 8);

// The service tables the host hands out: every entry a function pointer at
// its place. Both sides compile against these declarations, so a reordered
// entry would pass every test here and call the wrong function in a real
// host; the offsets below are the tables' order, entry by entry.

ONDLE_RECORD(LWItemInfo, 64);
ONDLE_FIELD(LWItemInfo, first, 0, 8);
// next, firstChild and parent have the same signature, so callers would compile unchanged if they
// traded places. Entry n, counted from 0, lies at 8 x n: parent is entry 4, at 32.
ONDLE_FIELD(LWItemInfo, next, 8, 8);
ONDLE_FIELD(LWItemInfo, firstChild, 16, 8);
ONDLE_FIELD(LWItemInfo, nextChild, 24, 8);
ONDLE_FIELD(LWItemInfo, parent, 32, 8);
ONDLE_FIELD(LWItemInfo, type, 40, 8);
ONDLE_FIELD(LWItemInfo, name, 48, 8);
ONDLE_FIELD(LWItemInfo, param, 56, 8);

// numPoints and numPolygons share a signature too; swapped, they would return each other's counts
// with no type error.
ONDLE_RECORD(LWObjectInfo, 48);
ONDLE_FIELD(LWObjectInfo, filename, 0, 8);
ONDLE_FIELD(LWObjectInfo, numPoints, 8, 8);
ONDLE_FIELD(LWObjectInfo, numPolygons, 16, 8);
ONDLE_FIELD(LWObjectInfo, meshInfo, 24, 8);
ONDLE_FIELD(LWObjectInfo, excluded, 32, 8);
ONDLE_FIELD(LWObjectInfo, dissolve, 40, 8);

ONDLE_RECORD(LWLightInfo, 40);
ONDLE_FIELD(LWLightInfo, ambient, 0, 8);
ONDLE_FIELD(LWLightInfo, type, 8, 8);
ONDLE_FIELD(LWLightInfo, color, 16, 8);
// An entry that is called with a light and returns its bits, hence pointer size, unlike the 4-byte
// flags stored in the spot records.
ONDLE_FIELD(LWLightInfo, flags, 24, 8);
ONDLE_FIELD(LWLightInfo, range, 32, 8);

ONDLE_RECORD(LWSurfaceFuncs, 88);
ONDLE_FIELD(LWSurfaceFuncs, first, 0, 8);
ONDLE_FIELD(LWSurfaceFuncs, next, 8, 8);
ONDLE_FIELD(LWSurfaceFuncs, byName, 16, 8);
// An entry inserted before this one would move byObject to 32, and a host built with the old table
// would still have byObject at 24, where the plug-in would then call the new entry.
ONDLE_FIELD(LWSurfaceFuncs, byObject, 24, 8);
ONDLE_FIELD(LWSurfaceFuncs, name, 32, 8);
ONDLE_FIELD(LWSurfaceFuncs, sceneObject, 40, 8);
ONDLE_FIELD(LWSurfaceFuncs, getInt, 48, 8);
ONDLE_FIELD(LWSurfaceFuncs, getFlt, 56, 8);
ONDLE_FIELD(LWSurfaceFuncs, getEnv, 64, 8);
ONDLE_FIELD(LWSurfaceFuncs, getTex, 72, 8);
ONDLE_FIELD(LWSurfaceFuncs, chanGrp, 80, 8);

ONDLE_RECORD(LWVParmFuncs, 120);
ONDLE_FIELD(LWVParmFuncs, create, 0, 8);
ONDLE_FIELD(LWVParmFuncs, destroy, 8, 8);
ONDLE_FIELD(LWVParmFuncs, setup, 16, 8);
ONDLE_FIELD(LWVParmFuncs, copy, 24, 8);
ONDLE_FIELD(LWVParmFuncs, load, 32, 8);
ONDLE_FIELD(LWVParmFuncs, save, 40, 8);
ONDLE_FIELD(LWVParmFuncs, getVal, 48, 8);
ONDLE_FIELD(LWVParmFuncs, setVal, 56, 8);
ONDLE_FIELD(LWVParmFuncs, getState, 64, 8);
ONDLE_FIELD(LWVParmFuncs, setState, 72, 8);
// getEnv and setEnv take identical parameters, so a swap would compile and turn a read of the
// envelopes into a write. The offsets 80 and 88 tell them apart.
ONDLE_FIELD(LWVParmFuncs, getEnv, 80, 8);
ONDLE_FIELD(LWVParmFuncs, setEnv, 88, 8);
ONDLE_FIELD(LWVParmFuncs, getTex, 96, 8);
ONDLE_FIELD(LWVParmFuncs, setTex, 104, 8);
// initMP gets a bare LWMicropol pointer with no size, so it relies on both sides agreeing on the
// 528 bytes pinned above.
ONDLE_FIELD(LWVParmFuncs, initMP, 112, 8);

ONDLE_RECORD(LWTextureFuncs, 168);
ONDLE_FIELD(LWTextureFuncs, contextCreate, 0, 8);
ONDLE_FIELD(LWTextureFuncs, contextDestroy, 8, 8);
ONDLE_FIELD(LWTextureFuncs, contextAddParam, 16, 8);
ONDLE_FIELD(LWTextureFuncs, create, 24, 8);
ONDLE_FIELD(LWTextureFuncs, destroy, 32, 8);
ONDLE_FIELD(LWTextureFuncs, copy, 40, 8);
ONDLE_FIELD(LWTextureFuncs, newtime, 48, 8);
ONDLE_FIELD(LWTextureFuncs, cleanup, 56, 8);
ONDLE_FIELD(LWTextureFuncs, load, 64, 8);
ONDLE_FIELD(LWTextureFuncs, save, 72, 8);
ONDLE_FIELD(LWTextureFuncs, evaluate, 80, 8);
ONDLE_FIELD(LWTextureFuncs, setEnvGroup, 88, 8);
ONDLE_FIELD(LWTextureFuncs, firstLayer, 96, 8);
ONDLE_FIELD(LWTextureFuncs, nextLayer, 104, 8);
ONDLE_FIELD(LWTextureFuncs, layerAdd, 112, 8);
ONDLE_FIELD(LWTextureFuncs, layerType, 120, 8);
// setParam comes before getParam here, while LWVParmFuncs and LWEnvelopeFuncs put the getter
// first. Both have the same signature, so the compiler can't notice an exchange.
ONDLE_FIELD(LWTextureFuncs, setParam, 128, 8);
ONDLE_FIELD(LWTextureFuncs, getParam, 136, 8);
ONDLE_FIELD(LWTextureFuncs, layerEnvGroup, 144, 8);
ONDLE_FIELD(LWTextureFuncs, texture, 152, 8);
ONDLE_FIELD(LWTextureFuncs, name, 160, 8);

ONDLE_RECORD(LWEnvelopeFuncs, 104);
ONDLE_FIELD(LWEnvelopeFuncs, create, 0, 8);
ONDLE_FIELD(LWEnvelopeFuncs, destroy, 8, 8);
ONDLE_FIELD(LWEnvelopeFuncs, createGroup, 16, 8);
ONDLE_FIELD(LWEnvelopeFuncs, destroyGroup, 24, 8);
ONDLE_FIELD(LWEnvelopeFuncs, copy, 32, 8);
ONDLE_FIELD(LWEnvelopeFuncs, load, 40, 8);
ONDLE_FIELD(LWEnvelopeFuncs, save, 48, 8);
ONDLE_FIELD(LWEnvelopeFuncs, evaluate, 56, 8);
ONDLE_FIELD(LWEnvelopeFuncs, createKey, 64, 8);
ONDLE_FIELD(LWEnvelopeFuncs, destroyKey, 72, 8);
ONDLE_FIELD(LWEnvelopeFuncs, nextKey, 80, 8);
// keyGet and keySet differ in name only, as their parameters are the same; their places in the
// table keep reading a key apart from changing it.
ONDLE_FIELD(LWEnvelopeFuncs, keyGet, 88, 8);
ONDLE_FIELD(LWEnvelopeFuncs, keySet, 96, 8);

ONDLE_RECORD(LWChannelInfo, 72);
ONDLE_FIELD(LWChannelInfo, nextGroup, 0, 8);
ONDLE_FIELD(LWChannelInfo, nextChannel, 8, 8);
ONDLE_FIELD(LWChannelInfo, groupName, 16, 8);
ONDLE_FIELD(LWChannelInfo, channelName, 24, 8);
ONDLE_FIELD(LWChannelInfo, groupParent, 32, 8);
ONDLE_FIELD(LWChannelInfo, channelParent, 40, 8);
// Up to channelParent the group and channel entries alternate; this one and the two after it exist
// for channels alone.
ONDLE_FIELD(LWChannelInfo, channelType, 48, 8);
ONDLE_FIELD(LWChannelInfo, channelEvaluate, 56, 8);
ONDLE_FIELD(LWChannelInfo, channelEnvelope, 64, 8);

ONDLE_RECORD(LWImageList, 88);
ONDLE_FIELD(LWImageList, first, 0, 8);
ONDLE_FIELD(LWImageList, next, 8, 8);
ONDLE_FIELD(LWImageList, load, 16, 8);
ONDLE_FIELD(LWImageList, name, 24, 8);
ONDLE_FIELD(LWImageList, filename, 32, 8);
ONDLE_FIELD(LWImageList, isColor, 40, 8);
ONDLE_FIELD(LWImageList, size, 48, 8);
ONDLE_FIELD(LWImageList, RGB, 56, 8);
ONDLE_FIELD(LWImageList, alpha, 64, 8);
// sceneSave and sceneLoad are handed pointers to LWSaveState and LWLoadState, so they depend on
// those layouts as well as on their own place here.
ONDLE_FIELD(LWImageList, sceneSave, 72, 8);
ONDLE_FIELD(LWImageList, sceneLoad, 80, 8);

// Has the same 48 bytes as LWObjectInfo, so the size alone can't tell the two apart. filename is
// at 16 here and takes an object index; there it is at 0 and takes an LWItemID.
ONDLE_RECORD(LWSceneObjects, 48);
ONDLE_FIELD(LWSceneObjects, numObjects, 0, 8);
ONDLE_FIELD(LWSceneObjects, userName, 8, 8);
ONDLE_FIELD(LWSceneObjects, filename, 16, 8);
ONDLE_FIELD(LWSceneObjects, maxLayers, 24, 8);
ONDLE_FIELD(LWSceneObjects, layerExists, 32, 8);
ONDLE_FIELD(LWSceneObjects, layerMesh, 40, 8);
