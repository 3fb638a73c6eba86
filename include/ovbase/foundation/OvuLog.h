#pragma once

#include "ovbase/foundation/Export.h"

#include <source_location>
#include <string>

namespace ovbase {

enum OV_LOG_TYPE : int { OV_LOG_INFO = 0, OV_LOG_WARNING = 1, OV_LOG_ERROR = 2 };

/// Hands `message` to the log callback, then appends one line to the file named by ORVANE_BASE_LOG_FILE_PATH.
/// `message` and `sourceFile` may be null. Any thread may call it; it never reports failure.
OVBASE_API void g_OvWriteLog(OV_LOG_TYPE type, const char* message, long code, bool withCode, const char* sourceFile,
                             int line);

/// The callback hears every entry that has a message, on the thread that logs it. Null switches it off.
OVBASE_API void g_SetOvWriteLogCallBack(void (*callback)(const wchar_t*));

/// Appends to the draw log named by ORVANE_BASE_POINTCLOUD_DRAW_LOG_FILE_PATH. Returns the characters written, -1000
/// when there is no draw log, or -1001 when it cannot be opened, which switches it off for good.
OVBASE_API int OV_PRINT_DRAW_INFO(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Log entries that name the calling line. An empty message leaves only that.
OVBASE_API void LogInfo(const std::string& message, std::source_location site = std::source_location::current());
OVBASE_API void LogWarning(const std::string& message = {},
                           std::source_location site = std::source_location::current());
OVBASE_API void LogError(const std::string& message = {}, std::source_location site = std::source_location::current());
OVBASE_API void LogWithCode(OV_LOG_TYPE type, long code, const std::string& message = {},
                            std::source_location site = std::source_location::current());

/// Logs an error and gives false: `return Fail("the file has no header");`.
OVBASE_API bool Fail(const std::string& message = {}, std::source_location site = std::source_location::current());

/// Base for a host's own logging classes.
class OVBASE_API OvuLog {
public:
    OvuLog() = default;
    OvuLog(const OvuLog&) = default;
    OvuLog& operator=(const OvuLog&) = default;
    virtual ~OvuLog();
};

} // namespace ovbase
