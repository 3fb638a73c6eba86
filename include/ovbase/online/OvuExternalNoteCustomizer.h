#pragma once

#include "ovbase/online/OvuExternalElementCustomizer.h"

#include <vector>

namespace ovbase {

class OvmNote;

/// A customizer of external notes (structure 0): the host supplies counts, height ranges and note contents.
class OVBASE_API OvuExternalNoteCustomizer : public OvuExternalElementCustomizer {
public:
    /// Notes that belong to no project, with id -1.
    class OVBASE_API BlockDataForNote : public BlockData {
    public:
        ~BlockDataForNote() override;
        bool Allocate(int count) override;
        bool Clear() override;
        /// Each note with the identity matrix, while the manager shows external notes.
        bool Draw(OvvDrawMethodManager* manager, int view) override;

        std::vector<OvmNote*> m_notes;
    };

    long OnRequestExternalElementNum(const OvbBox& box, int level) override;
    bool OnReceiveExternalElementList(const OvbBox& box, int level, long start, BlockData& block) override;
    long OnGetBlockExternalElementSize() override;
    int OnGetMaxDrawExternalElementNum() override;
    void SetUpBlockDataArray(int count, std::vector<BlockData*>& blocks) override;
    int OnGetGridStructureIndex() override { return 0; }

    virtual long OnRequestExternalNoteNum(const OvbBox& box, int level) = 0;
    /// Sets up the chunk's notes, already made, from position `start` on.
    virtual bool OnReceiveExternalNoteList(const OvbBox& box, int level, long start, std::vector<OvmNote*>& notes) = 0;
    virtual long OnGetBlockExternalNoteSize() = 0;

private:
    virtual int OnGetMaxDrawExternalNoteNum() { return 10000; }
};

} // namespace ovbase
