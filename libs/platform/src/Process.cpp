#include "platform/Process.h"

#include "FileHooks.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace platform {
namespace {

class Pipe {
public:
    Pipe() {
        if (pipe2(m_ends.data(), O_CLOEXEC) != 0)
            m_ends = {-1, -1};
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        CloseWriteEnd();
        if (ReadEnd() >= 0)
            close(ReadEnd());
    }

    int ReadEnd() const { return m_ends[0]; }
    int WriteEnd() const { return m_ends[1]; }

    void CloseWriteEnd() {
        if (WriteEnd() >= 0)
            close(std::exchange(m_ends[1], -1));
    }

private:
    std::array<int, 2> m_ends{};
};

std::vector<std::string> EnvironmentOf(const Command& command) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!command.environment.contains(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto& [name, value] : command.environment) {
        if (value)
            entries.push_back(name + '=' + *value);
    }
    return entries;
}

std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

/// Largest input a program is given: what a pipe holds, so that it is written whole before the program starts and no
/// write waits on it or meets a reader that has gone.
constexpr std::size_t kMaxInputBytes = std::size_t{64} << 10;

/// A pipe that holds the whole input, its write end closed; false when the input does not fit.
bool FillInput(Pipe& input, const std::string& text) {
    if (input.ReadEnd() < 0 || text.size() > kMaxInputBytes)
        return false;
    if (fcntl(input.WriteEnd(), F_SETFL, O_NONBLOCK) != 0)
        return false;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t length = write(input.WriteEnd(), text.data() + written, text.size() - written);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return false;
        written += static_cast<std::size_t>(length);
    }
    input.CloseWriteEnd();
    return true;
}

/// A program under a time limit leads a process group of its own, so that what it starts dies with it.
bool LeadsGroup(const Command& command) {
    return command.timeLimit.count() > 0;
}

std::optional<pid_t> Spawn(const Command& command, const Pipe* input, const Pipe& output, const Pipe& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, input->ReadEnd(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.WriteEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.WriteEnd(), STDERR_FILENO);
    // Duplicated onto itself, a descriptor loses its close-on-exec flag in the child alone.
    for (const int descriptor : command.inheritedDescriptors)
        posix_spawn_file_actions_adddup2(&actions, descriptor, descriptor);
    if (!command.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, command.workingFolder.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (LeadsGroup(command)) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }

    const std::vector<std::string> environment = EnvironmentOf(command);
    pid_t child = 0;
    const int error = posix_spawnp(&child, command.arguments.front().c_str(), &actions, &attributes,
                                   NullTerminated(command.arguments).data(), NullTerminated(environment).data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? std::optional(child) : std::nullopt;
}

using Clock = std::chrono::steady_clock;

/// A program's input and output counters, bytes read and written through the system; empty when they cannot be read.
std::optional<std::uint64_t> TransferredBytes(pid_t child) {
    const int file = open(("/proc/" + std::to_string(child) + "/io").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::array<char, 512> text{};
    const ssize_t length = read(file, text.data(), text.size() - 1);
    close(file);
    if (length <= 0)
        return std::nullopt;
    std::uint64_t sum = 0;
    bool found = false;
    for (const std::string_view name : {"rchar: ", "wchar: "}) {
        const std::string_view all(text.data(), static_cast<std::size_t>(length));
        const std::size_t at = all.find(name);
        if (at == std::string_view::npos)
            continue;
        found = true;
        sum += std::strtoull(text.data() + at + name.size(), nullptr, 10);
    }
    return found ? std::optional(sum) : std::nullopt;
}

/// When a program under a limit is killed: with what it started at its time limit, alone once it has made no
/// progress for its limit without progress.
class Deadline {
public:
    Deadline(pid_t child, const Command& command)
        : m_child(child),
          m_group(LeadsGroup(command)),
          m_limit(command.timeLimit),
          m_idleLimit(command.idleLimit),
          m_at(Clock::now() + command.timeLimit),
          m_progressAt(Clock::now()),
          m_transferred(TransferredBytes(child)) {}

    /// Milliseconds to wait, for poll: -1 for as long as it takes. Kills the program once a limit is reached; after
    /// that, a pause of kGrace means that nothing more will come.
    int Wait(CommandResult& result) {
        if (m_limit.count() <= 0 && m_idleLimit.count() <= 0)
            return -1;
        if (result.timedOut || result.stalled)
            return kGrace;
        const Clock::time_point now = Clock::now();
        std::chrono::milliseconds wait = std::chrono::milliseconds(60'000);
        if (m_limit.count() > 0) {
            if (now >= m_at)
                return Kill(result.timedOut);
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(m_at - now) +
                                      std::chrono::milliseconds(1));
        }
        if (m_idleLimit.count() > 0) {
            if (const std::optional<std::uint64_t> transferred = TransferredBytes(m_child);
                transferred && transferred != m_transferred) {
                m_transferred = transferred;
                m_progressAt = now;
            }
            if (now - m_progressAt >= m_idleLimit)
                return Kill(result.stalled);
            // The counters are looked at a few times within the limit, and at least once a second.
            const auto look =
                std::clamp(m_idleLimit / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
            wait = std::min(wait, look);
        }
        return static_cast<int>(wait.count());
    }

    /// The program wrote something.
    void Progressed() { m_progressAt = Clock::now(); }

    /// What the killed group wrote is still read, while it keeps coming: a process that left the group may hold the
    /// pipes open for ever.
    static constexpr int kGrace = 1000;

private:
    int Kill(bool& flag) const {
        kill(m_group ? -m_child : m_child, SIGKILL);
        flag = true;
        return kGrace;
    }

    pid_t m_child;
    bool m_group;
    std::chrono::milliseconds m_limit;
    std::chrono::milliseconds m_idleLimit;
    Clock::time_point m_at;
    Clock::time_point m_progressAt;
    std::optional<std::uint64_t> m_transferred;
};

/// read, which a test may fail.
ssize_t ReadPipe(int descriptor, char* data, std::size_t size) {
    if (const int fault = internal::OpenFileFault(OpenFileCall::PipeRead); fault > 0) {
        errno = fault;
        return -1;
    }
    return read(descriptor, data, size);
}

/// Appends what was read, up to `limit` bytes in all when that is set; `cut` tells that some was dropped.
void Keep(std::string& text, std::string_view read, std::size_t limit, bool& cut) {
    if (limit > 0 && text.size() + read.size() > limit) {
        cut = true;
        read = read.substr(0, limit - std::min(limit, text.size()));
    }
    text.append(read);
}

/// Reads both pipes at once: a program blocks when the one that is not being read fills up. At the time limit the
/// program's group is killed, and what it wrote until then is still read. A program whose output passes its limit is
/// killed at once, and nothing more is read: what it started gets a broken pipe once the pipes are closed. The error
/// text past its limit is read all the same, and dropped.
void ReadToEnd(const Command& command, pid_t child, const Pipe& output, const Pipe& errors, Deadline& deadline,
               CommandResult& result) {
    std::array<pollfd, 2> pipes = {{{output.ReadEnd(), POLLIN, 0}, {errors.ReadEnd(), POLLIN, 0}}};
    const std::array<std::string*, 2> texts = {&result.output, &result.errors};
    const std::size_t limit = command.maxOutputBytes;
    std::array<char, 16384> block{};
    const auto stop = [&] { kill(LeadsGroup(command) ? -child : child, SIGKILL); };
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        const int ready = poll(pipes.data(), pipes.size(), deadline.Wait(result));
        if (ready == 0 && (result.timedOut || result.stalled))
            break;
        if (ready < 0 && errno != EINTR) {
            result.readError = errno;
            stop();
            return;
        }
        if (ready <= 0)
            continue;
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            if (pipes[i].revents == 0)
                continue;
            // The output is read no further than one byte past its limit, which tells that the limit was passed.
            const std::size_t wanted =
                i == 0 && limit > 0 ? std::min(block.size(), limit + 1 - result.output.size()) : block.size();
            const ssize_t length = ReadPipe(pipes[i].fd, block.data(), wanted);
            if (length > 0) {
                deadline.Progressed();
                Keep(*texts[i], std::string_view(block.data(), static_cast<std::size_t>(length)),
                     i == 1 ? command.maxErrorBytes : 0, result.errorsCut);
            } else if (length == 0) {
                pipes[i].fd = -1;
            } else if (errno != EINTR) {
                // A pipe left unread would fill up, and the program would wait on it for ever.
                result.readError = errno;
                stop();
                return;
            }
        }
        if (limit > 0 && result.output.size() > limit) {
            stop();
            result.outputCut = true;
            return;
        }
    }
}

/// A program may close its output and go on running, so the limits hold here too. The exit code is -1 when
/// the end cannot be learnt (another part of the process reaped the program), which never passes for success.
int WaitForExit(pid_t child, Deadline& deadline, CommandResult& result) {
    // Readable once the program has ended; without it the wait falls back to short naps.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    constexpr int kNapMilliseconds = 1;
    int status = 0;
    int code = -1;
    for (;;) {
        const int wait = deadline.Wait(result);
        const pid_t found = waitpid(child, &status, wait < 0 ? 0 : WNOHANG);
        if (found == child) {
            code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            break;
        }
        if (found < 0 && errno != EINTR)
            break;
        if (found == 0) {
            pollfd process{ended, POLLIN, 0};
            poll(&process, ended >= 0 ? 1 : 0, ended >= 0 ? wait : std::min(wait, kNapMilliseconds));
        }
    }
    if (ended >= 0)
        close(ended);
    return code;
}

} // namespace

std::int32_t CurrentProcessId() {
    return getpid();
}

bool IsProcessRunning(std::int32_t processId) {
    return processId > 0 && (kill(processId, 0) == 0 || errno == EPERM);
}

std::optional<SystemPath> ExecutablePath() {
    std::error_code error;
    SystemPath path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<CommandResult> RunCommand(const Command& command) {
    Pipe output;
    Pipe errors;
    if (command.arguments.empty() || output.ReadEnd() < 0 || errors.ReadEnd() < 0)
        return std::nullopt;
    std::optional<Pipe> input;
    if (command.input && !FillInput(input.emplace(), *command.input))
        return std::nullopt;
    const std::optional<pid_t> child = Spawn(command, input ? &*input : nullptr, output, errors);
    if (!child)
        return std::nullopt;

    input.reset();
    output.CloseWriteEnd();
    errors.CloseWriteEnd();
    CommandResult result;
    Deadline deadline(*child, command);
    ReadToEnd(command, *child, output, errors, deadline, result);
    result.exitCode = WaitForExit(*child, deadline, result);
    if (result.readError != 0)
        result.exitCode = -1;
    return result;
}

} // namespace platform
