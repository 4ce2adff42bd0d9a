// A camera render shared out between render workers, both sides: the
// command cuts the job into pieces (tiles of a still; frames of a range, and
// tiles of the frames that would leave workers idle at its end) and puts
// the results back together; a worker renders the pieces it is given.
#ifndef HOSTSIM_CLI_WORKERS_RENDER_PIECES_H
#define HOSTSIM_CLI_WORKERS_RENDER_PIECES_H

#include <functional>
#include <vector>

#include "hostsim/cli/workers/worker_pool.h"
#include "hostsim/render/renderer.h"

namespace hostsim::workers {

// The command's side of a still: the width x height image through the
// workers, with one progress bar over all of them when `progress` is on.
RenderImage renderStill(WorkerPool &pool, int width, int height, bool progress, InputRange *range);

// The command's side of a range: each frame's image handed to `take` with
// its index in `frames`, in the range's order, as soon as it and the frames
// before it are done.
using FrameTaker = std::function<void(std::size_t, const RenderImage &, const InputRange &)>;
void renderFrames(WorkerPool &pool, const std::vector<int> &frames, int width, int height,
                  const FrameTaker &take);

// A worker's side: tells the command it is ready, then renders the pieces
// it is given through `render` (posing the scene with `pose` for a frame of
// a range) until the command says stop. A failure is told to the command
// and thrown on.
void serveRenderPieces(int channel, FrameRender &render, const Camera &camera,
                       const std::function<void(int)> &pose);

} // namespace hostsim::workers

#endif
