/*
 * Works out which revisions a project revision list shows and which message follows a failed
 * deletion. Filtering first turns the flat list into a map of parents and children, then picks
 * either the revisions without successors or the relatives of one revision. The results are
 * positions in the caller's vector, not revision numbers. The message part groups the failed
 * revisions by reason and fills their numbers into texts from the string pool.
 */
#include "ovbase/datafolder/OvuProjectRevision.h"
#include "ovbase/dialogs/OvuProjectRevisionDialogUtil.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <algorithm>
#include <deque>

namespace ovbase {
namespace {

constexpr long NO_POSITION = -1;

// One revision number of the history; a number named only as a parent has no position.
struct HistoryEntry {
    long position = NO_POSITION;
    int parent = -1;
    std::set<int> children;
};

// Naming a parent creates its entry even if that revision is not in the list, or if the number is
// -1. For a number that occurs twice, the later position and parent replace the earlier ones.
std::map<int, HistoryEntry> MapHistory(const std::vector<OvuProjectRevision>& revisions) {
    std::map<int, HistoryEntry> history;
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        const int number = revisions[i].GetRevisionNumber();
        const int parent = revisions[i].GetParentRevisionNumber();
        // The reference survives the insertion of the parent below, because a std::map does not
        // move its elements.
        HistoryEntry& entry = history[number];
        entry.position = static_cast<long>(i);
        entry.parent = parent;
        history[parent].children.insert(number);
    }
    return history;
}

// With 2 and 3 both children of 1, the result holds the positions of 2 and 3. They come in
// ascending order of revision number, whatever the order of the list.
std::vector<std::size_t> Latest(const std::map<int, HistoryEntry>& history) {
    std::vector<std::size_t> positions;
    for (const auto& [number, entry] : history)
        if (entry.children.empty() && entry.position != NO_POSITION)
            positions.push_back(static_cast<std::size_t>(entry.position));
    return positions;
}

// Lists the current revision, then its ancestors from the nearest up, then its descendants level
// by level; siblings are left out. For the list 4, 3, 2, 1, where 4 comes from 2 and both 2 and 3
// come from 1, current 2 gives the positions 2, 3, 0. An unknown current revision gives an empty
// result.
std::vector<std::size_t> Related(const std::map<int, HistoryEntry>& history, int current) {
    std::vector<std::size_t> positions;
    if (!history.contains(current))
        return positions;
    // Each walk ends where it meets a revision it has seen; a revision is listed once even when both walks meet it.
    std::set<int> listed;
    const auto list = [&](int number) {
        const auto entry = history.find(number);
        if (entry != history.end() && entry->second.position != NO_POSITION && listed.insert(number).second)
            positions.push_back(static_cast<std::size_t>(entry->second.position));
    };
    list(current);
    std::set<int> ancestors{current};
    // A negative parent ends the walk. The failed insert ends it too, so a history whose parents
    // form a loop cannot run forever.
    for (int parent = history.at(current).parent; parent >= 0 && ancestors.insert(parent).second;) {
        list(parent);
        const auto entry = history.find(parent);
        if (entry == history.end())
            break;
        parent = entry->second.parent;
    }
    std::set<int> descendants{current};
    std::deque<int> queue(1, current);
    while (!queue.empty()) {
        const auto entry = history.find(queue.front());
        queue.pop_front();
        if (entry == history.end())
            continue;
        for (const int child : entry->second.children)
            if (descendants.insert(child).second) {
                list(child);
                queue.push_back(child);
            }
    }
    return positions;
}

} // namespace

std::vector<std::size_t> OvuProjectRevisionDialogUtil::FilterRevisions(const std::vector<OvuProjectRevision>& revisions,
                                                                       bool latest, bool relation, int current) {
    // Both filters together count as no filter, just like neither, and every position is returned.
    if (latest == relation) {
        std::vector<std::size_t> all(revisions.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        return all;
    }
    const std::map<int, HistoryEntry> history = MapHistory(revisions);
    return latest ? Latest(history) : Related(history, current);
}

// Takes a copy, as it sorts: 7, 3, 5 becomes "3, 5, 7". An empty vector gives an empty string.
std::wstring OvuProjectRevisionDialogUtil::JoinRevisionNumbers(std::vector<int> revisions) {
    std::sort(revisions.begin(), revisions.end());
    std::wstring joined;
    for (const int revision : revisions)
        joined += (joined.empty() ? L"" : L", ") + std::to_wstring(revision);
    return joined;
}

// Replaces the first %s only; a text without one comes back unchanged.
std::wstring OvuProjectRevisionDialogUtil::Substitute(std::wstring text, const std::wstring& argument) {
    const std::size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, argument);
    return text;
}

OvuProjectRevisionDialogUtil::DeleteOutcome
OvuProjectRevisionDialogUtil::GetDeleteFailureOutcome(const OvuProjectRevisionManagerBase::DeleteResults& results) {
    using Base = OvuProjectRevisionManagerBase;
    const auto text = [](const wchar_t* section, const wchar_t* key) {
        return std::wstring(OrvaneBaseEnv::LoadStringFromOVBasePool(section, key));
    };
    const auto dialogText = [&](const wchar_t* key) { return text(L"OpenProjectRevisionDialog", key); };
    if (results.empty())
        return {dialogText(L"DeleteRevisionError_Failed"), true};
    // The codes that concern the whole deletion are looked for in the first entry alone. A project
    // that could not be locked yields an empty outcome.
    switch (results.front().second) {
    case Base::DeleteResult_CannotLockProject: return {};
    case Base::DeleteResult_CannotLockExclusively: return {dialogText(L"DeleteRevisionError_Failed"), false};
    case Base::DeleteResult_AllRevisions: return {dialogText(L"DeleteRevisionError_AllRevision"), false};
    default: break;
    }
    // The remaining codes apply per revision. If 3 is the current revision and 5 and 4 failed, the
    // first line names 3 and the second names "4, 5". Entries with other codes are left out of the
    // message.
    std::vector<int> current, failed;
    for (const auto& [revision, result] : results) {
        if (result == Base::DeleteResult_CurrentRevision)
            current.push_back(revision);
        else if (result == Base::DeleteResult_Failed)
            failed.push_back(revision);
    }
    std::wstring message;
    if (!current.empty())
        message = Substitute(dialogText(L"DeleteRevisionError_CurrentRevision"), JoinRevisionNumbers(current)) + L"\n";
    if (!failed.empty())
        message += dialogText(L"DeleteRevisionError_Failed") + L" " +
                   Substitute(text(L"Revision", L"RevisionNum"), JoinRevisionNumbers(failed));
    return {message, true};
}

} // namespace ovbase
