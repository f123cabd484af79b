#pragma once
// Rewind: a ring of machine states kept in memory. The newest state is held whole (the bytes
// save_state makes); each older one as the difference to the state after it: the 256-byte
// blocks that changed, exclusive-or'ed with the newer bytes and compressed with zlib. Between
// two states half a second apart little of RAM and VRAM changes, so a state costs a few KB and
// a capture costs a comparison of the two states, not a compression of the whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct Machine;

constexpr size_t REWIND_BLOCK_SIZE = 256;
// Everything the ring holds (the newest state, the work buffers and the older states)
// stays within this.
constexpr size_t REWIND_DEFAULT_BUDGET = 8u << 20;
constexpr size_t REWIND_MAX_STATES = 480; // four minutes at two states a second

struct RewindRing {
    RewindRing();
    ~RewindRing();
    RewindRing(const RewindRing&) = delete;
    RewindRing& operator=(const RewindRing&) = delete;

    size_t budget = REWIND_DEFAULT_BUDGET;
    std::vector<uint8_t> newest; // the newest state whole; empty: none
    // Older states, oldest first, as a ring of `count` entries from `first`: entry i turns the
    // state after it into its own.
    struct Entry {
        std::vector<uint8_t> packed;
    };
    std::vector<Entry> entries;
    size_t first = 0, count = 0;
    size_t packed_bytes = 0; // held by the entries
    // The ROM checksum every state carries, kept while the machine's ROMs stay (rom_stamp).
    uint32_t rom_stamp = 0;
    uint16_t rom_sum = 0;

    // Work buffers, kept between captures.
    std::vector<uint8_t> capture, changes, packed;
    struct Deflater;
    std::unique_ptr<Deflater> zlib;
};

// Takes the machine's state as the newest. A state of another size than the last (another
// machine) starts the ring afresh.
void rewind_capture(RewindRing& r, const Machine& m);
// Steps back: the machine takes the newest state held (`first_step`: the one taken last),
// or else the one before the state it took at the last step. False, with the machine
// unchanged, when there is none (or the state does not load: the ring is then emptied).
bool rewind_step_back(RewindRing& r, Machine& m, bool first_step);
// Forgets every state.
void rewind_clear(RewindRing& r);
// States held (the newest included).
size_t rewind_states(const RewindRing& r);
// Bytes held now: the newest state, the work buffers and the older states.
size_t rewind_memory(const RewindRing& r);
