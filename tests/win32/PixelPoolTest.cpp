#include <Dib.h>
#include <PixelPool.h>
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <win32/Gdi.h>
#include <win32/GdiInternal.h>

namespace {

using namespace win32::detail;

class PixelPoolTest : public ::testing::Test {
protected:
    void SetUp() override { DrainPixelPool(); }
    void TearDown() override { DrainPixelPool(); }
};

TEST_F(PixelPoolTest, AFreedBlockComesBackForRequestsItFits) {
    struct Case {
        std::size_t request;
        bool same;
    };
    for (const Case k : {Case{1000, true}, {999, true}, {500, true}, {499, false}, {1001, false}}) {
        DrainPixelPool();
        auto first = TakePixels(1000);
        ASSERT_NE(first, nullptr);
        std::uint32_t* memory = first.get();
        first.reset();
        EXPECT_EQ(PixelPoolInUse().blocks, 1u);
        EXPECT_EQ(TakePixels(k.request).get() == memory, k.same) << k.request;
    }
    EXPECT_EQ(TakePixels(0), nullptr);
    EXPECT_EQ(TakePixels(SIZE_MAX), nullptr);
}

TEST_F(PixelPoolTest, WhatItKeepsIsBoundedBySizeAndBytes) {
    {
        std::vector<Pixels> same;
        for (int i = 0; i < 5; ++i)
            same.push_back(TakePixels(100));
    }
    EXPECT_EQ(PixelPoolInUse().blocks, kPixelPoolBlocksPerSize);
    EXPECT_EQ(PixelPoolInUse().bytes, kPixelPoolBlocksPerSize * 400);

    // Larger than all it may keep: never kept.
    TakePixels(kPixelPoolBytes / 4 + 1).reset();
    EXPECT_EQ(PixelPoolInUse().blocks, kPixelPoolBlocksPerSize);

    // Many sizes: the oldest go first, the newest stay.
    const std::size_t quarter = kPixelPoolBytes / 16;
    std::uint32_t* newest = nullptr;
    for (std::size_t i = 0; i < 10; ++i) {
        auto block = TakePixels(quarter + i);
        newest = block.get();
    }
    EXPECT_LE(PixelPoolInUse().bytes, kPixelPoolBytes);
    EXPECT_EQ(PixelPoolInUse().blocks, 3u);
    EXPECT_EQ(TakePixels(quarter + 9).get(), newest);

    // Many small sizes: a bounded number of blocks.
    for (std::size_t i = 1; i <= 2 * kPixelPoolBlocks; ++i)
        TakePixels(4 * i).reset();
    EXPECT_EQ(PixelPoolInUse().blocks, kPixelPoolBlocks);

    DrainPixelPool();
    EXPECT_EQ(PixelPoolInUse().bytes, 0u);
}

// Pooled memory held the last picture: a DIB section made on it still reads
// as zero and a compatible bitmap as black.
TEST_F(PixelPoolTest, ABitmapOnReusedMemoryStartsClear) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    const RECT all{0, 0, 7, 5};
    struct Case {
        const char* name;
        bool dib;
        std::uint32_t fresh;
    };
    for (const Case k : {Case{"DIB section", true, 0u}, Case{"compatible", false, 0xFF000000u}}) {
        const std::uint32_t* previous = nullptr;
        for (int round = 0; round < 2; ++round) {
            BITMAPINFO info = testing_support::DibHeader(7, 5);
            void* bits = nullptr;
            HBITMAP bitmap =
                k.dib ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                      : CreateCompatibleBitmap(nullptr, 7, 5);
            ASSERT_NE(bitmap, nullptr) << k.name;
            std::vector<std::uint32_t> seen;
            const std::uint32_t* top = nullptr;
            ASSERT_TRUE(ReadBitmap(
                bitmap, [&](const std::uint32_t* t, int w, int h, std::ptrdiff_t stride) {
                    top = t;
                    for (int y = 0; y < h; ++y)
                        seen.insert(seen.end(), t + y * stride, t + y * stride + w);
                }));
            EXPECT_EQ(seen, std::vector<std::uint32_t>(35, k.fresh)) << k.name << " " << round;
            // The memory did come back, else this proves nothing.
            const std::uint32_t* memory = k.dib ? top - 4 * 7 : top;
            if (round == 1) {
                EXPECT_EQ(memory, previous) << k.name;
            }
            previous = memory;
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bitmap);
            FillRect(dc, &all, white);
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(bitmap);
        }
    }
    DeleteObject(white);
}

// Threads take and give blocks of a few sizes at once; each writes its own
// pattern into what it holds and finds it whole before giving it back.
TEST_F(PixelPoolTest, ThreadsNeverShareABlock) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &torn] {
            for (int i = 0; i < kRounds; ++i) {
                const std::size_t count = 64 + static_cast<std::size_t>(i % 3);
                Pixels block = TakePixels(count);
                if (!block) {
                    ++torn;
                    continue;
                }
                const auto mark = static_cast<std::uint32_t>(t << 24 | i);
                for (std::size_t k = 0; k < count; ++k)
                    block.get()[k] = mark;
                for (std::size_t k = 0; k < count; ++k)
                    if (block.get()[k] != mark) {
                        ++torn;
                        break;
                    }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_LE(PixelPoolInUse().blocks, 3 * kPixelPoolBlocksPerSize);
}

} // namespace
