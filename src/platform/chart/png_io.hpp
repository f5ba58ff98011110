#pragma once
// PNG files through libpng: an 8-bit RGBA image written with its resolution (the pHYs chunk, in pixels
// per metre, so viewers and tests read back the dpi it was saved at), and read back again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korva_free::chart {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row by row, 4 bytes per pixel (red, green, blue, opacity)
    std::optional<double> dpi{};       // from pHYs when the file has one in metres

    // Pixel (x, y) from the top-left corner.
    const std::uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// The PNG bytes of an image, carrying `dpi` in its pHYs chunk.
std::vector<std::uint8_t> encode_png(const RgbaImage& image, double dpi);

// PNG bytes written elsewhere (by Graphviz) with their resolution set to `dpi`: a pHYs chunk right
// after the header, in place of any the bytes had. The pixels are left as they are. Throws ValueError
// for data that is not a PNG stream of chunks.
std::vector<std::uint8_t> with_resolution(const std::vector<std::uint8_t>& png, double dpi);

// Decodes PNG bytes (any colour type and depth, converted to 8-bit RGBA). Throws ValueError for data
// that is not a PNG image.
RgbaImage decode_png(const std::vector<std::uint8_t>& bytes);

// Reads a whole file; throws RuntimeError on failure.
std::vector<std::uint8_t> read_file(const std::string& path);

}  // namespace korva_free::chart
