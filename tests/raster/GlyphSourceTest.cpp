// Faces read their files through the stream of our own, not a mapping.
#include "GlyphSource.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace raster {
namespace {

namespace fs = std::filesystem;

constexpr char32_t kCjk = U'\u5185'; // 内, as in the panels' labels

MatchedFace Standin(const MatchedFace& real, std::string file) {
    MatchedFace face;
    face.file = std::move(file);
    face.family = "stand-in";
    face.charset.reset(FcCharSetCopy(real.charset.get()));
    return face;
}

bool Mapped(const std::string& file) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= file.size() &&
            line.compare(line.size() - file.size(), file.size(), file) == 0)
            return true;
    }
    return false;
}

// The glyph as FreeType renders it from its own mapping of the file.
std::vector<std::uint8_t> MappedCoverage(const MatchedFace& match, int em, char32_t ch) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<std::uint8_t> out;
    if (FT_Init_FreeType(&library) != 0)
        return out;
    if (FT_New_Face(library, match.file.c_str(), match.index, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) == 0 &&
        FT_Load_Glyph(face, FT_Get_Char_Index(face, ch),
                      FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        for (unsigned y = 0; y < b.rows; ++y)
            out.insert(out.end(), b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch,
                       b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch + b.width);
    }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

class TempDir {
public:
    TempDir() : m_path(fs::temp_directory_path() / ("glyph-source-" + std::to_string(::getpid()))) {
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(GlyphSource, UnreadableFacesGiveWayAndTheRealOneIsReadNotMapped) {
    FontRequest request;
    request.height = 12;
    auto faces = MatchFonts(request, 12);
    ASSERT_FALSE(faces.empty());
    // The first face that has the character, as the source picks it.
    auto withCjk = std::find_if(faces.begin(), faces.end(), [](const MatchedFace& f) {
        return f.charset && FcCharSetHasChar(f.charset.get(), kCjk);
    });
    ASSERT_NE(withCjk, faces.end());
    MatchedFace real = std::move(*withCjk);
    ASSERT_FALSE(real.embolden || real.oblique);

    TempDir dir;
    const fs::path truncated = dir.Path() / "truncated.ttf";
    const fs::path garbage = dir.Path() / "garbage.ttf";
    {
        std::ifstream in(real.file, std::ios::binary);
        std::vector<char> head(4096);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(truncated, std::ios::binary).write(head.data(), in.gcount());
        std::ofstream(garbage, std::ios::binary) << std::string(1000, '\x7f');
    }
    std::vector<MatchedFace> set;
    set.push_back(Standin(real, truncated.string()));
    set.push_back(Standin(real, garbage.string()));
    set.push_back(Standin(real, dir.Path().string())); // a folder
    set.push_back(Standin(real, (dir.Path() / "missing.ttf").string()));
    const std::string file = real.file;
    const int index = real.index;
    set.push_back(std::move(real));

    auto source = GlyphSource::Create(std::move(set), 12, false);
    ASSERT_TRUE(source);
    EXPECT_NE(source->PrimaryFamily(), "stand-in");
    const Glyph glyph = source->Get(kCjk);
    EXPECT_TRUE(glyph.found);
    ASSERT_GT(glyph.width, 0);
    EXPECT_TRUE(source->Get(U'A').found);
    EXPECT_FALSE(Mapped(file)) << file;

    MatchedFace again;
    again.file = file;
    again.index = index;
    EXPECT_EQ(glyph.coverage, MappedCoverage(again, source->EmPixels(), kCjk));
}

} // namespace
} // namespace raster
