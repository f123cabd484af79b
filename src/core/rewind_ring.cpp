#include "core/rewind_ring.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/machine.h"
#include "core/savestate.h"

// A small window and hash: the changed blocks are short runs, and the compressor's tables
// then fit the handheld's data cache better (24 KB instead of 256 KB), and clearing its hash
// for each state costs little.
struct RewindRing::Deflater {
    z_stream deflate{};
    z_stream inflate{};
    bool deflate_ok = false, inflate_ok = false;
    Deflater() {
        deflate_ok = deflateInit2(&deflate, 1, Z_DEFLATED, 12, 4, Z_DEFAULT_STRATEGY) == Z_OK;
        inflate_ok = inflateInit2(&inflate, 12) == Z_OK;
    }
    ~Deflater() {
        if (deflate_ok) deflateEnd(&deflate);
        if (inflate_ok) inflateEnd(&inflate);
    }
};

namespace {

size_t block_count(size_t size) {
    return (size + REWIND_BLOCK_SIZE - 1) / REWIND_BLOCK_SIZE;
}

size_t block_length(size_t size, size_t block) {
    return std::min(REWIND_BLOCK_SIZE, size - block * REWIND_BLOCK_SIZE);
}

RewindRing::Entry& entry_at(RewindRing& r, size_t i) {
    return r.entries[(r.first + i) % r.entries.size()];
}

void drop_oldest(RewindRing& r) {
    RewindRing::Entry& e = entry_at(r, 0);
    r.packed_bytes -= e.packed.capacity();
    std::vector<uint8_t>().swap(e.packed);
    r.first = (r.first + 1) % r.entries.size();
    --r.count;
}

size_t work_memory(const RewindRing& r) {
    return r.newest.capacity() + r.capture.capacity() + r.changes.capacity() + r.packed.capacity();
}

// The buffer holds at least `size` bytes; grown only (a vector's resize would clear what it
// adds each time it grows back).
uint8_t* room(std::vector<uint8_t>& buffer, size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

// out = a ^ b over n bytes, eight at a time (the three never overlap).
void xor_into(uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i)
        out[i] = uint8_t(a[i] ^ b[i]);
}

bool apply_changes(std::vector<uint8_t>& state, const uint8_t* changes, size_t length) {
    const size_t size = state.size(), blocks = block_count(size), map = (blocks + 7) / 8;
    if (length < map) return false;
    const uint8_t* in = changes + map;
    const uint8_t* end = changes + length;
    for (size_t k = 0; k < blocks; ++k) {
        if (!(changes[k >> 3] & (1u << (k & 7)))) continue;
        const size_t at = k * REWIND_BLOCK_SIZE, n = block_length(size, k);
        if (size_t(end - in) < n) return false;
        for (size_t i = 0; i < n; ++i)
            state[at + i] ^= in[i];
        in += n;
    }
    return in == end;
}

// The changes (`length` bytes) compressed into `packed`; its length, 0 when it failed.
size_t pack(RewindRing& r, size_t length) {
    z_stream& z = r.zlib->deflate;
    if (!r.zlib->deflate_ok || deflateReset(&z) != Z_OK) return 0;
    // Sized once for the longest changes there can be, so the buffer does not grow later.
    const size_t most = deflateBound(&z, uLong(r.changes.size()));
    z.next_in = r.changes.data();
    z.avail_in = uInt(length);
    z.next_out = room(r.packed, most);
    z.avail_out = uInt(most);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
    return z.total_out;
}

// The changes of an entry back into `changes`; their length, 0 when they are damaged.
size_t unpack(RewindRing& r, const std::vector<uint8_t>& packed) {
    z_stream& z = r.zlib->inflate;
    if (!r.zlib->inflate_ok || inflateReset(&z) != Z_OK) return 0;
    // The changes are never longer than the bitmap and the whole state.
    const size_t most = (block_count(r.newest.size()) + 7) / 8 + r.newest.size();
    z.next_in = const_cast<uint8_t*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = room(r.changes, most);
    z.avail_out = uInt(most);
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
    return z.total_out;
}

} // namespace

RewindRing::RewindRing() : entries(REWIND_MAX_STATES), zlib(std::make_unique<Deflater>()) {}
RewindRing::~RewindRing() = default;

void rewind_clear(RewindRing& r) {
    while (r.count)
        drop_oldest(r);
    r.first = 0;
    r.newest.clear();
}

size_t rewind_states(const RewindRing& r) {
    return r.count + (r.newest.empty() ? 0 : 1);
}

size_t rewind_memory(const RewindRing& r) {
    return work_memory(r) + r.packed_bytes;
}

namespace {

// The new state: `capture` as save_state_around_memory made it, with RAM and VRAM still in
// the machine. Where byte `at` of it is, and how many bytes follow it there.
struct FreshState {
    const uint8_t* capture;
    size_t size;
    const uint8_t* ram;
    size_t ram_size;
    const uint8_t* vram;
    size_t vram_size;

    const uint8_t* at(size_t offset, size_t& run) const {
        const size_t ram_at = statefile::RAM, vram_at = ram_at + ram_size,
                     tail_at = vram_at + vram_size;
        if (offset < ram_at) return run = ram_at - offset, capture + offset;
        if (offset < vram_at) return run = vram_at - offset, ram + (offset - ram_at);
        if (offset < tail_at) return run = tail_at - offset, vram + (offset - vram_at);
        return run = size - offset, capture + offset;
    }
};

} // namespace

void rewind_capture(RewindRing& r, const Machine& m) {
    // Summing the ROMs would cost a quarter of a capture.
    if (!m.mem.rom_stamp || m.mem.rom_stamp != r.rom_stamp) {
        r.rom_sum = rom_checksum(m);
        r.rom_stamp = m.mem.rom_stamp;
    }
    save_state_around_memory(m, r.capture, r.rom_sum);
    const size_t ram = m.mem.ram_block.size(), vram = m.vdp.Vram.size();
    if (r.newest.size() != r.capture.size()) {
        uint8_t* b = r.capture.data() + statefile::RAM;
        if (ram) std::memcpy(b, m.mem.ram_block.data(), ram);
        if (vram) std::memcpy(b + ram, m.vdp.Vram.data(), vram);
        rewind_clear(r);
        r.newest.swap(r.capture);
        return;
    }
    // The newest state becomes the new one block by block; what turns it back into the one
    // before is kept.
    const FreshState fresh{
        r.capture.data(), r.capture.size(), m.mem.ram_block.data(), ram, m.vdp.Vram.data(), vram};
    const size_t size = r.newest.size(), blocks = block_count(size), map = (blocks + 7) / 8;
    uint8_t* bitmap = room(r.changes, map + size);
    std::memset(bitmap, 0, map);
    uint8_t* out = bitmap + map;
    uint8_t joined[REWIND_BLOCK_SIZE];
    for (size_t k = 0; k < blocks; ++k) {
        const size_t at = k * REWIND_BLOCK_SIZE, n = block_length(size, k);
        size_t run = 0;
        const uint8_t* now = fresh.at(at, run);
        if (run < n) {
            // A block across two parts of the state.
            for (size_t done = 0; done < n; done += run) {
                const uint8_t* part = fresh.at(at + done, run);
                run = std::min(run, n - done);
                std::memcpy(joined + done, part, run);
            }
            now = joined;
        }
        uint8_t* old = r.newest.data() + at;
        if (std::memcmp(now, old, n) == 0) continue;
        bitmap[k >> 3] |= uint8_t(1u << (k & 7));
        xor_into(out, now, old, n);
        std::memcpy(old, now, n);
        out += n;
    }
    const size_t n = pack(r, size_t(out - bitmap));
    if (!n) {
        rewind_clear(r);
        return;
    }
    while (r.count && (r.count == r.entries.size() || rewind_memory(r) + n > r.budget))
        drop_oldest(r);
    if (work_memory(r) + n <= r.budget) {
        RewindRing::Entry& e = entry_at(r, r.count);
        e.packed.assign(r.packed.begin(), r.packed.begin() + std::ptrdiff_t(n));
        r.packed_bytes += e.packed.capacity();
        ++r.count;
    }
}

bool rewind_step_back(RewindRing& r, Machine& m, bool first_step) {
    if (r.newest.empty()) return false;
    if (!first_step) {
        if (!r.count) return false;
        RewindRing::Entry& e = entry_at(r, r.count - 1);
        const size_t length = unpack(r, e.packed);
        if (!length || !apply_changes(r.newest, r.changes.data(), length)) {
            rewind_clear(r);
            return false;
        }
        r.packed_bytes -= e.packed.capacity();
        std::vector<uint8_t>().swap(e.packed);
        --r.count;
    }
    if (!load_state(m, r.newest.data(), r.newest.size())) {
        rewind_clear(r);
        return false;
    }
    return true;
}
