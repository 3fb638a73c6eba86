#pragma once

#include "support/ChildProcess.h"
#include "support/basic/Sandbox.h"

#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

/// Runs `body` in a copy of the test program that writes its log to the scratch folder; the log's settings are read
/// when the library loads.
inline void RunLogging(const std::function<void()>& body) {
    setenv("ORVANE_BASE_LOG_FILE_PATH", Scratch("log").c_str(), 1);
    RunInChildProcess(body);
    unsetenv("ORVANE_BASE_LOG_FILE_PATH");
}

/// The entries of the log that name `source` without a message, as level and line: "ERROR 553".
inline std::vector<std::string> LogEntriesOf(const std::string& source) {
    std::vector<std::string> entries;
    std::istringstream log(Contents(Scratch("log")));
    const std::regex entry("^(\\w+) *:.*:" + source + "\\((\\d+)\\)$");
    std::smatch match;
    for (std::string line; std::getline(log, line);)
        if (std::regex_match(line, match, entry))
            entries.push_back(match[1].str() + " " + match[2].str());
    return entries;
}

} // namespace testing_support
