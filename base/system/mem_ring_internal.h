// The ring that both memory transports hand bytes through (cmem_channel.cpp
// in one process, shm_channel.cpp between two): one writer and one reader per
// direction, no lock and no system call while bytes or room are there.
//
// A ring is a power-of-two data area and two 32-bit counters: tail, the bytes
// ever written (only the writer stores it), and head, the bytes ever taken
// (only the reader stores it); both run on past 2^32. Each end keeps its own
// counter privately and only stores it into the ring (never reads it back), so
// a peer that scribbles over the ring cannot steer its own side. The peer's
// counter is loaded once per step into the end's view and checked before it
// is used: the distance tail - head can never exceed the area.
//
// A writer stages bytes under its private tail and publishes them with one
// store (a record's pieces go out together); a reader takes bytes under its
// private head and publishes its progress every quarter of the area, and
// whenever it finds the ring empty, so that a writer waiting for room sees it.
// The record layer copies a record's pieces straight into and out of the ring
// through windows the ring lends it (mem_ring_lend, mem_ring_settle): no call
// per piece, and only a piece that finds no window goes through the link.
// Whoever waits spins briefly, then marks itself asleep and sleeps on an
// event, which the other end sets when a publication finds the mark. A
// publication is a store and a look at the mark with no fence between them:
// the sleeper pays instead, with a barrier through every thread of the
// processes involved (platform/plat_barrier_internal.h) after it marks
// itself, so that either its look again sees the publication or the
// publisher sees its mark. Where that barrier is missing, publishers fence
// and sleepers sleep in short rounds.
#ifndef MEM_RING_INTERNAL_H
#define MEM_RING_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <cstring>

#include "base/system/so_channel_internal.h"
#include "platform/plat_barrier_internal.h"

/* The counters of one direction, each on a cache line of its own so that the
 * writer's and the reader's stores do not fight over one line, and the
 * marks of a sleeping reader or writer, which change only around a sleep. */
struct MEM_RING_WORDS {
    alignas(64) uint32_t tail;
    alignas(64) uint32_t head;
    alignas(64) uint32_t reader_sleeps;
    uint32_t writer_sleeps;
};

/* Whether publishers of this process may leave the fence to sleepers. */
inline bool mem_ring_light(void)
{
    static const bool light = plat_barrier_register() == 1;
    return light;
}

/* One end of a direction: the ring it works on and its private counters. */
struct MEM_RING_END {
    MEM_RING_WORDS *words;
    uint8_t *data;
    uint32_t size;      /* a power of two */
    uint32_t own;       /* writer: its tail; reader: its head */
    uint32_t published; /* the value of own last stored into the ring */
    uint32_t peer;      /* the peer's counter as last loaded and checked */
};

inline void mem_ring_end_init(MEM_RING_END *end, MEM_RING_WORDS *words, uint8_t *data,
                              uint32_t size)
{
    end->words = words;
    end->data = data;
    end->size = size;
    end->own = end->published = end->peer = 0;
}

inline uint32_t mem_ring_load(const uint32_t *word)
{
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t *>(word)).load(std::memory_order_acquire);
}

inline void mem_ring_store(uint32_t *word, uint32_t value)
{
    std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_release);
}

/* Writer: bytes of room by the view; when it shows none, the reader's head
 * is loaded once more. -1 when the head is impossible (it ran past the tail,
 * or left more than the area unread). */
inline int64_t mem_ring_room(MEM_RING_END *w)
{
    uint32_t used = w->own - w->peer;
    if (used == w->size) {
        const uint32_t head = mem_ring_load(&w->words->head);
        used = w->own - head;
        if (used > w->size)
            return -1;
        w->peer = head;
    }
    return static_cast<int64_t>(w->size - used);
}

/* Reader: bytes waiting by the view; when it shows none, the writer's tail is
 * loaded once more. -1 when the tail is impossible. */
inline int64_t mem_ring_waiting(MEM_RING_END *r)
{
    uint32_t waiting = r->peer - r->own;
    if (waiting == 0) {
        const uint32_t tail = mem_ring_load(&r->words->tail);
        waiting = tail - r->own;
        if (waiting > r->size)
            return -1;
        r->peer = tail;
    }
    return static_cast<int64_t>(waiting);
}

/* Writer: copies n bytes (at most the room) behind the tail, unpublished. */
inline void mem_ring_put(MEM_RING_END *w, const uint8_t *src, uint32_t n)
{
    const uint32_t at = w->own & (w->size - 1);
    const uint32_t first = n < w->size - at ? n : w->size - at;
    std::memcpy(w->data + at, src, first);
    if (n > first)
        std::memcpy(w->data, src + first, n - first);
    w->own += n;
}

/* Reader: copies n bytes (at most those waiting) out of the ring. */
inline void mem_ring_take(MEM_RING_END *r, uint8_t *dst, uint32_t n)
{
    const uint32_t at = r->own & (r->size - 1);
    const uint32_t first = n < r->size - at ? n : r->size - at;
    std::memcpy(dst, r->data + at, first);
    if (n > first)
        std::memcpy(dst + first, r->data, n - first);
    r->own += n;
}

/* Lends a record the writer's room and the reader's bytes waiting as its
 * view shows them, each up to the end of the area (RAW_IO windows): records
 * are copied straight into and out of the ring. Nothing is loaded from the
 * peer: when the view shows no room or no bytes, the record's first piece
 * goes the slow way, which looks and waits. A writer that may not write
 * (writable false) gets no room. */
inline void mem_ring_lend(MEM_RING_END *w, MEM_RING_END *r, bool writable, RAW_IO *io)
{
    if (writable) {
        const uint32_t at = w->own & (w->size - 1);
        const uint32_t room = w->size - (w->own - w->peer);
        io->put = w->data + at;
        io->put_end = io->put + (room < w->size - at ? room : w->size - at);
    }
    const uint32_t at = r->own & (r->size - 1);
    const uint32_t waiting = r->peer - r->own;
    io->get = r->data + at;
    io->get_end = io->get + (waiting < r->size - at ? waiting : r->size - at);
}

/* Asks for a line of the ring to be held for writing (x86's prefetchw, which
 * processors without it run as a no-op). */
inline void mem_ring_claim(const uint8_t *line)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*line));
#else
    __builtin_prefetch(line, 1);
#endif
}

/* How far ahead of its tail a writer claims the ring's lines. */
#define MEM_RING_AHEAD 256

/* Counts what was written and read through the windows as staged and
 * taken; the windows then start there. A window used up to the end of the
 * area is dropped (the next piece goes the slow way, and the window after it
 * starts at the area's start), so a window's start is always where its
 * counter points. */
inline void mem_ring_settle(MEM_RING_END *w, MEM_RING_END *r, RAW_IO *io)
{
    if (io->put != nullptr) {
        w->own += static_cast<uint32_t>(io->put - (w->data + (w->own & (w->size - 1))));
        if (io->put == w->data + w->size)
            io->put = io->put_end = nullptr;
        // The lines ahead were last read by the peer, a lap ago: claimed
        // early, the writer does not stall on each in turn. A line the peer
        // has yet to take (by the view) is left alone.
        if (w->size - (w->own - w->peer) > MEM_RING_AHEAD + 64)
            mem_ring_claim(w->data + ((w->own + MEM_RING_AHEAD) & (w->size - 1)));
    }
    if (io->get != nullptr) {
        r->own += static_cast<uint32_t>(io->get - (r->data + (r->own & (r->size - 1))));
        if (io->get == r->data + r->size)
            io->get = io->get_end = nullptr;
    }
}

/* How often a waiter looks again before it sleeps, and the pauses between
 * two looks: a look pulls the line the other end is storing to, so looking
 * at every pause would slow the end that works. */
#define MEM_RING_LOOKS 64
#define MEM_RING_PAUSES 16

inline void mem_ring_relax(void)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

inline void mem_ring_pause(void)
{
    for (int i = 0; i < MEM_RING_PAUSES; i++)
        mem_ring_relax();
}

/* Reader: while the writer is still adding to a short run of waiting bytes,
 * lets more collect before taking them (what a read does not take stays lent
 * to the next records), so that the two ends do not trade the lines being
 * written for every record. Stops when the tail stood still between two
 * looks (the writer paused: nothing is held back), when the run reaches
 * MEM_RING_GATHER bytes, or after MEM_RING_GATHER_LOOKS looks. The pauses
 * between looks double up to MEM_RING_GATHER_PAUSES: each look takes the
 * tail's line from the writer, which then waits to store it again. Answers
 * the bytes waiting. */
#define MEM_RING_GATHER 4096
#define MEM_RING_GATHER_LOOKS 64
#define MEM_RING_GATHER_PAUSES 256

inline uint32_t mem_ring_gather(MEM_RING_END *r, uint32_t waiting)
{
    int pauses = MEM_RING_PAUSES;
    for (int look = 0; look < MEM_RING_GATHER_LOOKS && waiting < MEM_RING_GATHER; look++) {
        for (int i = 0; i < pauses; i++)
            mem_ring_relax();
        if (pauses < MEM_RING_GATHER_PAUSES)
            pauses *= 2;
        const uint32_t tail = mem_ring_load(&r->words->tail);
        const uint32_t now = tail - r->own;
        if (now > r->size || now == waiting)
            break; // an impossible tail is the next look's to find
        r->peer = tail;
        waiting = now;
    }
    return waiting;
}

/* Stores the end's counter into the ring when it moved: true when the peer
 * has marked itself asleep (the caller then sets the peer's event). */
inline bool mem_ring_publish(MEM_RING_END *end, uint32_t *word, uint32_t *peer_sleeps)
{
    if (end->own == end->published)
        return false;
    mem_ring_store(word, end->own);
    end->published = end->own;
    if (mem_ring_light())
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
    return std::atomic_ref<uint32_t>(*peer_sleeps).load(std::memory_order_relaxed) != 0;
}

inline bool mem_ring_publish_tail(MEM_RING_END *w)
{
    return mem_ring_publish(w, &w->words->tail, &w->words->reader_sleeps);
}

inline bool mem_ring_publish_head(MEM_RING_END *r)
{
    return mem_ring_publish(r, &r->words->head, &r->words->writer_sleeps);
}

/* Marks the end asleep (its own mark: the reader's or the writer's) before
 * it looks once more and sleeps: true when it may sleep until woken, false
 * when it must sleep in short rounds (no barrier could be had). */
inline bool mem_ring_mark_asleep(uint32_t *mark)
{
    std::atomic_ref<uint32_t>(*mark).store(1, std::memory_order_seq_cst);
    mem_ring_light(); // registered before the first barrier
    return plat_barrier_all() == 0;
}

inline void mem_ring_mark_awake(uint32_t *mark)
{
    std::atomic_ref<uint32_t>(*mark).store(0, std::memory_order_relaxed);
}

/* The length of a short round, in milliseconds. */
#define MEM_RING_SHORT_WAIT_MS 1

/* Reader: whether its progress is due to be published without waiting. */
inline bool mem_ring_head_due(const MEM_RING_END *r)
{
    return r->own - r->published >= r->size / 4;
}

#endif
