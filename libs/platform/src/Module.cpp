/*
 * Loads a shared library, keeping either its handle or the error text, and finds which loaded file
 * an address belongs to.
 */
#include "platform/Module.h"

#include <dlfcn.h>

namespace platform {

Module::Module(const SystemPath& path) {
    if (path.empty()) { // The system would answer with the host program itself.
        m_error = "no file name";
        return;
    }
    m_handle.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (const char* error = m_handle ? nullptr : dlerror())
        m_error = error;
}

void Module::Unload::operator()(void* handle) const {
    dlclose(handle);
}

void* Module::FindSymbol(const char* symbol) const {
    return m_handle ? dlsym(m_handle.get(), symbol) : nullptr;
}

std::optional<SystemPath> ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    // The loader may report a relative name, which is resolved against the working folder as it is
    // at this call.
    return AbsolutePath(info.dli_fname);
}

} // namespace platform
