#pragma once

#include "platform/Path.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

/// A shared library loaded at run time, and unloaded with this object.
class Module {
public:
    Module() = default;

    /// A name without a folder is searched for where the system looks for libraries.
    explicit Module(const SystemPath& path);

    explicit operator bool() const { return m_handle != nullptr; }

    /// Why loading failed.
    const std::string& Error() const { return m_error; }

    /// `Function` is a function type. Null when the module is not loaded or lacks the symbol.
    template <class Function>
    Function* Find(const char* symbol) const {
        return reinterpret_cast<Function*>(FindSymbol(symbol));
    }

private:
    struct Unload {
        void operator()(void* handle) const;
    };

    void* FindSymbol(const char* symbol) const;

    std::unique_ptr<void, Unload> m_handle;
    std::string m_error;
};

/// The file of the library or program that holds `address`; nothing when there is none.
std::optional<SystemPath> ModulePathOf(const void* address);

} // namespace platform
