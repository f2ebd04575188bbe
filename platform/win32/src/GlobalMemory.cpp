#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <win32/GlobalMemory.h>
#include <win32/Kernel.h>

namespace {

struct Block {
    std::unique_ptr<std::byte[]> data;
    SIZE_T size = 0;
    SIZE_T capacity = 0;
    bool moveable = false;
    DWORD locks = 0;
};

// A fixed block is keyed by its data address, a moveable one by the address
// of its record: both are live allocations, so keys never clash.
class BlockTable {
public:
    // Runs `f` on the handle's block under the table's lock; an unknown
    // handle sets ERROR_INVALID_HANDLE and gives `missing`.
    template <class R, class F>
    R WithBlock(HGLOBAL handle, R missing, F&& f) {
        std::lock_guard lock(m_mutex);
        auto it = m_blocks.find(handle);
        if (it == m_blocks.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return missing;
        }
        return f(*it->second);
    }
    void Add(HGLOBAL handle, std::unique_ptr<Block> block) {
        std::lock_guard lock(m_mutex);
        m_blocks.emplace(handle, std::move(block));
    }
    // The block leaves the table; null for an unknown handle.
    std::unique_ptr<Block> Remove(HGLOBAL handle) {
        std::lock_guard lock(m_mutex);
        auto it = m_blocks.find(handle);
        if (it == m_blocks.end())
            return nullptr;
        auto block = std::move(it->second);
        m_blocks.erase(it);
        return block;
    }
    std::size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_blocks.size();
    }

private:
    std::mutex m_mutex;
    std::unordered_map<HGLOBAL, std::unique_ptr<Block>> m_blocks;
};

BlockTable& Table() {
    static BlockTable* table = new BlockTable;
    return *table;
}

std::unique_ptr<std::byte[]> Allocate(SIZE_T bytes, bool zero) {
    // Never zero bytes: a fixed block's address is its handle and must be unique.
    std::unique_ptr<std::byte[]> data(new (std::nothrow) std::byte[bytes ? bytes : 1]);
    if (data && zero)
        std::memset(data.get(), 0, bytes);
    return data;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto block = std::make_unique<Block>();
    block->data = Allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!block->data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->size = bytes;
    block->capacity = bytes;
    block->moveable = (flags & GMEM_MOVEABLE) != 0;
    HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block.get())
                                     : static_cast<HGLOBAL>(block->data.get());
    Table().Add(handle, std::move(block));
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags) {
    return Table().WithBlock(handle, HGLOBAL{nullptr}, [&](Block& block) -> HGLOBAL {
        if (bytes <= block.capacity) {
            if (bytes > block.size && (flags & GMEM_ZEROINIT))
                std::memset(block.data.get() + block.size, 0, bytes - block.size);
            block.size = bytes;
            return handle;
        }
        // A fixed block's address is its handle, and a locked block's address is
        // in someone's hands: neither can move.
        if (!block.moveable || block.locks > 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto data = Allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
        if (!data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        std::memcpy(data.get(), block.data.get(), block.size);
        block.data = std::move(data);
        block.size = bytes;
        block.capacity = bytes;
        return handle;
    });
}

LPVOID GlobalLock(HGLOBAL handle) {
    return Table().WithBlock(handle, LPVOID{nullptr}, [](Block& block) -> LPVOID {
        if (block.moveable)
            ++block.locks;
        return block.data.get();
    });
}

BOOL GlobalUnlock(HGLOBAL handle) {
    return Table().WithBlock(handle, BOOL{FALSE}, [](Block& block) -> BOOL {
        if (block.locks == 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        if (--block.locks > 0)
            return TRUE;
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    });
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    if (!Table().Remove(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL handle) {
    return Table().WithBlock(handle, SIZE_T{0}, [](Block& block) { return block.size; });
}

namespace win32 {
std::size_t GlobalBlockCount() {
    return Table().Count();
}
} // namespace win32
