#pragma once

#include <optional>
#include <string>

namespace wql {

/// Faults that a computation has recovered from. Only the latest of each thread is kept, as one bad matrix may raise
/// the same fault for millions of points.
class WquErrorLog {
public:
    struct Entry {
        std::string function;
        int code = 0;
        std::string message;
        std::string sourceFile;
        int line = 0;
    };

    /// Records a fault that needs no further handling. The texts may be null.
    static void ErrorClear(const char* function, int code, const char* message, const char* sourceFile, int line);

    /// Hands over and forgets the calling thread's entry.
    static std::optional<Entry> TakeLast();
};

} // namespace wql
