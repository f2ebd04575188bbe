/*
 * Tests the bounded readers of files under a root directory and the parsers of their text. The
 * Tree fixture makes a temporary root with a proc directory, and paths such as /proc/big are
 * looked up under that root. The readers are tried on an oversized file, an endless device, a pipe
 * with no writer, a directory and a missing file. AttributeText, ParseInteger and SocThermalRank
 * are checked on strings alone.
 */
#include <sysread/SysRead.h>

#include <TempDir.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Tree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_root.empty());
        fs::create_directories(m_root / "proc");
    }
    void Write(const std::string& path, const std::string& text) {
        std::ofstream(m_root / path, std::ios::binary) << text;
    }
    testing_support::TempDir m_dir{"sysread"};
    const fs::path m_root = m_dir.Path();
};

// Every read stops at its limit, whatever the file is: a huge file, an
// endless device, a pipe nobody writes to, a directory.
TEST_F(Tree, EveryReadIsBoundedInSizeAndNeverBlocks) {
    // The file is 5000 bytes over the default limit, so the read returns exactly kDefaultLimit
    // bytes, and an explicit limit of 10 cuts it to 10.
    Write("proc/big", std::string(sysread::kDefaultLimit + 5000, 'x'));
    EXPECT_EQ(sysread::ReadFile(m_root, "/proc/big")->size(), sysread::kDefaultLimit);
    EXPECT_EQ(sysread::ReadFile(m_root, "/proc/big", 10)->size(), 10u);

    // The link makes the file endless, so only the limit ends the read.
    fs::create_symlink("/dev/zero", m_root / "proc/endless");
    EXPECT_EQ(sysread::ReadFile(m_root, "/proc/endless", 100000)->size(), 100000u);
    // Attributes and integers take at most one page.
    Write("proc/long-attribute", std::string(10000, '7'));
    EXPECT_EQ(sysread::ReadAttribute(m_root, "/proc/long-attribute")->size(), 4096u);
    EXPECT_FALSE(sysread::ReadInteger(m_root, "/proc/endless")); // zero bytes are no number

    // This FIFO has no writer, so the read has to return within five seconds with no result or an
    // empty text.
    ASSERT_EQ(::mkfifo((m_root / "proc/fifo").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const auto fifo = sysread::ReadFile(m_root, "/proc/fifo");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(!fifo || fifo->empty());

    EXPECT_FALSE(sysread::ReadFile(m_root, "/proc"));
    EXPECT_FALSE(sysread::ReadFile(m_root, "/proc/missing"));
}

TEST(SysRead, AttributeTextIsTheTrimmedFirstLine) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"45000\n", "45000"},
        {"  ASRock  \n", "ASRock"},
        {"Package id 0\nCore 0\n", "Package id 0"},
        {"\n", ""},
        {"", ""},
        {" \t\r\n second", ""},
        {"no line break", "no line break"},
    };
    // Only the text before the first line break counts, with spaces, tabs and carriage returns cut
    // from both ends. A blank first line therefore gives an empty text even when a second line
    // follows.
    for (const auto& c : cases)
        EXPECT_EQ(sysread::AttributeText(c.text), c.expected) << c.text;
}

TEST(SysRead, IntegersAreWholeOrNothing) {
    EXPECT_EQ(sysread::ParseInteger(" 45000\n"), 45000);
    EXPECT_EQ(sysread::ParseInteger("-128000"), -128000);
    EXPECT_EQ(sysread::ParseInteger("+7"), 7);
    // Surrounding whitespace and one sign are accepted. Inner spaces, trailing letters, two signs,
    // a lone sign and the twenty-digit value all give no number.
    for (const char* bad : {"", " ", "abc", "12x", "1 2", "+-1", "99999999999999999999", "+"})
        EXPECT_FALSE(sysread::ParseInteger(bad)) << bad;
}

TEST(SysRead, ThermalZonesThatNameTheProcessor) {
    EXPECT_EQ(sysread::SocThermalRank("cpu-thermal"), 0);
    EXPECT_EQ(sysread::SocThermalRank("cpu_thermal"), 0);
    EXPECT_EQ(sysread::SocThermalRank("cpu0-thermal"), 1);
    EXPECT_EQ(sysread::SocThermalRank("soc-thermal"), 2);
    EXPECT_EQ(sysread::SocThermalRank("package-thermal"), 2);
    EXPECT_EQ(sysread::SocThermalRank("CPU-therm"), 3); // NVIDIA Jetson
    EXPECT_EQ(sysread::SocThermalRank("cpu-0-0-top-thermal"), 3);
    for (const char* other : {"acpitz", "x86_pkg_temp", "gpu-thermal", "bigcore0-thermal",
                              "littlecore-thermal", "npu-thermal", ""})
        EXPECT_FALSE(sysread::SocThermalRank(other)) << other;
}

} // namespace
