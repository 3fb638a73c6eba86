/*
 * Forks a child that takes the lock, reports with one byte through a pipe and sleeps, so that the
 * constructor returns once the lock is held or the child has given up; the destructor kills and
 * reaps it.
 */
#pragma once

#include "DataFolderFixture.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovbase {

/// Another process that has the project open until it is killed.
class Holder {
public:
    Holder(const std::wstring& project, OvuDataFolder::LockMode mode, bool exclusive = false) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        m_process = fork();
        if (m_process == 0) {
            // The child dies with its parent, so a crashed test leaves no lock behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            QuietDataFolder owner;
            OvuDataFolder::ProjectLocker locker(&owner);
            OvuDataFolder::ProjectLocker::ExclusiveLockProject guard;
            guard.SetProjectLocker(&locker);
            if (locker.LockProject(project, mode) && (!exclusive || guard.LockProject()) &&
                write(ready[1], "!", 1) == 1)
                pause();
            _exit(1);
        }
        // With its own write end open, the parent would wait for ever in read() if the child
        // exited without its byte.
        close(ready[1]);
        char answer = 0;
        EXPECT_EQ(read(ready[0], &answer, 1), 1) << "the other process did not get its lock";
        close(ready[0]);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        if (m_process > 0 && kill(m_process, SIGKILL) == 0)
            waitpid(m_process, nullptr, 0);
    }

    pid_t Id() const { return m_process; }

private:
    pid_t m_process;
};

} // namespace ovbase
