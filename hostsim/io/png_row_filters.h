// PNG's five row filters, which turn each byte into its difference from a
// prediction made of its neighbours to the left and above, and libpng's
// measure for choosing among them. The encoder filters every row before it
// deflates it.
#ifndef HOSTSIM_IO_PNG_ROW_FILTERS_H
#define HOSTSIM_IO_PNG_ROW_FILTERS_H

#include <cstddef>
#include <cstdint>

namespace hostsim {

// The filter's type, as the file stores it before each row.
enum class PngFilter : unsigned char { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Filters one row of `n` bytes: out[0] is the filter's type, out[1..n] the
// filtered bytes. `prev` is the row above (zeros above the first); `bpp` the
// bytes of one pixel.
void filterPngRow(PngFilter f, const unsigned char *raw, const unsigned char *prev, std::size_t n,
                  std::size_t bpp, unsigned char *out);

// libpng's measure of how well a filtered row will deflate: the sum of its
// bytes taken as signed, without their signs. Smaller is better.
std::uint64_t pngFilterCost(const unsigned char *filtered, std::size_t n);

} // namespace hostsim

#endif
