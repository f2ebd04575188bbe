#include <sysread/KeptFiles.h>

#include <MountNamespace.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        fds.push_back(std::stoi(entry.path().filename().string()));
    return fds; // includes the iterator's own, the same each time
}

class KeptTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_root.empty());
        fs::create_directories(m_root / "sys");
    }
    testing_support::TempDir m_dir{"kept"};
    const fs::path m_root = m_dir.Path();

public:
    void Write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
};

// What a fixture or a driver does to a file between two readings, and what
// the next reading must see: never the old file through a kept descriptor.
TEST_F(KeptTree, EveryReadSeesTheFileNowAtThePath) {
    const fs::path file = m_root / "sys/temp1_input";
    const struct {
        const char* what;
        void (*change)(KeptTree&, const fs::path&);
        std::optional<long long> expected;
    } cases[] = {
        {"rewritten in place", [](KeptTree& t, const fs::path& f) { t.Write(f, "41000\n"); },
         41000},
        {"rewritten shorter", [](KeptTree& t, const fs::path& f) { t.Write(f, "7\n"); }, 7},
        {"replaced by a rename",
         [](KeptTree& t, const fs::path& f) {
             t.Write(fs::path(f) += ".new", "52000\n");
             fs::rename(fs::path(f) += ".new", f);
         },
         52000},
        {"removed and written again",
         [](KeptTree& t, const fs::path& f) {
             fs::remove(f);
             t.Write(f, "53000\n");
         },
         53000},
        {"gone", [](KeptTree&, const fs::path& f) { fs::remove(f); }, std::nullopt},
        {"a directory now", [](KeptTree&, const fs::path& f) { fs::create_directory(f); },
         std::nullopt},
        {"back again",
         [](KeptTree& t, const fs::path& f) {
             fs::remove(f);
             t.Write(f, "54000\n");
         },
         54000},
    };
    sysread::KeptFiles files;
    Write(file, "40000\n");
    ASSERT_EQ(files.ReadInteger(m_root, "/sys/temp1_input"), 40000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*this, file);
        EXPECT_EQ(files.ReadInteger(m_root, "/sys/temp1_input"), c.expected);
        EXPECT_EQ(files.ReadInteger(m_root, "/sys/temp1_input"), c.expected) << "read again";
        EXPECT_EQ(files.Count(), c.expected ? 1u : 0u) << "a file that cannot be read is let go";
    }
}

// Descriptors are kept one per file, closed on exec, and all closed when the
// reader goes.
TEST_F(KeptTree, DescriptorsAreKeptOncePerFileAndNeverLeak) {
    const auto before = OpenDescriptors();
    {
        sysread::KeptFiles files;
        Write(m_root / "sys/a", "1\n");
        Write(m_root / "sys/b", "2\n");
        ASSERT_EQ(::mkfifo((m_root / "sys/fifo").c_str(), 0600), 0);
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_EQ(files.ReadInteger(m_root, "/sys/a"), 1);
            EXPECT_EQ(files.ReadInteger(m_root, "sys/b"), 2);
            std::string text;
            EXPECT_TRUE(files.Read(m_root, "/sys/fifo", text)); // no writer: empty, not kept
            EXPECT_EQ(text, "");
            EXPECT_FALSE(files.ReadInteger(m_root, "/sys/missing"));
        }
        EXPECT_EQ(files.Count(), 2u);
        const auto during = OpenDescriptors();
        EXPECT_EQ(during.size(), before.size() + 2);
        for (int fd : during) {
            if (std::find(before.begin(), before.end(), fd) == before.end() &&
                ::fcntl(fd, F_GETFD) >= 0) {
                EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
            }
        }

        sysread::KeptFiles moved(std::move(files));
        EXPECT_EQ(files.Count(), 0u);
        EXPECT_EQ(moved.Count(), 2u);
        EXPECT_EQ(OpenDescriptors().size(), before.size() + 2);
        moved.Clear();
        EXPECT_EQ(OpenDescriptors().size(), before.size());
        EXPECT_EQ(moved.ReadInteger(m_root, "/sys/a"), 1);
    }
    EXPECT_EQ(OpenDescriptors().size(), before.size());
}

// A kept procfs file read from offset 0 gives the kernel's text of now, not
// the text of when it was opened.
TEST(KeptFiles, AKeptProcFileReadsTheCurrentText) {
    char saved[17] = {};
    ASSERT_EQ(::prctl(PR_GET_NAME, saved), 0);
    sysread::KeptFiles files;
    std::string text;
    ASSERT_EQ(::prctl(PR_SET_NAME, "kept-first"), 0);
    ASSERT_TRUE(files.Read("/", "/proc/self/comm", text));
    EXPECT_EQ(text, "kept-first\n");
    ASSERT_EQ(::prctl(PR_SET_NAME, "kept-second"), 0);
    ASSERT_TRUE(files.Read("/", "/proc/self/comm", text));
    EXPECT_EQ(text, "kept-second\n");
    EXPECT_EQ(files.Count(), 1u);
    ::prctl(PR_SET_NAME, saved);
}

// A kept mount table flags each change of the mounts once, and nothing in
// between; every other file may always have changed.
TEST(KeptFiles, AKeptMountTableSaysWhenItChanged) {
    std::string pattern = (fs::temp_directory_path() / "kept-mnt-XXXXXX").string();
    const fs::path where = ::mkdtemp(pattern.data());
    const auto report = testing_support::InPrivateMountNamespace([&] {
        std::ostringstream failures;
        auto expect = [&](bool held, const char* what) {
            if (!held)
                failures << what << "; ";
        };
        sysread::KeptFiles files;
        std::string text;
        const std::string table = "/proc/self/mountinfo";
        const std::string point = " " + where.string() + " ";
        auto mounted = [&] { return text.find(point) != std::string::npos; };
        expect(files.MayHaveChanged("/", table), "a table not yet read may have changed");
        expect(files.Read("/", table, text) && !mounted(), "first read");
        expect(!files.MayHaveChanged("/", table), "unchanged after the first read");
        expect(!files.MayHaveChanged("/", table), "still unchanged");
        expect(::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0, "mount");
        expect(files.MayHaveChanged("/", table), "changed by the mount");
        expect(files.Read("/", table, text) && mounted(), "the mount read");
        expect(!files.MayHaveChanged("/", table), "unchanged after reading the mount");
        expect(::umount(where.c_str()) == 0, "unmount");
        expect(files.MayHaveChanged("/", table), "changed by the unmount");
        expect(files.Read("/", table, text) && !mounted(), "the unmount read");
        // Two changes between two looks are one notice, and the read after
        // it has both.
        expect(::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0, "mount again");
        expect(::umount(where.c_str()) == 0, "unmount again");
        expect(files.MayHaveChanged("/", table), "changed by both");
        expect(files.Read("/", table, text) && !mounted(), "both read");
        // No notice from other files, kernel or not.
        expect(files.Read("/", "/proc/self/stat", text), "stat read");
        expect(files.MayHaveChanged("/", "/proc/self/stat"), "another procfs file");
        expect(files.MayHaveChanged("/", "/proc/self/mounts"), "a table not kept");
        return failures.str();
    });
    fs::remove(where);
    EXPECT_EQ(report, "");
}

// In a fixture tree a mount table is a plain file: it may always have
// changed, and each read sees what is there now.
TEST_F(KeptTree, AFixtureMountTableMayAlwaysHaveChanged) {
    fs::create_directories(m_root / "proc/self");
    const fs::path table = m_root / "proc/self/mountinfo";
    Write(table, "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n");
    sysread::KeptFiles files;
    std::string text;
    ASSERT_TRUE(files.Read(m_root, "/proc/self/mountinfo", text));
    EXPECT_TRUE(files.MayHaveChanged(m_root, "/proc/self/mountinfo"));
    Write(table, "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n30 22 8:3 / /home rw - ext4 /dev/sda3 rw\n");
    EXPECT_TRUE(files.MayHaveChanged(m_root, "/proc/self/mountinfo"));
    ASSERT_TRUE(files.Read(m_root, "/proc/self/mountinfo", text));
    EXPECT_NE(text.find("/home"), std::string::npos);
}

} // namespace
