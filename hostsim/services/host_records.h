// The stand-in host's own records inside a plug-in's scene blocks: what the
// variant-parameter, envelope, texture and image-list save calls write and
// their load calls read back, through the plug-in's LWSaveState/LWLoadState.
//
// Each record is one block of its own, so a reader skips whatever it does
// not know and a damaged record never reads into its neighbours:
//   HVPR "HostVParam":   version 1, type, texture type, value (3 numbers),
//                        state, envelope slot mask, texture flag [, HTEX]
//   HENV "HostEnvelope": version 1, type, key count, (time, value) per key
//   HTEX "HostTexture":  version 1, return type, layer count, HTLY per layer
//   HTLY "HostTextureLayer": the layer's settings, gradient keys and the
//                        names of its enveloped channels (the envelopes
//                        themselves are the plug-in's to save)
//   HIMG "HostImage":    version 1, name, file name
// Numbers that are doubles travel as shortest round-trip decimal strings, so
// both file modes keep them exactly. Nothing read is trusted: counts are
// bounded, values checked, and a record is applied only once it has been
// read whole; a bad one leaves the target as it was and the load reports false.
#ifndef HOSTSIM_SERVICES_HOST_RECORDS_H
#define HOSTSIM_SERVICES_HOST_RECORDS_H

#include "host/io.h"

namespace hostsim {

class ParamWorld;
struct Envelope;
struct Image;
struct Texture;
struct VParam;

void saveVParamRecord(const VParam &param, const LWSaveState &save);
bool loadVParamRecord(ParamWorld &world, VParam &param, const LWLoadState &load);

void saveEnvelopeRecord(const Envelope &envelope, const LWSaveState &save);
bool loadEnvelopeRecord(Envelope &envelope, const LWLoadState &load);

void saveTextureRecord(const Texture &texture, const LWSaveState &save);
bool loadTextureRecord(ParamWorld &world, Texture &texture, const LWLoadState &load);

void saveImageRecord(const Image &image, const LWSaveState &save);
// The image the record names: one already listed with its file, else the
// file loaded now; a file that cannot be read still gives an image of that
// name and file (without pixels), so that the reference survives the next save.
Image *loadImageRecord(ParamWorld &world, const LWLoadState &load);
// The block of the image record: a plug-in that finds the image by name in
// the scene leaves it unread, as it should.
const LWBlockIdent &imageRecordBlock();

// Upper bounds on what a record may claim to hold.
constexpr int kMaxRecordLayers = 256;
constexpr int kMaxRecordKeys = 1 << 16;
constexpr int kMaxRecordChannels = 64;

} // namespace hostsim

#endif
