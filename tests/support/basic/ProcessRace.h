#pragma once

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Writers in processes of their own that change one file at once, as two windows of one application, or two users
// of one project, do.
namespace testing_support {

/// How long a race runs when asked for by hand (OVBASE_RACE_SECONDS); nothing in CI, where each writer makes a fixed
/// number of changes.
inline std::optional<std::chrono::seconds> AskedRaceTime() {
    const char* asked = std::getenv("OVBASE_RACE_SECONDS");
    return asked ? std::optional(std::chrono::seconds(std::atoi(asked))) : std::nullopt;
}

/// What a writer counted: its changes that answered ok, those of them that it found undone before it changed the
/// same thing again, and what each of the things it changed holds after its last change that answered ok (-1: none).
struct RaceTally {
    long ok = 0;
    long lost = 0;
    std::vector<long> last;
};

/// Runs `body` in a forked process, which dies with this one; Wait gives what it counted.
class RacingProcess {
public:
    explicit RacingProcess(const std::function<RaceTally()>& body) {
        int answer[2];
        EXPECT_EQ(pipe(answer), 0);
        m_process = fork();
        if (m_process == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(answer[0]);
            const RaceTally tally = body();
            std::ostringstream text;
            text << tally.ok << ' ' << tally.lost << ' ' << tally.last.size();
            for (const long value : tally.last)
                text << ' ' << value;
            const std::string bytes = text.str();
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t written = write(answer[1], bytes.data() + done, bytes.size() - done);
                if (written <= 0)
                    _exit(2);
                done += static_cast<std::size_t>(written);
            }
            _exit(0);
        }
        close(answer[1]);
        m_answer = answer[0];
    }
    RacingProcess(const RacingProcess&) = delete;
    RacingProcess& operator=(const RacingProcess&) = delete;
    ~RacingProcess() {
        if (m_process > 0 && kill(m_process, SIGKILL) == 0)
            waitpid(m_process, nullptr, 0);
        if (m_answer >= 0)
            close(m_answer);
    }

    /// Nothing when the process did not end well.
    std::optional<RaceTally> Wait() {
        std::string bytes;
        char block[4096];
        for (ssize_t got; (got = read(m_answer, block, sizeof block)) > 0;)
            bytes.append(block, static_cast<std::size_t>(got));
        int status = 0;
        const bool ended = waitpid(m_process, &status, 0) == m_process;
        m_process = -1;
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::nullopt;
        RaceTally tally;
        std::istringstream text(bytes);
        std::size_t count = 0;
        text >> tally.ok >> tally.lost >> count;
        tally.last.resize(count);
        for (long& value : tally.last)
            text >> value;
        return text ? std::optional(tally) : std::nullopt;
    }

private:
    pid_t m_process = -1;
    int m_answer = -1;
};

/// Changes each of `things` things in turn to the number of the round, for `rounds` rounds in CI and round after round
/// for the time asked for by hand. Before each change it reads the thing back (-1 for no value), which must be what its
/// last change that answered ok wrote, since nobody else changes it.
inline RaceTally ChangeInRounds(int things, long rounds, const std::function<bool(int thing, long value)>& change,
                                const std::function<long(int thing)>& readBack) {
    RaceTally tally;
    tally.last.assign(static_cast<std::size_t>(things), -1);
    const std::optional<std::chrono::seconds> time = AskedRaceTime();
    const auto end = std::chrono::steady_clock::now() + time.value_or(std::chrono::seconds(0));
    for (long round = 0; time ? round == 0 || std::chrono::steady_clock::now() < end : round < rounds; ++round) {
        for (int thing = 0; thing < things; ++thing) {
            long& last = tally.last[static_cast<std::size_t>(thing)];
            if (last >= 0 && readBack(thing) != last)
                ++tally.lost;
            if (change(thing, round)) {
                ++tally.ok;
                last = round;
            }
        }
    }
    return tally;
}

} // namespace testing_support
