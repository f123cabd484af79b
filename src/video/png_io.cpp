#include "video/png_io.h"

#include "core/load_file.h"
#include "core/replacing_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

constexpr int PNG_SIGNATURE_BYTES = 8;
// Strip 16-bit channels to 8, unpack 1/2/4-bit pixels, expand palette and low-depth grey to
// 8-bit channels, and give colour pixels in B, G, R order.
constexpr int READ_TRANSFORMS =
    PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_BGR;

// Failures are reported by the return values, not on the standard streams.
void silent_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void silent_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; the encoder and decoder below keep no C++ objects alive in
// the frames it jumps over (their buffers belong to the callers).
bool encode(FILE* file, const uint16_t* pixels, int width, int height, int stride, png_bytep row) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silent_error, silent_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x)
            rgb_of_565(src[x], row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool decode(FILE* file, uint16_t* pixels, int max_width, int max_height, int stride, int* width_out,
            int* height_out) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silent_error, silent_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, PNG_SIGNATURE_BYTES);
    // A larger image is refused while its header is read, before any row memory is taken.
    png_set_user_limits(png, png_uint_32(max_width), png_uint_32(max_height));
    png_read_png(png, info, READ_TRANSFORMS, nullptr);
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    if (width > max_width || height > max_height) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The colour type after the transforms: a palette image reads as RGB or RGBA.
    const int type = png_get_color_type(png, info);
    const int channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < height; ++y) {
        const png_bytep src = rows[y];
        uint16_t* dst = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            const png_bytep p = src + size_t(x) * size_t(channels);
            switch (type) {
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA: dst[x] = pixel_565(p[0], p[0], p[0]); break;
            case PNG_COLOR_TYPE_RGB:
            case PNG_COLOR_TYPE_RGB_ALPHA: dst[x] = pixel_565(p[2], p[1], p[0]); break;
            default: dst[x] = 0; break;
            }
        }
    }
    if (width_out) *width_out = width;
    if (height_out) *height_out = height;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool png_write_565(const char* path, const uint16_t* pixels, int width, int height, int stride) {
    if (!pixels || width <= 0 || height <= 0 || stride < width) return false;
    // A thumbnail or screenshot replaces the old file only once it is complete.
    ReplacingFile out(path ? path : "");
    if (!out.stream()) return false;
    std::vector<png_byte> row(size_t(width) * 3);
    return encode(out.stream(), pixels, width, height, stride, row.data()) && out.commit();
}

bool png_read_565(const char* path, uint16_t* pixels, int max_width, int max_height, int stride,
                  int* width, int* height) {
    if (!pixels || max_width <= 0 || max_height <= 0 || stride < max_width) return false;
    FILE* file = fopen_regular(path, "rb");
    if (!file) return false;
    png_byte signature[PNG_SIGNATURE_BYTES];
    bool ok = std::fread(signature, 1, PNG_SIGNATURE_BYTES, file) == PNG_SIGNATURE_BYTES &&
              png_sig_cmp(signature, 0, PNG_SIGNATURE_BYTES) == 0;
    if (ok) ok = decode(file, pixels, max_width, max_height, stride, width, height);
    std::fclose(file);
    return ok;
}
