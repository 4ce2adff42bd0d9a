// Block identifiers and the version word of everything the parameter library
// writes into scene files. Each identifier pairs the four-character code of
// binary files with the token of text files.
#ifndef ONDLE_PARAMLIB_BLOCK_IDS_H
#define ONDLE_PARAMLIB_BLOCK_IDS_H

#include "host/io.h"

namespace ondle {

// The first 32-bit value of the instance data and of the VPRM, PTEX and IDAT
// blocks; anything else marks data this code does not understand.
constexpr int kBlockVersion = 256;

// Typed value tables.
constexpr LWID PDLB = LWID_('P', 'D', 'L', 'B');
constexpr LWID PDPR = LWID_('P', 'D', 'P', 'R');
// Textured parameters and bare textures.
constexpr LWID VPRM = LWID_('V', 'P', 'R', 'M');
constexpr LWID VENV = LWID_('V', 'E', 'N', 'V');
constexpr LWID PTEX = LWID_('P', 'T', 'E', 'X');
// Images and layer envelopes of textures.
constexpr LWID IREF = LWID_('I', 'R', 'E', 'F');
constexpr LWID IVAL = LWID_('I', 'V', 'A', 'L');
constexpr LWID IDAT = LWID_('I', 'D', 'A', 'T');
constexpr LWID IENV = LWID_('I', 'E', 'N', 'V');

} // namespace ondle

#endif
