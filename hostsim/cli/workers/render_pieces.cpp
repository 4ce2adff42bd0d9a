/*
 * Renders stills and frame ranges by cutting them into rectangles for the workers. renderStill
 * tiles one image; renderFrames mixes whole frames with tiled ones and gives them to the taker in
 * order. Both describe the work to the pool through callbacks, and placeRect checks and copies
 * each result. On the worker's side, serveRenderPieces poses and prepares the scene when an order
 * calls for it, renders the rectangle and sends the pixels back.
 */
#include "hostsim/cli/workers/render_pieces.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "hostsim/base/progress.h"
#include "hostsim/cli/workers/channel.h"
#include "hostsim/cli/workers/pieces.h"
#include "hostsim/render/tile_plan.h"

namespace hostsim::workers {

namespace {

// Pieces per worker over a still or the tiled end of a range: enough that
// the slowest tile is a small part of a worker's share.
constexpr int kPiecesPerWorker = 12;

// A tile side that gives each worker about kPiecesPerWorker pieces of the
// `pixels`, not under 32 pixels nor over 256.
int tileFor(double pixels, std::size_t workers) {
    // For 1920 x 1080 and four workers: 2073600 / 48 = 43200 pixels a tile, whose root gives a
    // side of 207. Small images end at 32, which makes fewer pieces than aimed for.
    const double side = std::sqrt(pixels / (kPiecesPerWorker * static_cast<double>(workers)));
    return std::clamp(static_cast<int>(side), 32, 256);
}

// The worker accepts an order of exactly this size and takes anything else as the end of the job.
std::vector<unsigned char> orderBytes(const PieceOrder &order) {
    std::vector<unsigned char> bytes(sizeof order);
    std::memcpy(bytes.data(), &order, sizeof order);
    return bytes;
}

// Copies a piece's rows into the image; false when the bytes do not fit it.
bool placeRect(RenderImage &image, const PixelRect &rect, const unsigned char *data,
               std::size_t size, InputRange &range) {
    // The exact size is checked before anything is read, so the record and all rows are known to
    // be there. On a mismatch neither image nor range is touched.
    PieceResult head;
    const std::size_t row = static_cast<std::size_t>(rect.width()) * 4 * sizeof(float);
    if (size != sizeof head + row * static_cast<std::size_t>(rect.height()))
        return false;
    std::memcpy(&head, data, sizeof head);
    range = mergedRange(range, rangeOf(head));
    const unsigned char *at = data + sizeof head;
    // The rows are packed tightly in the message but lie a full image width apart in the image, so
    // they are copied one by one. y1 is exclusive.
    for (int y = rect.y0; y < rect.y1; ++y, at += row)
        std::memcpy(image.at(rect.x0, y), at, row);
    return true;
}

std::string tileText(std::size_t tile, std::size_t tiles) {
    return "tile " + std::to_string(tile + 1) + " of " + std::to_string(tiles);
}

} // namespace

RenderImage renderStill(WorkerPool &pool, int width, int height, bool progress, InputRange *range) {
    const TilePlan plan = TilePlan::ofTileSize(
        width, height, tileFor(static_cast<double>(width) * height, pool.size()));
    RenderImage image(width, height);
    InputRange seen;
    ProgressBar bar("render", static_cast<long>(plan.count()), progress);
    WorkerPool::Job job;
    job.pieces = plan.count();
    job.order = [&](std::size_t i) {
        PieceOrder order;
        // `posed` stays 0, so the worker renders the scene as it stands and prepares it just once.
        order.rect = plan.piece(i);
        return orderBytes(order);
    };
    job.describe = [&](std::size_t i) {
        const PixelRect r = plan.piece(i);
        return tileText(i, plan.count()) + " (pixels " + std::to_string(r.x0) + "," +
               std::to_string(r.y0) + " to " + std::to_string(r.x1) + "," + std::to_string(r.y1) +
               ")";
    };
    // The rectangle comes from the plan by piece number, not from the worker's message, so a
    // result can't choose where it lands.
    job.done = [&](std::size_t i, const unsigned char *data, std::size_t size) {
        if (!placeRect(image, plan.piece(i), data, size, seen))
            throw WorkerFault("a render worker sent a piece of the wrong size");
        bar.advance();
    };
    pool.run(job);
    if (range)
        *range = seen;
    return image;
}

// `take` is called from within the pool's run, with the index into `frames`, not the frame number.
void renderFrames(WorkerPool &pool, const std::vector<int> &frames, int width, int height,
                  const FrameTaker &take) {
    // Whole frames while every worker has one; the frames left over, too few
    // to go round, in tiles.
    const std::size_t workers = pool.size();
    // Integer division rounds down to a multiple of the workers: 10 frames on 4 workers give 8
    // whole frames and 2 in tiles. With fewer frames than workers, all are tiled.
    const std::size_t whole = frames.size() / workers * workers;
    const std::size_t tiled = frames.size() - whole;
    // The tile size is reckoned over the pixels of all tiled frames together, so two left-over
    // frames get larger tiles than one would. With none left over, 1 keeps the pixel count above
    // zero and the plan goes unused.
    const TilePlan plan = TilePlan::ofTileSize(
        width, height,
        tileFor(static_cast<double>(width) * height * static_cast<double>(tiled ? tiled : 1),
                workers));
    struct Piece {
        std::size_t frame; // index in `frames`
        std::size_t tile;  // in `plan`; unused for a whole frame
        bool whole;
    };
    std::vector<Piece> pieces;
    // Pieces are listed in frame order, whole frames first, which keeps down the number of
    // finished frames waiting for an earlier one.
    for (std::size_t f = 0; f < whole; ++f)
        pieces.push_back({f, 0, true});
    for (std::size_t f = whole; f < frames.size(); ++f)
        for (std::size_t t = 0; t < plan.count(); ++t)
            pieces.push_back({f, t, false});

    // A frame being put together: `left` counts the pieces still to come, and `range` gathers the
    // values of those that are in.
    struct Pending {
        RenderImage image;
        std::size_t left = 0;
        InputRange range;
    };
    // Keyed by the index in `frames`, so a frame number listed twice still makes two separate
    // images.
    std::map<std::size_t, Pending> pending;
    std::size_t nextToTake = 0;
    const auto rectOf = [&](const Piece &p) {
        return p.whole ? PixelRect{0, 0, width, height} : plan.piece(p.tile);
    };
    WorkerPool::Job job;
    job.pieces = pieces.size();
    job.order = [&](std::size_t i) {
        PieceOrder order;
        // Tells the worker to pose the scene at `frame` first; a worker may get frames in any
        // sequence.
        order.posed = 1;
        order.frame = frames[pieces[i].frame];
        order.rect = rectOf(pieces[i]);
        return orderBytes(order);
    };
    job.describe = [&](std::size_t i) {
        const Piece &p = pieces[i];
        return "frame " + std::to_string(frames[p.frame]) +
               (p.whole ? std::string() : ", " + tileText(p.tile, plan.count()));
    };
    job.done = [&](std::size_t i, const unsigned char *data, std::size_t size) {
        const Piece &p = pieces[i];
        auto found = pending.find(p.frame);
        // The image is allocated when a frame's first piece arrives, so memory is held just for
        // frames begun and not yet taken.
        if (found == pending.end()) {
            Pending fresh;
            fresh.image = RenderImage(width, height);
            fresh.left = p.whole ? 1 : plan.count();
            found = pending.emplace(p.frame, std::move(fresh)).first;
        }
        if (!placeRect(found->second.image, rectOf(p), data, size, found->second.range))
            throw WorkerFault("a render worker sent a piece of the wrong size");
        // Counted down after the copy, so a frame reaches zero when its last pixels are in place.
        --found->second.left;
        // Frames go out in order, each once it and every frame before it are in.
        for (auto it = pending.find(nextToTake); it != pending.end() && it->second.left == 0;
             it = pending.find(nextToTake)) {
            // If frame index 1 is complete before 0, it waits in the map; once 0 is in, this loop
            // hands out 0, then 1, and stops at the first gap. The lookup is repeated because the
            // erase ends the iterator's life.
            take(nextToTake, it->second.image, it->second.range);
            pending.erase(it);
            ++nextToTake;
        }
    };
    pool.run(job);
}

// `pose` is called just for orders with `posed` set. A failed piece ends the service: its text
// goes to the command and the exception goes on to the caller.
void serveRenderPieces(int channel, FrameRender &render, const Camera &camera,
                       const std::function<void(int)> &pose) {
    if (!sendMessage(channel, MessageKind::Ready, 0))
        return; // the command is gone; so is the job
    bool prepared = false;
    int posedFrame = INT_MIN;
    MessageHeader header;
    std::vector<unsigned char> payload;
    while (receiveMessage(channel, header, payload)) {
        if (header.kind != MessageKind::Piece || payload.size() != sizeof(PieceOrder))
            return; // Stop, or nothing this program sends
        PieceOrder order;
        std::memcpy(&order, payload.data(), sizeof order);
        try {
            // Posing and preparing are skipped when the order is for the frame already set up, so
            // the tiles of one frame that reach the same worker share that work. The `prepared`
            // test covers the first order whatever its frame number.
            if (order.posed && (!prepared || order.frame != posedFrame)) {
                pose(order.frame);
                render.prepare();
                prepared = true;
                posedFrame = order.frame;
            } else if (!prepared) {
                // An order without a pose needs one preparation, before the first region; later
                // ones reuse it.
                render.prepare();
                prepared = true;
            }
            InputRange range;
            const RenderImage image = render.region(camera, order.rect, &range);
            // `texels` is for bakes and stays 0 here.
            PieceResult head{range.minimum, range.maximum, range.spots, 0};
            // Record, then RGBA floats row by row: the length placeRect expects for the same
            // rectangle.
            if (!sendMessage(channel, MessageKind::Result, header.piece,
                             {{&head, sizeof head},
                              {image.pixels.data(), image.pixels.size() * sizeof(float)}}))
                return;
        } catch (const std::exception &e) {
            const std::string text = e.what();
            sendMessage(channel, MessageKind::Failure, header.piece, {{text.data(), text.size()}});
            throw;
        }
    }
}

} // namespace hostsim::workers
