#pragma once

#include "platform/Path.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

std::int32_t CurrentProcessId();

/// Also true for another user's process. Only processes of this PID namespace are seen, and none of another host.
bool IsProcessRunning(std::int32_t processId);

/// The host program's file; nothing when it cannot be found.
std::optional<SystemPath> ExecutablePath();

/// Empty when the variable is not set.
std::optional<std::string> EnvironmentVariable(const char* name);

struct Command {
    /// The program, looked up in PATH, then its arguments. No shell sees them.
    std::vector<std::string> arguments;
    SystemPath workingFolder = {};
    /// Changes to our own environment; an empty optional removes the variable.
    std::map<std::string, std::optional<std::string>> environment = {};
    /// When set, the program and everything it started are killed once it has run that long.
    std::chrono::milliseconds timeLimit = {};
    /// When set, the program is killed once it has made no progress for that long: it wrote nothing to its output or
    /// error, and read or wrote nothing through the system (its own input and output counters, which count sockets and
    /// files; what it started counts only through what it hands on). Without a time limit it stays in our process
    /// group, so that a signal to the group, as when our process is killed with it, ends it as well.
    std::chrono::milliseconds idleLimit = {};
    /// When set, the program's standard input, which then ends; at most 64 KiB. Without it, it reads an empty input.
    /// Unlike an argument or the environment, no other process can read it.
    std::optional<std::string> input = {};
    /// Open descriptors that the program gets under the same numbers, such as a lock file's, so that a lock it shares
    /// lasts for as long as the program runs, also when our process ends first.
    std::vector<int> inheritedDescriptors = {};
    /// When set, the program is killed as soon as its standard output passes that many bytes, which are all that is
    /// kept of it: a program that writes without end costs no more memory than that.
    std::size_t maxOutputBytes = 0;
    /// When set, no more than that many bytes of the standard error are kept; the rest is read and dropped, so that the
    /// program runs on to its end.
    std::size_t maxErrorBytes = 0;
};

struct CommandResult {
    /// 128 plus the signal's number when one ended the program; -1 when its end could not be learnt, or when what it
    /// wrote could not be read to the end.
    int exitCode = 0;
    std::string output;
    std::string errors;
    bool timedOut = false;  ///< Killed at the time limit.
    bool stalled = false;   ///< Killed at the limit without progress.
    bool outputCut = false; ///< Killed for passing maxOutputBytes; `output` holds one byte more than that.
    bool errorsCut = false; ///< The standard error passed maxErrorBytes; `errors` holds its first bytes.
    /// The system's error number when its output or standard error could not be read: what is kept of them is not all
    /// that it wrote, and the program was killed there, which nothing that it wrote afterwards could wait for.
    int readError = 0;
};

/// Runs a program and waits for its end. Empty when it could not be started.
std::optional<CommandResult> RunCommand(const Command& command);

} // namespace platform
