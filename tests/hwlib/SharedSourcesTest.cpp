#include "SharedSources.h"

#include <MountNamespace.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool Lists(const std::vector<hwlib::MountEntry>& mounts, const fs::path& where) {
    return std::any_of(mounts.begin(), mounts.end(), [&](const hwlib::MountEntry& mount) {
        return mount.mountPoint == where.string();
    });
}

// The machine's own mount table is read again only after it changed, and
// every pass after a mount or an unmount sees it.
TEST(SharedSources, TheMountTableIsReadAgainOnlyAfterAChange) {
    std::string pattern = (fs::temp_directory_path() / "shared-mnt-XXXXXX").string();
    const fs::path where = ::mkdtemp(pattern.data());
    const auto report = testing_support::InPrivateMountNamespace([&] {
        std::ostringstream failures;
        auto expect = [&](bool held, const std::string& what) {
            if (!held)
                failures << what << "; ";
        };
        hwlib::SharedSources sources;
        std::uint64_t seen = 0;
        // One pass: the first of the items asks for a new sample.
        auto pass = [&](bool expectMounted, std::uint64_t reads, const std::string& what) {
            const auto& mounts = sources.Mounts(seen, "/");
            expect(Lists(mounts, where) == expectMounted, what + ": the mount point");
            expect(sources.MountTableReads() == reads,
                   what + ": " + std::to_string(sources.MountTableReads()) + " reads");
        };
        pass(false, 1, "first pass");
        const auto version = sources.MountsVersion();
        pass(false, 1, "second pass");
        pass(false, 1, "third pass");
        expect(::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0, "mount");
        pass(true, 2, "after the mount");
        expect(sources.MountsVersion() > version, "the version grew with the mount");
        pass(true, 2, "a pass later");
        // Another root in between: back on this machine, its own table again.
        const fs::path fixture = where.string() + "-tree";
        fs::create_directories(fixture / "proc/self");
        std::ofstream(fixture / "proc/self/mountinfo")
            << "22 1 8:2 / /fixture-only rw - ext4 /dev/sda2 rw\n";
        const auto& other = sources.Mounts(seen, fixture);
        expect(Lists(other, "/fixture-only") && !Lists(other, where), "the fixture's table");
        pass(true, 4, "this machine again");
        expect(!Lists(sources.Mounts(seen, "/"), "/fixture-only"), "no fixture mount here");
        fs::remove_all(fixture);
        expect(::umount(where.c_str()) == 0, "unmount");
        pass(false, 5, "after the unmount");
        pass(false, 5, "a pass later");
        return failures.str();
    });
    fs::remove(where);
    EXPECT_EQ(report, "");
}

} // namespace
