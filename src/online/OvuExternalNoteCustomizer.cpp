/*
 * Gives external notes their blocks and passes the general external-element callbacks on to the
 * note-specific ones. A block owns the notes that Allocate creates, lends its list to
 * OnReceiveExternalNoteList to be filled, and draws the notes through the manager. Clear or the
 * destructor deletes them.
 */
#include "ovbase/online/OvuExternalNoteCustomizer.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmNote.h"

namespace ovbase {
namespace {

/// A note of no project, which lives in a chunk of the grid.
class ExternalNote : public OvmNote {
public:
    ExternalNote() : OvmNote(nullptr) { SetId(-1); }
    ~ExternalNote() override = default;
};

} // namespace

OvuExternalNoteCustomizer::BlockDataForNote::~BlockDataForNote() {
    Clear();
}

bool OvuExternalNoteCustomizer::BlockDataForNote::Allocate(int count) {
    Clear();
    for (int i = 0; i < count; ++i)
        m_notes.push_back(new ExternalNote);
    return true;
}

bool OvuExternalNoteCustomizer::BlockDataForNote::Clear() {
    if (m_notes.empty())
        return false;
    // The cast holds because Allocate creates each note as an ExternalNote; a handler that fills
    // the list must not put another type of note in it.
    for (OvmNote* note : m_notes)
        delete static_cast<ExternalNote*>(note);
    m_notes.clear();
    return true;
}

bool OvuExternalNoteCustomizer::BlockDataForNote::Draw(OvvDrawMethodManager* manager, int view) {
    if (!manager)
        return Fail();
    if (!manager->IsShowExternalNote())
        return true;
    const OvbMatrix4 identity;
    // Drawing stops at the first note that fails, and the notes after it are skipped.
    for (OvmNote* note : m_notes) {
        if (!manager->DrawOneNote(view, identity, note, false))
            return false;
    }
    return true;
}

long OvuExternalNoteCustomizer::OnRequestExternalElementNum(const OvbBox& box, int level) {
    return OnRequestExternalNoteNum(box, level);
}

bool OvuExternalNoteCustomizer::OnReceiveExternalElementList(const OvbBox& box, int level, long start,
                                                             BlockData& block) {
    // Casting the pointer gives null for a block of another kind, so the call returns false
    // without reaching the note handler.
    auto* notes = dynamic_cast<BlockDataForNote*>(&block);
    return notes && OnReceiveExternalNoteList(box, level, start, notes->m_notes);
}

long OvuExternalNoteCustomizer::OnGetBlockExternalElementSize() {
    return OnGetBlockExternalNoteSize();
}

int OvuExternalNoteCustomizer::OnGetMaxDrawExternalElementNum() {
    return OnGetMaxDrawExternalNoteNum();
}

void OvuExternalNoteCustomizer::SetUpBlockDataArray(int count, std::vector<BlockData*>& blocks) {
    blocks.clear();
    for (int i = 0; i < count; ++i)
        blocks.push_back(new BlockDataForNote);
}

} // namespace ovbase
