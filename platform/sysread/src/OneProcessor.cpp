#include <sysread/OneProcessor.h>
#include <sysread/SysRead.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include <sched.h>

namespace sysread {

namespace {

// A cpu_set_t sized for `count` processors, freed with the object.
class ProcessorSet {
public:
    explicit ProcessorSet(int count) : m_set(CPU_ALLOC(count)), m_size(CPU_ALLOC_SIZE(count)) {
        if (m_set)
            CPU_ZERO_S(m_size, m_set);
    }
    ~ProcessorSet() {
        if (m_set)
            CPU_FREE(m_set);
    }
    ProcessorSet(const ProcessorSet&) = delete;
    ProcessorSet& operator=(const ProcessorSet&) = delete;

    cpu_set_t* Get() const { return m_set; }
    std::size_t Size() const { return m_size; }

private:
    cpu_set_t* m_set;
    std::size_t m_size;
};

} // namespace

std::vector<int> AllowedProcessors() {
    std::vector<int> allowed;
    // Machines with more processors than a set of the default size holds make
    // sched_getaffinity fail with EINVAL: ask again with a larger set.
    for (int count = CPU_SETSIZE; count <= (1 << 22); count *= 2) {
        ProcessorSet set(count);
        if (!set.Get())
            break;
        if (::sched_getaffinity(0, set.Size(), set.Get()) == 0) {
            for (int cpu = 0; cpu < count; ++cpu)
                if (CPU_ISSET_S(static_cast<std::size_t>(cpu), set.Size(), set.Get()))
                    allowed.push_back(cpu);
            break;
        }
        if (errno != EINVAL)
            break;
    }
    return allowed;
}

int ChooseProcessor(const std::vector<int>& allowed, int current,
                    const std::filesystem::path& cpuRoot) {
    if (allowed.empty())
        return -1;
    std::vector<long long> capacity;
    for (const int cpu : allowed) {
        const auto read = ReadInteger(cpuRoot, "cpu" + std::to_string(cpu) + "/cpu_capacity");
        if (!read || *read <= 0) {
            capacity.assign(allowed.size(), 0);
            break;
        }
        capacity.push_back(*read);
    }
    const long long least = *std::min_element(capacity.begin(), capacity.end());
    int chosen = -1;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (capacity[i] != least)
            continue;
        if (allowed[i] == current)
            return current;
        if (chosen < 0)
            chosen = allowed[i];
    }
    return chosen;
}

int KeepToOneProcessor(const std::filesystem::path& cpuRoot) {
    const std::vector<int> allowed = AllowedProcessors();
    const int chosen = ChooseProcessor(allowed, ::sched_getcpu(), cpuRoot);
    if (chosen < 0)
        return -1;
    ProcessorSet one(chosen + 1);
    if (!one.Get())
        return -1;
    CPU_SET_S(static_cast<std::size_t>(chosen), one.Size(), one.Get());
    if (::sched_setaffinity(0, one.Size(), one.Get()) != 0)
        return -1;
    return chosen;
}

} // namespace sysread
