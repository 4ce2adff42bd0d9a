// Typed, named value tables in scene files. A table of PluginDataParam rows,
// ended by a row whose paramName is null, is written as one PDLB block with
// one PDPR block per row; on load each stored entry fills the first row of
// the same name and type code, so tables of other versions read each
// other's files: unknown entries are skipped, rows without an entry keep
// their values.
#ifndef ONDLE_PARAMLIB_PLUGIN_DATA_H
#define ONDLE_PARAMLIB_PLUGIN_DATA_H

#include <cstdint>

#include "host/io.h"

namespace ondle {

class TexturedParam;

// Type codes of the rows.
constexpr std::uint32_t PBIN = LWID_('P', 'B', 'I', 'N'); // bytes
constexpr std::uint32_t PDBL = LWID_('P', 'D', 'B', 'L'); // doubles, big-endian bytes
constexpr std::uint32_t PFLT = LWID_('P', 'F', 'L', 'T'); // floats
constexpr std::uint32_t PINT = LWID_('P', 'I', 'N', 'T'); // signed 32-bit integers
constexpr std::uint32_t PSTR = LWID_('P', 'S', 'T', 'R'); // a string in a buffer
constexpr std::uint32_t PUNT = LWID_('P', 'U', 'N', 'T'); // unsigned 32-bit integers
constexpr std::uint32_t PUSR = LWID_('P', 'U', 'S', 'R'); // the row's own callbacks
constexpr std::uint32_t PVEV = LWID_('P', 'V', 'E', 'V'); // VparamPair elements
constexpr std::uint32_t PVPR = LWID_('P', 'V', 'P', 'R'); // TexturedParam elements
constexpr std::uint32_t PVTX = LWID_('P', 'V', 'T', 'X'); // TextureRecord elements

struct PluginDataParam {
    const char *paramName;     // null ends the table
    std::uint32_t typeCode;    // one of the type codes above
    void *valuePtr;            // null: the row is neither written nor read
    std::int32_t elementCount; // elements at valuePtr; for PSTR the buffer size
    void (*userSave)(const LWSaveState *save, void *valuePtr); // PUSR only, may be null
    void (*userLoad)(const LWLoadState *load, void *valuePtr); // PUSR only, may be null
};

// The element of a PVEV row: a value this library never reads, then the
// parameter.
struct VparamPair {
    std::int32_t reserved;
    TexturedParam *param;
};

void savePluginData(const LWSaveState *save, const PluginDataParam *table);
void loadPluginData(const LWLoadState *load, const PluginDataParam *table);

// `count` doubles as 8 bytes each, most significant first, in one writeU1
// call; readDoubles rebuilds them from one readU1 call and returns the
// number of whole doubles that the host delivered.
void writeDoubles(const LWSaveState *save, const double *values, int count);
int readDoubles(const LWLoadState *load, double *values, int count);

} // namespace ondle

#endif
