/*
 * Writes RGBA pixels as PNG bytes, decodes PNG bytes into such pixels, and changes the resolution
 * of an existing PNG without decoding it. Encoding and decoding run libpng in memory: byte
 * callbacks move data between its stream and vectors, and the error callback stores a message and
 * jumps back into the calling function, which frees the libpng structs and throws. with_resolution
 * walks the chunk stream itself, without libpng. The calls share no state.
 */
#include "platform/chart/png_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <png.h>

#include "korva_free/errors.hpp"

namespace korva_free::chart {
namespace {

// libpng reports errors through longjmp; these callbacks turn them into a message and a flag check.
struct ErrorState {
    std::string message;
};

// Stores the message before jumping, since the setjmp branches in encode_png and decode_png learn
// the cause from the ErrorState alone. It must not return: libpng requires an error handler to
// leave by a jump.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    state->message = message ? message : "unknown libpng error";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

// A cursor over bytes that it does not own and that must outlive the decoding; `offset` is the
// position of the next unread byte.
struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t offset;
};

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->offset + length > reader->bytes->size()) png_error(png, "PNG data ends early");
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
}

// Densities are stored as whole pixels per metre: 300 dpi becomes 300 * 39.37 = 11811, which reads
// back as 299.9994 dpi, so compare with a tolerance.
constexpr double kInchesPerMetre = 1.0 / 0.0254;

}  // namespace

std::vector<std::uint8_t> encode_png(const RgbaImage& image, double dpi) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        throw ValueError("image size does not match its pixels");
    ErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!png) throw RuntimeError("cannot start a PNG encoder");
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(image.height));
    // A libpng error resumes here with a nonzero value. The vectors and the state are declared
    // above this point, so the jump skips none of their destructors.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw RuntimeError("PNG encoding failed: " + state.message);
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto ppm = static_cast<png_uint_32>(std::lround(dpi * kInchesPerMetre));
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    for (int y = 0; y < image.height; ++y) rows[static_cast<std::size_t>(y)] = image.at(0, y);
    png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// The CRC-32 of PNG chunks (ISO 3309, polynomial 0xEDB88320, reflected).
std::uint32_t chunk_crc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, which
        // applies the polynomial without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t get_u32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// Copies the stream chunk by chunk. A chunk is 4 bytes of length, 4 of type, the data and 4 of
// CRC, hence the 12 extra bytes. Chunks other than pHYs go over unchanged with their old CRC. A
// standard IHDR has 13 data bytes and fills bytes 8 to 32, so the new pHYs starts at byte 33.
std::vector<std::uint8_t> with_resolution(const std::vector<std::uint8_t>& png, double dpi) {
    if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin())) throw ValueError("not a PNG image");
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 8);
    std::size_t at = 8;
    while (at < png.size()) {
        if (png.size() - at < 12) throw ValueError("a PNG chunk is cut short");
        const std::uint32_t length = get_u32(&png[at]);
        // Subtracting on the left keeps a huge declared length from overflowing a sum; the check
        // above rules out a negative difference.
        if (png.size() - at - 12 < length) throw ValueError("a PNG chunk is cut short");
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const std::size_t next = at + 12 + length;
        if (type != "pHYs") out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.begin() + static_cast<std::ptrdiff_t>(next));
        if (type == "IHDR") {
            const auto ppm = static_cast<std::uint32_t>(std::lround(dpi * kInchesPerMetre));
            std::vector<std::uint8_t> chunk = {'p', 'H', 'Y', 's'};
            put_u32(chunk, ppm);
            put_u32(chunk, ppm);
            chunk.push_back(1);  // the unit is the metre
            // The length field counts the 9 data bytes alone (two densities and the unit), while
            // the CRC covers type and data, 13 bytes.
            put_u32(out, 9);
            out.insert(out.end(), chunk.begin(), chunk.end());
            put_u32(out, chunk_crc(chunk.data(), chunk.size()));
        }
        at = next;
    }
    return out;
}

RgbaImage decode_png(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw ValueError("not a PNG image");
    ErrorState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!png) throw RuntimeError("cannot start a PNG decoder");
    png_infop info = png_create_info_struct(png);
    Reader reader{&bytes, 0};
    RgbaImage image;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw ValueError("not a valid PNG image: " + state.message);
    }
    png_set_read_fn(png, &reader, read_bytes);
    png_read_info(png, info);
    // These transformations bring the source to 8-bit RGBA: palettes, low-depth grey and
    // transparency are expanded, 16 bits cut to 8, grey tripled, and a missing opacity filled with
    // 255.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    png_uint_32 res_x = 0, res_y = 0;
    int unit = 0;
    // Without pHYs, or with another unit, `dpi` stays empty; the horizontal density stands for
    // both directions.
    if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER)
        image.dpi = static_cast<double>(res_x) / kInchesPerMetre;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    // Row pointers are taken after the resize, because a later reallocation would leave them
    // dangling.
    for (int y = 0; y < image.height; ++y) rows.push_back(image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RuntimeError("cannot read '" + path + "': " + std::strerror(errno));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace korva_free::chart
