#pragma once

// Libraries the hardware-monitor library loads by name while it runs
// instead of linking them: the name can be changed, so that tests can point
// it at stand-ins.

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace hwlib {

class LibraryName {
public:
    explicit LibraryName(const char* initial) : m_name(initial) {}
    void Set(std::string name) {
        std::lock_guard guard(m_lock);
        m_name = std::move(name);
    }
    std::string Get() const {
        std::lock_guard guard(m_lock);
        return m_name;
    }

private:
    mutable std::mutex m_lock;
    std::string m_name;
};

// A name with a slash would be opened as a path, relative ones against the
// current directory: only a bare name goes to the loader's search.
inline void* OpenByBareName(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return nullptr;
    return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The entry point `name` of `handle` as a typed function pointer; false
// when the library lacks it.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
    void* symbol = ::dlsym(handle, name);
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return function != nullptr;
}

} // namespace hwlib
