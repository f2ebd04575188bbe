#include <screen/HeadlessScreen.h>

#include <algorithm>
#include <chrono>
#include <raster/Png.h>
#include <raster/VisualFormat.h>
#include <win32/User.h>

namespace screen {
HeadlessScreen::HeadlessScreen(int width, int height, std::uint32_t background)
    : m_width(width), m_height(height), m_background(background | 0xFF000000u) {
    win32::InstallScreen(this);
}

HeadlessScreen::~HeadlessScreen() {
    if (win32::InstalledScreen() == this)
        win32::InstallScreen(nullptr);
}

void HeadlessScreen::MessageBoxShown(HWND box, const std::wstring& text,
                                     const std::wstring& caption, UINT type) {
    {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(MessageBoxRecord{box, text, caption, type});
    }
    m_changed.notify_all();
}

std::vector<std::uint32_t> HeadlessScreen::Compose() const {
    std::vector<std::uint32_t> desktop(static_cast<std::size_t>(m_width) * m_height, m_background);
    const raster::PixelConverter converter(raster::kArgb32);
    for (HWND hwnd : win32::TopLevelWindowsBottomUp()) {
        win32::WindowPicture picture;
        if (!win32::GetWindowPicture(hwnd, picture) || !picture.visible ||
            picture.constantAlpha == 0)
            continue;
        const int w = std::min<int>(picture.width, picture.rect.right - picture.rect.left);
        const int h = std::min<int>(picture.height, picture.rect.bottom - picture.rect.top);
        // The part of the picture on the screen, blended over what is below.
        const int x0 = std::max(0, -static_cast<int>(picture.rect.left));
        const int x1 = std::min<int>(w, m_width - picture.rect.left);
        if (x1 <= x0)
            continue;
        for (int y = 0; y < h; ++y) {
            const int dy = picture.rect.top + y;
            if (dy < 0 || dy >= m_height)
                continue;
            const std::uint32_t* src =
                picture.pixels.data() + static_cast<std::size_t>(y) * picture.width + x0;
            std::uint32_t* dst =
                desktop.data() + static_cast<std::size_t>(dy) * m_width + (picture.rect.left + x0);
            converter.ConvertRow(src, static_cast<std::size_t>(x1 - x0), picture.constantAlpha,
                                 !picture.perPixelAlpha, dst, dst);
        }
    }
    return desktop;
}

std::uint32_t HeadlessScreen::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return Compose()[static_cast<std::size_t>(y) * m_width + x];
}

bool HeadlessScreen::SaveDesktop(const std::filesystem::path& file) const {
    auto desktop = Compose();
    return raster::WritePngFile(file,
                                raster::ConstPixelView::TopDown(desktop.data(), m_width, m_height),
                                raster::Alpha::Straight);
}

bool HeadlessScreen::SaveWindow(HWND hwnd, const std::filesystem::path& file) const {
    win32::WindowPicture picture;
    if (!win32::GetWindowPicture(hwnd, picture) || picture.width <= 0 || picture.height <= 0)
        return false;
    std::vector<std::uint32_t> pixels(picture.pixels.size());
    // The constant alpha scales every premultiplied channel, alpha included.
    raster::PixelConverter(raster::kArgb32)
        .Convert(
            raster::ConstPixelView::TopDown(picture.pixels.data(), picture.width, picture.height),
            picture.constantAlpha, !picture.perPixelAlpha, pixels.data(),
            static_cast<std::size_t>(picture.width) * sizeof(std::uint32_t));
    return raster::WritePngFile(
        file, raster::ConstPixelView::TopDown(pixels.data(), picture.width, picture.height),
        raster::Alpha::Premultiplied);
}

void HeadlessScreen::MoveMouse(int x, int y) {
    win32::InjectMouse(x, y, win32::MouseAction::Move, win32::MouseButton::NoButton);
}

void HeadlessScreen::PressLeft(int x, int y) {
    win32::InjectMouse(x, y, win32::MouseAction::Press, win32::MouseButton::Left);
}

void HeadlessScreen::ReleaseLeft(int x, int y) {
    win32::InjectMouse(x, y, win32::MouseAction::Release, win32::MouseButton::Left);
}

void HeadlessScreen::Click(int x, int y) {
    PressLeft(x, y);
    ReleaseLeft(x, y);
}

void HeadlessScreen::Key(UINT virtualKey) {
    win32::InjectKey(virtualKey, true);
    win32::InjectKey(virtualKey, false);
}

std::vector<MessageBoxRecord> HeadlessScreen::MessageBoxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

bool HeadlessScreen::WaitForMessageBoxes(std::size_t n, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_boxes.size() >= n; });
}

bool HeadlessScreen::AnswerMessageBox(HWND box) {
    return PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0) != FALSE;
}

} // namespace screen
