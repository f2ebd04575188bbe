/*
 * Tests choosing and pinning to one processor against a fake tree of cpuN/cpu_capacity files built
 * in a temporary directory. The table test gives ChooseProcessor an allowed set, the processor the
 * thread runs on and the tree root. It expects the current processor when that one is among those
 * of least capacity, else the lowest-numbered of them, and -1 for an empty set. The other tests
 * call KeepToOneProcessor in a thread of their own, since it narrows the calling thread's
 * affinity, and compare AllowedProcessors before and after.
 */
#include <sysread/OneProcessor.h>

#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

namespace fs = std::filesystem;

class CpuTree : public ::testing::Test {
protected:
    // An empty path would put every cpuN directory relative to the working directory, so the test
    // stops first.
    void SetUp() override { ASSERT_FALSE(m_root.empty()); }
    // cpuN/cpu_capacity with each text as it is given.
    void Capacities(const std::map<int, std::string>& texts) {
        for (const auto& [cpu, text] : texts) {
            fs::create_directories(m_root / ("cpu" + std::to_string(cpu)));
            std::ofstream(m_root / ("cpu" + std::to_string(cpu)) / "cpu_capacity") << text;
        }
    }
    testing_support::TempDir m_dir{"oneprocessor"};
    // Declared after m_dir, so the directory exists before its path is taken.
    const fs::path m_root = m_dir.Path();
};

TEST_F(CpuTree, TheChoiceIsTheCurrentProcessorAmongTheSmallest) {
    struct Case {
        const char* what;
        std::map<int, std::string> capacities;
        std::vector<int> allowed;
        int current;
        int chosen;
    };
    // Processors 0 and 1 have 1024 and processors 2 and 3 have 446. Running on 0, the least
    // capacity is on 2 and 3, and 0 is not among them, so the lowest of them, 2, is chosen.
    const std::map<int, std::string> bigLittle{
        {0, "1024\n"}, {1, "1024\n"}, {2, "446\n"}, {3, "446\n"}};
    const std::vector<Case> cases{
        {"no capacities: where it runs", {}, {0, 1, 2, 3}, 2, 2},
        {"no capacities, running elsewhere: the lowest", {}, {1, 3}, 0, 1},
        {"sched_getcpu failed", {}, {1, 3}, -1, 1},
        {"big.LITTLE, running on a big one: a little one", bigLittle, {0, 1, 2, 3}, 0, 2},
        {"big.LITTLE, running on a little one: that one", bigLittle, {0, 1, 2, 3}, 3, 3},
        {"only big ones allowed", bigLittle, {0, 1}, 1, 1},
        {"one capacity missing: all equal", {{0, "1024"}, {1, "446"}}, {0, 1, 2}, 0, 0},
        {"a capacity that is no number: all equal", {{0, "1024"}, {1, "abc"}}, {0, 1}, 0, 0},
        {"a capacity of zero: all equal", {{0, "1024"}, {1, "0"}}, {0, 1}, 0, 0},
        {"nothing allowed", bigLittle, {}, 0, -1},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty tree, so the capacities of the previous case are not
        // read.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        Capacities(c.capacities);
        EXPECT_EQ(sysread::ChooseProcessor(c.allowed, c.current, m_root), c.chosen) << c.what;
    }
}

// The narrowing is the calling thread's and what it starts later inherits
// it: run in a thread of the test's own, so that the test keeps its set.
TEST_F(CpuTree, TheThreadAndThoseItStartsKeepToTheChosenProcessor) {
    const std::vector<int> before = sysread::AllowedProcessors();
    ASSERT_FALSE(before.empty());
    // The last allowed processor is made the only little one, so that the
    // choice is the capacity's and not where the thread happens to run.
    std::map<int, std::string> capacities;
    for (const int cpu : before)
        capacities[cpu] = cpu == before.back() ? "512" : "1024";
    Capacities(capacities);
    // -2 is neither a processor nor the -1 of an empty choice, so a result that was never set
    // fails the check.
    int chosen = -2;
    std::vector<int> after, inherited;
    std::thread([&] {
        chosen = sysread::KeepToOneProcessor(m_root);
        after = sysread::AllowedProcessors();
        std::thread([&] { inherited = sysread::AllowedProcessors(); }).join();
    }).join();
    EXPECT_EQ(chosen, before.back());
    EXPECT_EQ(after, std::vector<int>{before.back()});
    EXPECT_EQ(inherited, after);
    EXPECT_EQ(sysread::AllowedProcessors(), before) << "the test's own thread was narrowed";
}

TEST_F(CpuTree, ANarrowerSetGivenBeforeIsKeptTo) {
    const std::vector<int> before = sysread::AllowedProcessors();
    ASSERT_FALSE(before.empty());
    const int given = before.front();
    int chosen = -2;
    std::vector<int> after;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(given, &one);
        // The thread is narrowed to one processor first, so KeepToOneProcessor finds only that one
        // allowed.
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        chosen = sysread::KeepToOneProcessor(m_root);
        after = sysread::AllowedProcessors();
    }).join();
    EXPECT_EQ(chosen, given);
    EXPECT_EQ(after, std::vector<int>{given});
}

} // namespace
