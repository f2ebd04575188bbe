#include "PixelPool.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A kept block is off limits until it is handed out again, so that a write
// through a pointer kept past DeleteObject is still reported.
#define TARVIK_POISON(p, n) __asan_poison_memory_region((p), (n))
#define TARVIK_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define TARVIK_POISON(p, n) static_cast<void>(0)
#define TARVIK_UNPOISON(p, n) static_cast<void>(0)
#endif

namespace win32::detail {
namespace {

class PixelPool {
public:
    std::uint32_t* Take(std::size_t count, std::size_t& capacity) {
        {
            std::lock_guard lock(m_mutex);
            // Newest first: the block most likely still in the cache. A
            // larger one will do, up to twice the size, as the allocator's
            // would: a composition's snapshots then share one hot block.
            for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
                if (it->count < count || it->count / 2 > count)
                    continue;
                std::uint32_t* pixels = it->pixels;
                capacity = it->count;
                m_bytes -= Bytes(capacity);
                m_kept.erase(std::next(it).base());
                TARVIK_UNPOISON(pixels, Bytes(count));
                return pixels;
            }
        }
        capacity = count;
        return new (std::nothrow) std::uint32_t[count];
    }

    void Give(std::uint32_t* pixels, std::size_t count) {
        std::vector<Kept> evicted;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed || Bytes(count) > kPixelPoolBytes) {
                delete[] pixels;
                return;
            }
            TARVIK_POISON(pixels, Bytes(count));
            m_kept.push_back({count, pixels});
            m_bytes += Bytes(count);
            // Oldest first: one of this size past the per-size limit, then
            // any past the byte or block limit.
            if (std::count_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) {
                    return k.count == count;
                }) > static_cast<std::ptrdiff_t>(kPixelPoolBlocksPerSize)) {
                auto oldest = std::find_if(m_kept.begin(), m_kept.end(),
                                           [&](const Kept& k) { return k.count == count; });
                evicted.push_back(*oldest);
                m_bytes -= Bytes(oldest->count);
                m_kept.erase(oldest);
            }
            while (m_bytes > kPixelPoolBytes || m_kept.size() > kPixelPoolBlocks) {
                evicted.push_back(m_kept.front());
                m_bytes -= Bytes(m_kept.front().count);
                m_kept.erase(m_kept.begin());
            }
        }
        Free(evicted);
    }

    PixelPoolUse Use() {
        std::lock_guard lock(m_mutex);
        return {m_kept.size(), m_bytes};
    }

    void Drain(bool close) {
        std::vector<Kept> all;
        {
            std::lock_guard lock(m_mutex);
            all.swap(m_kept);
            m_bytes = 0;
            m_closed = m_closed || close;
        }
        Free(all);
    }

private:
    struct Kept {
        std::size_t count = 0;
        std::uint32_t* pixels = nullptr;
    };

    static std::size_t Bytes(std::size_t count) { return count * sizeof(std::uint32_t); }

    static void Free(const std::vector<Kept>& blocks) {
        for (const Kept& k : blocks) {
            TARVIK_UNPOISON(k.pixels, Bytes(k.count));
            delete[] k.pixels;
        }
    }

    std::mutex m_mutex;
    std::vector<Kept> m_kept; // oldest first
    std::size_t m_bytes = 0;
    bool m_closed = false; // at exit: whatever comes back later is freed at once
};

// Lives on past exit: a bitmap or image destroyed by a later static's
// destructor still gives its block back safely.
PixelPool& Pool() {
    static PixelPool* pool = [] {
        auto* p = new PixelPool;
        std::atexit([] { Pool().Drain(true); });
        return p;
    }();
    return *pool;
}

} // namespace

Pixels TakePixels(std::size_t count) {
    if (count == 0 || count > SIZE_MAX / sizeof(std::uint32_t))
        return nullptr;
    PixelPool& pool = Pool();
    std::size_t capacity = 0;
    std::uint32_t* raw = pool.Take(count, capacity);
    if (!raw)
        return nullptr;
    try {
        return Pixels(raw, [capacity](std::uint32_t* p) { Pool().Give(p, capacity); });
    } catch (const std::bad_alloc&) {
        return nullptr; // the deleter has already given the block back
    }
}

PixelPoolUse PixelPoolInUse() {
    return Pool().Use();
}

void DrainPixelPool() {
    Pool().Drain(false);
}

} // namespace win32::detail
