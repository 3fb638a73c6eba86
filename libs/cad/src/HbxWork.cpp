#include "hbx/HbxWork.h"

#include <mutex>

namespace hbx {
namespace {

std::mutex g_mutex;

/// Never destroyed, like the data space that reads it.
std::wstring& Folder() {
    static auto* const folder = new std::wstring;
    return *folder;
}

} // namespace

void HbxSetWork(const std::wstring& folder) {
    const std::lock_guard lock(g_mutex);
    Folder() = folder;
}

std::wstring HbxGetWork() {
    const std::lock_guard lock(g_mutex);
    return Folder();
}

} // namespace hbx
