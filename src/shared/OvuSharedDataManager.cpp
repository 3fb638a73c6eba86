/*
 * Commits changed boxes and notes through the connector and opens the commit-log viewer. The
 * CommitBox, CommitNote and CommitDeleteElement methods gather their input and end in Commit,
 * which checks it, sends it, and on success commits the reference files and gives the elements
 * their new revision. Around the sending it looks up and keeps proof that the project has been
 * stored before. A refusal comes back as a CommitResult with its cause and, where one element is
 * to blame, that element.
 */
#include "ovbase/shared/OvuSharedDataManager.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuUserInterface.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/shared/OvuCommitLogViewerRequest.h"
#include "ovbase/shared/OvuDatasourceConnector.h"
#include "shared/StoreProof.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ovbase {
namespace {

using Result = OvuSharedDataManager::CommitResult::Result;

// Indexed by the result code, so the order must match the codes, and a name added at the end also
// needs the limit of 7 in GetErrorMessage raised.
constexpr std::array kResultNames = {
    L"Unknown",
    L"NotSetupConnector",
    L"NotSetCommitData",
    L"NotSetProjectID",
    L"ContainNonCommittableElement",
    L"FailedToConvertRecord",
    L"TimeoutLockDatasource",
    L"Conflicted! (Please update)",
};

int StateOf(const OvmSharedElement& element) {
    return element.GetSelfShareStatus();
}

/// The elements of an array that a commit without a list takes: those with a change to send.
template <class Element>
std::vector<OvmSharedElement*> PendingElements(const std::vector<Element*>& array) {
    std::vector<OvmSharedElement*> elements;
    for (Element* element : array) {
        // Relies on the states that are sent not being ordered below Modified. An element in this
        // range with an error status is taken too, so that Commit refuses it by name instead of
        // passing over it in silence.
        if (element && StateOf(*element) >= OvmSharedElement::Modified)
            elements.push_back(element);
    }
    return elements;
}

// Commit refuses the whole batch if one element fails this. An error status overrules the state,
// so a Modified element with an error is not sent.
bool IsSent(const OvmSharedElement& element) {
    const int state = StateOf(element);
    return !element.IsErrorShareStatus() && (state == OvmSharedElement::Modified || state == OvmSharedElement::Added ||
                                             state == OvmSharedElement::Deleted);
}

} // namespace

std::wstring OvuSharedDataManager::CommitResult::GetErrorMessage() const {
    const int code = m_result;
    // A code outside 1 to 7 is named Unknown but keeps its number in the text: 42 gives "ErrorCode
    // 42 (Unknown)".
    const wchar_t* name = code >= 1 && code <= 7 ? kResultNames[static_cast<std::size_t>(code)] : kResultNames[0];
    std::wstring text = L"Failed to commit: ErrorCode " + std::to_wstring(code) + L" (" + name + L")\n";
    // Reads the element itself, so the message has to be built while the element still exists.
    if (m_element) {
        text += L"  ErrorElementInfo: (uuid: " + m_element->GetUUID() + L", type: " + m_element->GetElementTypeName() +
                L")";
    }
    return text;
}

void OvuSharedDataManager::TellWhetherStoredBefore(const OvuDataFolder* folder, const std::wstring& project) {
    if (!m_connector || !folder || project.empty())
        return;
    const std::wstring store = m_connector->GetStoreNameForProof();
    // What cannot be looked at may be the proof: the project's folder missing from the store then fails the work
    // rather than being made afresh where the store may not be. It is no proof either, so none is kept for it.
    if (!store.empty())
        m_connector->OnProjectStoredBefore(project, store::LookForProof(*folder, project, store) != store::Proof::None);
}

void OvuSharedDataManager::KeepProofOfStore(const OvuDataFolder* folder, const std::wstring& project) {
    // What counts is that the connector has seen the project, not that a commit succeeded: Commit
    // calls this after a failure as well.
    if (!m_connector || !folder || project.empty() || !m_connector->HasSeenProject(project))
        return;
    if (const std::wstring store = m_connector->GetStoreNameForProof(); !store.empty())
        store::KeepProof(*folder, project, store);
}

OvuSharedDataManager& OvuSharedDataManager::GetInstance() {
    static OvuSharedDataManager instance;
    return instance;
}

void OvuSharedDataManager::AddListener(OvuSharedDataEventListener* listener) {
    m_listeners.Add(listener);
}

bool OvuSharedDataManager::RemoveListener(OvuSharedDataEventListener* listener) {
    return m_listeners.Remove(listener);
}

void OvuSharedDataManager::NotifyChangedShareStatus(OvmSharedElement* element) {
    m_listeners.ForEach([element](OvuSharedDataEventListener& listener) { listener.OnChangedShareStatus(element); });
}

const wchar_t* OvuSharedDataManager::ConvertShareDataTypeToStr(ShareDataType type) {
    switch (type) {
    case Box: return L"box";
    case Note: return L"note";
    case Reference: return L"reference";
    }
    // Reached only by a value outside the three cases. The caller then gets an empty string, never
    // null.
    LogError("unknown share data type " + std::to_string(static_cast<int>(type)));
    return L"";
}

OvuSharedDataManager::CommitResult OvuSharedDataManager::CommitBox(const OvmFiles* files, const Deletions& deletions) {
    if (!files)
        return {CommitResult::NotSetCommitData, nullptr};
    return Commit(files->GetDataFolder(), Box, PendingElements(files->GetBoxShapeArray()), deletions);
}

OvuSharedDataManager::CommitResult OvuSharedDataManager::CommitNote(const OvmFiles* files, const Deletions& deletions) {
    if (!files)
        return {CommitResult::NotSetCommitData, nullptr};
    return Commit(files->GetDataFolder(), Note, PendingElements(files->GetNoteArray()), deletions);
}

OvuSharedDataManager::CommitResult OvuSharedDataManager::CommitBox(const OvmFiles* files,
                                                                   const std::set<std::wstring>& uuids,
                                                                   const Deletions& deletions) {
    if (!files)
        return {CommitResult::NotSetCommitData, nullptr};
    std::vector<OvmSharedElement*> elements;
    for (OvmBoxShape* shape : files->GetBoxShapeArray()) {
        // A listed box in any state but Synchronized goes on to Commit, which refuses the batch if
        // that state cannot be sent. A UUID that matches no box is passed over.
        if (shape && uuids.contains(shape->GetUUID()) && StateOf(*shape) != OvmSharedElement::Synchronized)
            elements.push_back(shape);
    }
    return Commit(files->GetDataFolder(), Box, elements, deletions);
}

OvuSharedDataManager::CommitResult OvuSharedDataManager::CommitNote(const OvmFiles* files,
                                                                    const std::set<OvmSharedElement*>& notes,
                                                                    const Deletions& deletions) {
    if (!files)
        return {CommitResult::NotSetCommitData, nullptr};
    std::vector<OvmSharedElement*> elements;
    for (OvmSharedElement* note : notes) {
        // These notes come straight from the caller's set; files supplies only the data folder.
        if (note && StateOf(*note) != OvmSharedElement::Synchronized)
            elements.push_back(note);
    }
    return Commit(files->GetDataFolder(), Note, elements, deletions);
}

OvuSharedDataManager::CommitResult OvuSharedDataManager::CommitDeleteElement(const OvmFiles* files, ShareDataType type,
                                                                             const Deletions& deletions) {
    if (!files)
        return {CommitResult::NotSetCommitData, nullptr};
    return Commit(files->GetDataFolder(), type, {}, deletions);
}

OvuSharedDataManager::CommitResult OvuSharedDataManager::Commit(const OvuDataFolder& folder, ShareDataType type,
                                                                const std::vector<OvmSharedElement*>& elements,
                                                                const Deletions& deletions) {
    // Comes before the connector test, so an empty commit reports NotSetCommitData even with no
    // connector.
    if (elements.empty() && deletions.empty())
        return {CommitResult::NotSetCommitData, nullptr};
    if (!m_connector)
        return {CommitResult::NotSetupConnector, nullptr};
    const std::wstring project = folder.GetProjectUUIDW();
    if (project.empty())
        return {CommitResult::NotSetProjectID, nullptr};
    for (OvmSharedElement* element : elements) {
        // One element that cannot be sent stops the commit before anything goes out, and the
        // result points to it. Null entries are skipped.
        if (element && !IsSent(*element))
            return {CommitResult::ContainNonCommittableElement, element};
    }

    // Has to come before the sending, since the connector's handling of a missing project folder
    // depends on the answer.
    TellWhetherStoredBefore(&folder, project);

    CommitResult result(CommitResult::Unknown, nullptr);
    {
        // Numbers turned into text while sending need a period, 1.5 rather than 1,5. The block
        // ends right after the call so that the former setting returns at once.
        const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore periods;
        result = m_connector->Commit(project, type, elements, deletions);
    }
    KeepProofOfStore(&folder, project);
    // After a failure no reference file is committed and OnFinishCommit is not called. On success
    // the files go first, before the elements receive their new revision number.
    if (result.IsSuccess()) {
        CommitReferenceFile(folder, elements);
        for (OvmSharedElement* element : elements) {
            if (element)
                element->OnFinishCommit(result.GetRevisionNumberAfterCommit());
        }
    }
    return result;
}

namespace {

void ShowCommitLogViewer(OvuCommitLogViewerRequest& request) {
    OvuUserInterface* userInterface = OvuUserInterface::GetInstalled();
    // Without a user interface the request is dropped with a log entry, and the dialog methods
    // return normally.
    if (!userInterface) {
        LogError("no user interface is installed, so the commit-log viewer is not shown");
        return;
    }
    userInterface->ShowCommitLogViewer(request);
}

} // namespace

void OvuSharedDataManager::DoModalProjectDataTypeCommitLogDialog(
    const OvmFiles* files, ShareDataType type, std::unique_ptr<CommitLogViewerOptionalFuncsBase>&& funcs) {
    // The request is local and passed on by reference, so it ends with this call and the viewer
    // must not hold on to it.
    OvuCommitLogViewerRequest request{files, type, {}, false, std::move(funcs)};
    ShowCommitLogViewer(request);
}

void OvuSharedDataManager::DoModalElementCommitLogDialog(const OvmFiles* files, ShareDataType type,
                                                         const std::wstring& uuid,
                                                         std::unique_ptr<CommitLogViewerOptionalFuncsBase>&& funcs) {
    // The flag stays true even for an empty uuid, which keeps this request distinct from the one
    // for a whole data type.
    OvuCommitLogViewerRequest request{files, type, uuid, true, std::move(funcs)};
    ShowCommitLogViewer(request);
}

} // namespace ovbase
