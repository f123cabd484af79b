// PNG files through png_read_565: into a thumbnail's room (160 x 120) and a screen's (400 x
// 240, rows further apart than the room is wide). Pixels outside the image read must stay as
// they were, and nothing at all may change when the read fails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"
#include "video/png_io.h"

namespace {

constexpr uint16_t CANARY = 0xA5C3;

void read_into(const std::string& path, int max_width, int max_height, int stride) {
    std::vector<uint16_t> pixels(size_t(stride) * size_t(max_height) + 1, CANARY);
    int width = -1, height = -1;
    const bool ok =
        png_read_565(path.c_str(), pixels.data(), max_width, max_height, stride, &width, &height);
    if (pixels.back() != CANARY) __builtin_trap();
    for (int y = 0; y < max_height; ++y)
        for (int x = 0; x < stride; ++x) {
            const bool inside = ok && x < width && y < height;
            if (!inside && pixels[size_t(y) * size_t(stride) + size_t(x)] != CANARY)
                __builtin_trap();
        }
    if (ok && (width < 1 || height < 1 || width > max_width || height > max_height))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratch_file("image.png");
    fuzz::write_file(path, data, size);
    read_into(path, 160, 120, 160);
    read_into(path, 400, 240, 416);
    return 0;
}
