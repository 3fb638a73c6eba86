/*
 * Gathers log messages in one process-wide list, which the library's log callback fills and a
 * mutex guards against logging threads.
 */
#include "support/LogCapture.h"

#include "ovbase/foundation/OvuLog.h"
#include "platform/Text.h"

#include <algorithm>
#include <mutex>

namespace testing_support {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_messages;

} // namespace

LogCapture::LogCapture() {
    // The lambda captures nothing, which is why the list is global.
    ovbase::g_SetOvWriteLogCallBack([](const wchar_t* message) {
        const std::lock_guard lock(g_mutex);
        g_messages.push_back(platform::ToUtf8(message));
    });
}

LogCapture::~LogCapture() {
    // Detaching comes first; messages arriving after the clearing would leak into the next
    // capture.
    ovbase::g_SetOvWriteLogCallBack(nullptr);
    const std::lock_guard lock(g_mutex);
    g_messages.clear();
}

std::vector<std::string> LogCapture::Messages() const {
    const std::lock_guard lock(g_mutex);
    return g_messages;
}

bool LogCapture::Contains(std::string_view text) const {
    return std::ranges::any_of(Messages(), [&](const auto& message) { return message.find(text) != message.npos; });
}

} // namespace testing_support
