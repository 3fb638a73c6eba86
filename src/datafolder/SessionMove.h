#pragma once

#include "platform/File.h"

#include <string>
#include <vector>

// How an open of another revision moves the revision's files into the session, so that a failure, a refusal by the
// host or a kill at any point leaves a session that is whole: what the session held is set aside beside it under its
// own path below the project folder, and a journal there notes each file that goes in and comes out again, so that
// the next writer open can finish or undo a move that was cut short.
namespace ovbase::datafolder {

class SessionMove {
public:
    /// `aside` is a folder of the project folder that is not there yet.
    SessionMove(std::wstring projectFolder, std::wstring aside);

    /// Makes the folder and the journal, which names the revision moved in; false, with errno set, when they could
    /// not be made. Nothing moves before.
    bool Begin(int revision);
    /// Moves `file` of the session aside when it is there; false when it could not be looked at or moved.
    bool SetAside(const std::wstring& file);
    /// Puts `staged` at `target` of the session, setting aside what was there.
    bool MoveIn(const std::wstring& staged, const std::wstring& target);
    /// Moves everything back, the last step first, and then removes the folder. False, logged, when a file could not
    /// be put back: what is still aside stays there, with the journal, for the next writer open to put back.
    bool Undo();
    /// Once the host has read what came in: removes what was set aside. False, logged, when not all of it could be;
    /// the next writer open removes the rest.
    bool Finish();

    const std::wstring& Folder() const { return m_aside; }

private:
    struct Step {
        std::wstring from;
        std::wstring to;
        bool in = false;      ///< A file of the revision, noted in the journal as gone in.
        bool renamed = false; ///< The rename took effect, or may have.
    };

    bool Note(const std::string& line);
    /// The rename of a step; false when the disk does not show it made.
    bool Move(const std::wstring& from, const std::wstring& to, bool in);

    std::wstring m_project;
    std::wstring m_aside;
    platform::File m_journal;
    std::string m_noted; ///< What the journal holds.
    std::vector<Step> m_steps;
};

/// Whether an open of another revision that was cut short left a folder of set-aside files in `projectFolder`; also
/// true when it could not be listed whole. The session may then be half moved.
bool HasSetAsideFiles(const std::wstring& projectFolder);
/// Whether one left a folder of staged files, copies of a revision's, in the temporary folder `temporaryFolder`; also
/// true when it could not be listed whole.
bool HasStagedFiles(const std::wstring& temporaryFolder);

/// Finishes or undoes every move into the session of `projectFolder` that an open cut short left, and removes what it
/// left there and in `temporaryFolder`: a move whose revision the XML project file `xmlFile` names is finished, any
/// other is undone. Only while this process has the project to itself. False, logged, when the session may not be
/// whole: something could not be looked at, read or put back, and stays.
bool RecoverInterruptedOpens(const std::wstring& projectFolder, const std::wstring& temporaryFolder,
                             const std::wstring& xmlFile);

/// Removes a folder that an open staged or set aside files in; false, logged, when it is still there.
bool RemoveMoveFolder(const std::wstring& folder);

/// Where an open stages the revision's files, below the session's temporary folder.
std::wstring NewStagingFolder(const std::wstring& temporaryFolder);
/// Where an open sets the session's files aside, beside them.
std::wstring NewAsideFolder(const std::wstring& projectFolder);

} // namespace ovbase::datafolder
