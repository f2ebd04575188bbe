#pragma once

#include <win32/Gdi.h>

namespace testing_support {

// The header of a 32-bit DIB section, B G R A in memory; a negative height
// makes it top-down.
inline BITMAPINFO DibHeader(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

} // namespace testing_support
