// A UV bake shared out between render workers, both sides: the command asks
// for parts of the layout's texel list (each worker lays the map out
// itself, the same way) and places the texels that come back; a worker
// shades the parts it is given.
#ifndef HOSTSIM_CLI_WORKERS_BAKE_PIECES_H
#define HOSTSIM_CLI_WORKERS_BAKE_PIECES_H

#include <cstdint>
#include <vector>

#include "hostsim/cli/workers/worker_pool.h"
#include "hostsim/render/renderer.h"

namespace hostsim::workers {

// The command's side: the size x size map of `mesh` through the workers,
// padded as bakeObject pads it (the settings' padding, its mode and
// threads). With `rays` and `misses`, a projection bake's counts per texel
// land there (size x size, rows from the top).
RenderImage bakeOnWorkers(WorkerPool &pool, const Mesh &mesh, int size,
                          const RenderSettings &settings, InputRange *range,
                          std::vector<std::uint16_t> *rays = nullptr,
                          std::vector<std::uint16_t> *misses = nullptr);

// A worker's side: tells the command it is ready, then shades the parts it
// is given (with each texel's counts from `rays` and `misses`, when given)
// until the command says stop. A failure is told to the command and thrown
// on.
void serveBakePieces(int channel, ObjectBake &bake, int size,
                     const std::vector<std::uint16_t> *rays = nullptr,
                     const std::vector<std::uint16_t> *misses = nullptr);

} // namespace hostsim::workers

#endif
