#include "ovbase/foundation/OvuLog.h"

#include "platform/Path.h"
#include "platform/Redaction.h"
#include "platform/Text.h"

#include <fmt/core.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

namespace ovbase {
namespace {

constexpr int kNoDrawLog = -1000;
constexpr int kDrawLogNotOpened = -1001;

std::string PathFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? platform::SystemPath(value).string() : std::string();
}

bool SwitchFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return !value || std::strtol(value, nullptr, 10) != 0;
}

struct LogSettings {
    std::string path = PathFromEnvironment("ORVANE_BASE_LOG_FILE_PATH");
    bool withTime = SwitchFromEnvironment("ORVANE_BASE_LOG_WITH_TIME");
    bool withFileName = SwitchFromEnvironment("ORVANE_BASE_LOG_WITH_FILENAME");
};

// Neither log's state is ever destroyed: destructors that run at unload still write entries.
const LogSettings& Settings() {
    static const auto& settings = *new LogSettings;
    return settings;
}

[[maybe_unused]] const LogSettings& g_settingsReadAtLoad = Settings();

std::atomic<void (*)(const wchar_t*)> g_callback = nullptr;

const char* LevelText(OV_LOG_TYPE type) {
    switch (type) {
    case OV_LOG_INFO: return "INFO   ";
    case OV_LOG_WARNING: return "WARNING";
    case OV_LOG_ERROR: return "ERROR  ";
    }
    return "UNKNOWN";
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    char text[26] = {};
    ctime_r(&now, text);
    return {text, std::strcspn(text, "\n")};
}

/// Empty when there is neither a site nor a message to report.
std::string FormatLine(OV_LOG_TYPE type, const char* message, long code, bool withCode, const char* file, int line) {
    std::string prefix = LevelText(type);
    prefix += withCode ? fmt::format(":{:4}", code) : ":----";
    if (Settings().withTime)
        prefix += ":" + TimeStamp();

    if (file && Settings().withFileName)
        return message ? fmt::format("{}:{}({}): {}\n", prefix, file, line, message)
                       : fmt::format("{}:{}({})\n", prefix, file, line);
    return message ? fmt::format("{}:Message: {}\n", prefix, message) : std::string();
}

void LogAt(OV_LOG_TYPE type, const std::string& message, long code, bool withCode, const std::source_location& site) {
    const char* slash = std::strrchr(site.file_name(), '/');
    g_OvWriteLog(type, message.empty() ? nullptr : message.c_str(), code, withCode,
                 slash ? slash + 1 : site.file_name(), static_cast<int>(site.line()));
}

} // namespace

void g_OvWriteLog(OV_LOG_TYPE type, const char* rawMessage, long code, bool withCode, const char* sourceFile,
                  int line) {
    // Every entry, from any area or from the host, leaves out the passwords that the library was given and those of
    // the URLs it names: the one place that no message can pass by.
    const std::optional<std::string> redacted =
        rawMessage ? std::optional(platform::Redacted(rawMessage)) : std::nullopt;
    const char* const message = redacted ? redacted->c_str() : nullptr;
    if (const auto callback = g_callback.load(); callback && message)
        callback(platform::ToWide(message).c_str());
    if (Settings().path.empty())
        return;

    std::FILE* file = std::fopen(Settings().path.c_str(), "ae");
    if (!file)
        return;
    std::fputs(FormatLine(type, message, code, withCode, sourceFile, line).c_str(), file);
    std::fclose(file);
}

void g_SetOvWriteLogCallBack(void (*callback)(const wchar_t*)) {
    g_callback = callback;
}

int OV_PRINT_DRAW_INFO(const char* format, ...) {
    struct DrawLog {
        std::string path = PathFromEnvironment("ORVANE_BASE_POINTCLOUD_DRAW_LOG_FILE_PATH");
        std::atomic<bool> enabled = !path.empty();
        std::mutex mutex;
    };
    static auto& log = *new DrawLog;
    if (!log.enabled)
        return kNoDrawLog;

    const std::lock_guard lock(log.mutex);
    std::FILE* file = std::fopen(log.path.c_str(), "ae");
    if (!file) {
        log.enabled = false;
        return kDrawLogNotOpened;
    }
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fclose(file);
    return written;
}

void LogInfo(const std::string& message, std::source_location site) {
    LogAt(OV_LOG_INFO, message, 0, false, site);
}

void LogWarning(const std::string& message, std::source_location site) {
    LogAt(OV_LOG_WARNING, message, 0, false, site);
}

void LogError(const std::string& message, std::source_location site) {
    LogAt(OV_LOG_ERROR, message, 0, false, site);
}

void LogWithCode(OV_LOG_TYPE type, long code, const std::string& message, std::source_location site) {
    LogAt(type, message, code, true, site);
}

bool Fail(const std::string& message, std::source_location site) {
    LogError(message, site);
    return false;
}

OvuLog::~OvuLog() = default;

} // namespace ovbase
