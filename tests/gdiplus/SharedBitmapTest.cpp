#include "GdiplusFixtures.h"

#include <memory>
#include <win32/Screen.h>

namespace {

using namespace Gdiplus;
using gdiplus_test::Dib;

using SharedBitmapTest = gdiplus_test::Started;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A compatible bitmap in a memory DC, as a control's snapshot is made; its
// columns take the given colours.
class Snapshot {
public:
    Snapshot(int height, std::initializer_list<COLORREF> columns)
        : m_width(static_cast<int>(columns.size())), m_height(height) {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateCompatibleBitmap(nullptr, m_width, height);
        m_old = SelectObject(m_dc, m_bitmap);
        int x = 0;
        for (COLORREF c : columns)
            Fill(RECT{x, 0, x + 1, height}, c), ++x;
    }
    ~Snapshot() { DeleteNow(); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    void Fill(RECT r, COLORREF c) {
        HBRUSH brush = CreateSolidBrush(c);
        FillRect(m_dc, &r, brush);
        DeleteObject(brush);
    }
    void FillAll(COLORREF c) { Fill(RECT{0, 0, m_width, m_height}, c); }
    // The DC and the bitmap go now.
    void DeleteNow() {
        if (!m_dc)
            return;
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
        m_dc = nullptr;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

ARGB PixelOf(const Bitmap& bitmap, int x, int y) {
    Color c;
    EXPECT_EQ(bitmap.GetPixel(x, y, &c), Ok);
    return c.GetValue();
}

std::unique_ptr<Bitmap> From(HBITMAP bitmap) {
    std::unique_ptr<Bitmap> b(Bitmap::FromHBITMAP(bitmap, nullptr));
    EXPECT_EQ(b->GetLastStatus(), Ok);
    return b;
}

TEST_F(SharedBitmapTest, AWriteThroughGdiLaterDoesNotShowInTheBitmap) {
    Snapshot snapshot(2, {kRed, kGreen});
    auto bitmap = From(snapshot.Bitmap());
    snapshot.Fill(RECT{0, 0, 1, 1}, kBlue); // one pixel
    auto second = From(snapshot.Bitmap());
    snapshot.FillAll(kBlue); // and all of them

    EXPECT_EQ(GetPixel(snapshot.Dc(), 1, 1), kBlue);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(PixelOf(*bitmap, 0, y), 0xFFFF0000u) << y;
        EXPECT_EQ(PixelOf(*bitmap, 1, y), 0xFF00FF00u) << y;
    }
    EXPECT_EQ(PixelOf(*second, 0, 0), 0xFF0000FFu) << "the second shows the first write";
    EXPECT_EQ(PixelOf(*second, 0, 1), 0xFFFF0000u);

    // Drawn, it is the picture of its moment too.
    Dib picture(2, 2);
    Graphics graphics(picture.Dc());
    ASSERT_EQ(graphics.DrawImage(bitmap.get(), 0, 0), Ok);
    EXPECT_EQ(picture.At(0, 1), 0xFFFF0000u);
    EXPECT_EQ(picture.At(1, 1), 0xFF00FF00u);
}

TEST_F(SharedBitmapTest, AWriteThroughGdiplusDoesNotShowInTheGdiBitmapNorInAnotherBitmap) {
    Snapshot snapshot(1, {kRed, kRed});
    auto first = From(snapshot.Bitmap());
    auto second = From(snapshot.Bitmap());
    ASSERT_EQ(first->SetPixel(1, 0, Color(0xFF00FF00)), Ok);
    ASSERT_EQ(second->SetPixel(0, 0, Color(0xFF0000FF)), Ok);

    EXPECT_EQ(GetPixel(snapshot.Dc(), 0, 0), kRed);
    EXPECT_EQ(GetPixel(snapshot.Dc(), 1, 0), kRed);
    EXPECT_EQ(PixelOf(*first, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(*first, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelOf(*second, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelOf(*second, 1, 0), 0xFFFF0000u);

    for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, 1}})
        EXPECT_EQ(first->SetPixel(x, y, Color(0xFF000000)), InvalidParameter) << x << "," << y;
    EXPECT_EQ(first->GetLastStatus(), InvalidParameter);
}

// The pixels outlive the GDI bitmap; written once nobody else holds them,
// they change in place, and a translucent pixel then blends when drawn.
TEST_F(SharedBitmapTest, TheBitmapOutlivesItsGdiBitmapAndBlendsWhatIsWrittenTranslucent) {
    const std::size_t gdiBefore = win32::GdiObjectCount();
    auto snapshot = std::make_unique<Snapshot>(1, std::initializer_list<COLORREF>{kRed, kRed});
    auto bitmap = From(snapshot->Bitmap());
    snapshot.reset();
    EXPECT_EQ(win32::GdiObjectCount(), gdiBefore);
    {
        // A new bitmap of the same size must not get the memory still held.
        Snapshot other(1, {kBlue, kBlue});
        EXPECT_EQ(PixelOf(*bitmap, 0, 0), 0xFFFF0000u);
    }
    ASSERT_EQ(bitmap->SetPixel(0, 0, Color(0x80, 0, 255, 0)), Ok);
    EXPECT_EQ(PixelOf(*bitmap, 0, 0), 0x8000FF00u);
    EXPECT_EQ(PixelOf(*bitmap, 1, 0), 0xFFFF0000u);

    Dib picture(2, 1);
    picture.Fill(0xFF0000FF);
    Graphics graphics(picture.Dc());
    ASSERT_EQ(graphics.DrawImage(bitmap.get(), 0, 0), Ok);
    EXPECT_EQ(picture.At(0, 0), 0xFF00807Fu); // green 128 over blue 255 × 127 / 255
    EXPECT_EQ(picture.At(1, 0), 0xFFFF0000u);
}

// Drawn into the very bitmap it was taken from: the source is the picture
// as it was, whatever the drawing writes first.
TEST_F(SharedBitmapTest, DrawnOntoItsOwnGdiBitmapItCopiesThePictureAsItWas) {
    Snapshot snapshot(2, {kRed, kGreen, kBlue});
    auto bitmap = From(snapshot.Bitmap());
    Graphics graphics(snapshot.Dc());
    ASSERT_EQ(graphics.DrawImage(bitmap.get(), 1, 0), Ok);
    const COLORREF expected[] = {kRed, kRed, kGreen};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(GetPixel(snapshot.Dc(), x, y), expected[x]) << x << "," << y;
    EXPECT_EQ(PixelOf(*bitmap, 2, 0), 0xFF0000FFu);
}

} // namespace
