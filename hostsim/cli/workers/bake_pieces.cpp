/*
 * Splits a UV bake into numbered parts of the texel list and puts the map together from what the
 * workers send back. bakeOnWorkers hands the pool three callbacks: one packs an order, one names a
 * part for messages, one checks a result and scatters its texels into the image. serveBakePieces
 * is the other end: it shades the run of texels an order names and returns their positions with
 * the colours. Both ends must agree on the map size and on whether counts are sent, or the results
 * are refused.
 */
#include "hostsim/cli/workers/bake_pieces.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "hostsim/base/progress.h"
#include "hostsim/cli/workers/channel.h"
#include "hostsim/cli/workers/pieces.h"
#include "hostsim/render/bake_padding.h"
#include "hostsim/render/tile_plan.h"
#include "hostsim/render/uv_layout.h"

namespace hostsim::workers {

namespace {

// Parts per worker: the texels of one polygon cost alike, but polygons do
// not, so the list is cut finer than the workers.
constexpr int kPartsPerWorker = 12;

// The bytes after a result's record: positions, RGBA, and a projection's
// rays and misses.
std::size_t resultBytes(std::int64_t texels, bool withCounts) {
    // A texel takes 4 + 16 = 20 bytes, or 24 with the two 16-bit counts.
    const auto n = static_cast<std::size_t>(texels);
    return n * sizeof(std::uint32_t) + n * 4 * sizeof(float) +
           (withCounts ? 2 * n * sizeof(std::uint16_t) : 0);
}

} // namespace

RenderImage bakeOnWorkers(WorkerPool &pool, const Mesh &mesh, int size,
                          const RenderSettings &settings, InputRange *range,
                          std::vector<std::uint16_t> *rays, std::vector<std::uint16_t> *misses) {
    // Counts need both vectors; with one alone, neither is filled.
    const bool counts = rays && misses;
    // Four workers give 48 parts.
    const int parts = static_cast<int>(pool.size()) * kPartsPerWorker;
    const std::size_t texels = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    RenderImage image(size, size);
    if (counts) {
        rays->assign(texels, 0);
        misses->assign(texels, 0);
    }
    InputRange seen;
    ProgressBar bar("bake", parts, settings.progress);
    WorkerPool::Job job;
    job.pieces = static_cast<std::size_t>(parts);
    job.order = [&](std::size_t i) {
        PieceOrder order;
        // The pool counts pieces from 0, the order counts parts from 1: piece 0 of 48 goes out as
        // part 1 of 48.
        order.part = static_cast<std::int32_t>(i) + 1;
        order.parts = parts;
        std::vector<unsigned char> bytes(sizeof order);
        std::memcpy(bytes.data(), &order, sizeof order);
        return bytes;
    };
    job.describe = [&](std::size_t i) {
        return "part " + std::to_string(i + 1) + " of " + std::to_string(parts) +
               " of the map's texels";
    };
    // Writes the image, the counts and the range without a lock, so it relies on the pool calling
    // it for one result at a time.
    job.done = [&](std::size_t, const unsigned char *data, std::size_t size_) {
        PieceResult head;
        if (size_ < sizeof head)
            throw WorkerFault("a render worker sent a part of the wrong size");
        std::memcpy(&head, data, sizeof head);
        // The count is checked before it is used: a negative one would turn huge in the cast, and
        // the bound by the map's texels keeps the size sum from overflowing. The length must then
        // match exactly: 1000 texels without counts need the record plus 20000 bytes.
        if (head.texels < 0 || static_cast<std::uint64_t>(head.texels) > texels ||
            size_ != sizeof head + resultBytes(head.texels, counts))
            throw WorkerFault("a render worker sent a part of the wrong size");
        seen = mergedRange(seen, rangeOf(head));
        const auto n = static_cast<std::size_t>(head.texels);
        // The data lies as whole arrays one after the other, not texel by texel: positions,
        // colours, rays, misses. Without counts the last two pointers stand at or past the end and
        // must not be read.
        const unsigned char *at = data + sizeof head;
        const unsigned char *rgba = at + n * sizeof(std::uint32_t);
        const unsigned char *rayCounts = rgba + n * 4 * sizeof(float);
        const unsigned char *missCounts = rayCounts + n * sizeof(std::uint16_t);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t where;
            std::memcpy(&where, at + i * sizeof where, sizeof where);
            // The position comes from the message and indexes the image and both count vectors, so
            // it is checked before the first write.
            if (where >= texels)
                throw WorkerFault("a render worker sent a texel outside the map");
            std::memcpy(&image.pixels[static_cast<std::size_t>(where) * 4],
                        rgba + i * 4 * sizeof(float), 4 * sizeof(float));
            if (counts) {
                std::memcpy(&(*rays)[where], rayCounts + i * sizeof(std::uint16_t),
                            sizeof(std::uint16_t));
                std::memcpy(&(*misses)[where], missCounts + i * sizeof(std::uint16_t),
                            sizeof(std::uint16_t));
            }
        }
        bar.advance();
    };
    pool.run(job);
    // Padding waits until all parts are in, as a single part holds just its own run of texels. It
    // runs here in the command, with the settings' thread count.
    padBake(image, mesh, settings.padding, settings.paddingMode, settings.threads);
    // Set after the run, so a bake that throws leaves the caller's range as it was.
    if (range)
        *range = seen;
    return image;
}

// `rays` and `misses` are indexed like the map, y * size + x, and are read after a part is shaded,
// so they must hold size x size entries.
void serveBakePieces(int channel, ObjectBake &bake, int size,
                     const std::vector<std::uint16_t> *rays,
                     const std::vector<std::uint16_t> *misses) {
    const bool counts = rays && misses;
    if (!sendMessage(channel, MessageKind::Ready, 0))
        return; // the command is gone; so is the job
    // One full-size map serves all parts. Pixels of earlier parts stay in it, which does no harm
    // because a reply reads back just the texels of its own run.
    RenderImage scratch(size, size);
    MessageHeader header;
    std::vector<unsigned char> payload;
    std::vector<std::uint32_t> where;
    std::vector<float> rgba;
    std::vector<std::uint16_t> rayCounts, missCounts;
    while (receiveMessage(channel, header, payload)) {
        if (header.kind != MessageKind::Piece || payload.size() != sizeof(PieceOrder))
            return; // Stop, or nothing this program sends
        PieceOrder order;
        std::memcpy(&order, payload.data(), sizeof order);
        try {
            // The run is a range of indices into the bake's texel list, not of pixels, so its
            // texels may lie anywhere on the map.
            const ItemRun run = partOf(bake.texels(), order.part, order.parts);
            InputRange range;
            bake.shade(run.begin, run.end, scratch, &range);
            where.clear(), rgba.clear(), rayCounts.clear(), missCounts.clear();
            for (std::size_t i = run.begin; i < run.end; ++i) {
                const UVTexel t = bake.texel(i);
                // The same row-by-row index that the command bounds-checks and writes to; on a map
                // of 1024, x = 5, y = 2 gives 2053.
                const std::size_t at =
                    static_cast<std::size_t>(t.y) * static_cast<std::size_t>(size) +
                    static_cast<std::size_t>(t.x);
                where.push_back(static_cast<std::uint32_t>(at));
                const float *p = scratch.at(t.x, t.y);
                rgba.insert(rgba.end(), p, p + 4);
                if (counts) {
                    rayCounts.push_back((*rays)[at]);
                    missCounts.push_back((*misses)[at]);
                }
            }
            PieceResult head{range.minimum, range.maximum, range.spots,
                             static_cast<std::int64_t>(where.size())};
            // The order of the stretches is the layout the command's `done` takes apart. Without
            // counts the last two are empty and add no bytes.
            if (!sendMessage(channel, MessageKind::Result, header.piece,
                             {{&head, sizeof head},
                              {where.data(), where.size() * sizeof(std::uint32_t)},
                              {rgba.data(), rgba.size() * sizeof(float)},
                              {rayCounts.data(), rayCounts.size() * sizeof(std::uint16_t)},
                              {missCounts.data(), missCounts.size() * sizeof(std::uint16_t)}}))
                return;
        } catch (const std::exception &e) {
            // Whether this message gets through is not checked, since the exception ends the loop
            // either way.
            const std::string text = e.what();
            sendMessage(channel, MessageKind::Failure, header.piece, {{text.data(), text.size()}});
            throw;
        }
    }
}

} // namespace hostsim::workers
