#include "paramlib/plugin_data.h"

#include <climits>
#include <cstring>
#include <vector>

#include "paramlib/block_ids.h"
#include "paramlib/param_blocks.h"

namespace ondle {

namespace {

const LWBlockIdent kPdlbList[] = {{PDLB, "PluginDataLib"}, {0, nullptr}};
const LWBlockIdent kPdprList[] = {{PDPR, "PluginDataParam"}, {0, nullptr}};

constexpr int kNameLimit = 512;

// Byte counts go to the host as int; a row too large for one call has no
// representation and is stored empty.
int doubleBytes(int count) {
    return count > 0 && count <= INT_MAX / 8 ? 8 * count : 0;
}

bool stored(const PluginDataParam &row) {
    return row.valuePtr != nullptr;
}

void saveElements(const LWSaveState *save, const PluginDataParam &row) {
    void *data = save->writeData;
    const int n = row.elementCount;
    switch (row.typeCode) {
    case PBIN:
        save->writeU1(data, static_cast<const unsigned char *>(row.valuePtr), n);
        break;
    case PDBL:
        writeDoubles(save, static_cast<const double *>(row.valuePtr), n);
        break;
    case PFLT:
        save->writeFP(data, static_cast<const float *>(row.valuePtr), n);
        break;
    case PINT:
        save->writeI4(data, static_cast<const int *>(row.valuePtr), n);
        break;
    case PSTR:
        save->writeStr(data, static_cast<const char *>(row.valuePtr));
        break;
    case PUNT:
        save->writeU4(data, static_cast<const unsigned int *>(row.valuePtr), n);
        break;
    case PUSR:
        if (row.userSave)
            row.userSave(save, row.valuePtr);
        break;
    case PVEV:
        for (int i = 0; i < n; ++i)
            saveParam(static_cast<const VparamPair *>(row.valuePtr)[i].param, save);
        break;
    case PVPR:
        for (int i = 0; i < n; ++i)
            saveParam(static_cast<TexturedParam *>(row.valuePtr) + i, save);
        break;
    case PVTX:
        for (int i = 0; i < n; ++i)
            saveTexture(static_cast<const TextureRecord *>(row.valuePtr) + i, save);
        break;
    default:
        break; // a code this table does not know: name and code only
    }
}

void loadElements(const LWLoadState *load, const PluginDataParam &row) {
    void *data = load->readData;
    const int n = row.elementCount;
    switch (row.typeCode) {
    case PBIN:
        load->readU1(data, static_cast<unsigned char *>(row.valuePtr), n);
        break;
    case PDBL:
        readDoubles(load, static_cast<double *>(row.valuePtr), n);
        break;
    case PFLT:
        load->readFP(data, static_cast<float *>(row.valuePtr), n);
        break;
    case PINT:
        load->readI4(data, static_cast<int *>(row.valuePtr), n);
        break;
    case PSTR:
        load->readStr(data, static_cast<char *>(row.valuePtr), n);
        break;
    case PUNT:
        load->readU4(data, static_cast<unsigned int *>(row.valuePtr), n);
        break;
    case PUSR:
        if (row.userLoad)
            row.userLoad(load, row.valuePtr);
        break;
    case PVEV:
        for (int i = 0; i < n; ++i)
            loadParam(static_cast<const VparamPair *>(row.valuePtr)[i].param, load);
        break;
    case PVPR:
        for (int i = 0; i < n; ++i)
            loadParam(static_cast<TexturedParam *>(row.valuePtr) + i, load);
        break;
    case PVTX:
        for (int i = 0; i < n; ++i)
            loadTexture(static_cast<const TextureRecord *>(row.valuePtr) + i, load);
        break;
    default:
        break;
    }
}

// The first row of that name (byte for byte) and type code; a row with the
// right name and another code does not end the search.
const PluginDataParam *matchingRow(const PluginDataParam *table, const char *name,
                                   std::uint32_t typeCode) {
    for (const PluginDataParam *row = table; row && row->paramName; ++row)
        if (row->typeCode == typeCode && std::strcmp(row->paramName, name) == 0)
            return row;
    return nullptr;
}

// Reads the entry of the PDPR block just entered into its row, if any.
void loadEntry(const LWLoadState *load, const PluginDataParam *table) {
    char name[kNameLimit] = "";
    if (load->readStr(load->readData, name, kNameLimit) <= 0)
        return;
    name[kNameLimit - 1] = '\0'; // whatever the host's reader did at the limit
    unsigned int typeCode = 0;
    if (load->readU4(load->readData, &typeCode, 1) <= 0)
        return;
    const PluginDataParam *row = matchingRow(table, name, typeCode);
    if (row && stored(*row))
        loadElements(load, *row);
}

} // namespace

void savePluginData(const LWSaveState *save, const PluginDataParam *table) {
    int count = 0;
    for (const PluginDataParam *row = table; row && row->paramName; ++row)
        count += stored(*row);
    save->beginBlk(save->writeData, &kPdlbList[0], 0);
    save->writeI4(save->writeData, &count, 1);
    for (const PluginDataParam *row = table; row && row->paramName; ++row) {
        if (!stored(*row))
            continue;
        save->beginBlk(save->writeData, &kPdprList[0], 0);
        save->writeStr(save->writeData, row->paramName);
        const unsigned int typeCode = row->typeCode;
        save->writeU4(save->writeData, &typeCode, 1);
        saveElements(save, *row);
        save->endBlk(save->writeData);
    }
    save->endBlk(save->writeData);
}

void loadPluginData(const LWLoadState *load, const PluginDataParam *table) {
    if (load->findBlk(load->readData, kPdlbList) == PDLB) {
        int count = 0;
        if (load->readI4(load->readData, &count, 1) != 1)
            count = 0;
        // The loop is bounded by the data, not by the stored count alone: it
        // ends when findBlk enters no block (the PDLB block has run out, or
        // what follows is not a block), so that a damaged count (up to 2^31)
        // cannot keep it going. A block of another identifier, a newer
        // writer's say, is skipped by its endBlk and the entries after it are
        // still read; it does not count as one of the entries.
        for (int entries = 0; entries < count;) {
            const LWID id = load->findBlk(load->readData, kPdprList);
            if (id == PDPR) {
                loadEntry(load, table);
                ++entries;
            }
            load->endBlk(load->readData);
            if (id == 0)
                break;
        }
    }
    load->endBlk(load->readData);
}

void writeDoubles(const LWSaveState *save, const double *values, int count) {
    const int bytes = values ? doubleBytes(count) : 0;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
    // Through the 64-bit pattern, most significant byte first: the same
    // bytes on every machine.
    for (int i = 0; i < bytes / 8; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (int b = 0; b < 8; ++b)
            buffer[8 * i + b] = static_cast<unsigned char>(bits >> (56 - 8 * b));
    }
    save->writeU1(save->writeData, buffer.data(), bytes);
}

int readDoubles(const LWLoadState *load, double *values, int count) {
    const int bytes = values ? doubleBytes(count) : 0;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
    int got = load->readU1(load->readData, buffer.data(), bytes);
    if (got < 0)
        got = 0;
    if (got > bytes)
        got = bytes; // a host can claim no more than it was asked for
    // Only whole doubles are rebuilt; the rest of the storage is left as it was.
    for (int i = 0; i < got / 8; ++i) {
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b)
            bits = (bits << 8) | buffer[8 * i + b];
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    return got / 8;
}

} // namespace ondle
