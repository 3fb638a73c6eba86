/*
 * Prints a log entry to stderr as one line, such as "a.cpp:12: ERROR: text (code 5)".
 */
#include "jtns/JtLog.h"

#include <cstdio>
#include <string>

namespace jtns {

void g_WriteLog(JT_LOG_TYPE type, const char* message, long code, bool withCode, const char* sourceFile, int line) {
    // Any type other than info and warning is labelled as an error.
    const char* label = type == JT_LOG_INFO ? "INFO" : type == JT_LOG_WARNING ? "WARNING" : "ERROR";
    const std::string codeText = withCode ? " (code " + std::to_string(code) + ")" : "";
    // Null strings become empty ones, as %s needs a valid pointer.
    std::fprintf(stderr, "%s:%d: %s: %s%s\n", sourceFile ? sourceFile : "", line, label, message ? message : "",
                 codeText.c_str());
}

} // namespace jtns
