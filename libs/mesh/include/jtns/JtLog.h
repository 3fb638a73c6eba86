#pragma once

namespace jtns {

enum JT_LOG_TYPE : int { JT_LOG_INFO = 0, JT_LOG_WARNING = 1, JT_LOG_ERROR = 2 };

/// Writes one line to the standard error stream. The texts may be null.
void g_WriteLog(JT_LOG_TYPE type, const char* message, long code, bool withCode, const char* sourceFile, int line);

} // namespace jtns
