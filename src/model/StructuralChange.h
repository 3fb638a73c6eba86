#pragma once

#include "model/ContentChanges.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/model/OvmFiles.h"

namespace ovbase {

/// Guards a change to the loaded data, in the one order that cannot deadlock: background drawing stops, then the
/// project-data lock is taken. A draw worker, which names its view, stops only the others and goes without the lock.
/// When the change is done, still under both, it is counted as a change of what the project, or the registry's list of
/// projects, holds to draw, so that the saved pictures of what was there before are no longer shown.
class StructuralChange {
public:
    enum class Contents {
        kChanged,
        /// Which of the projects are drawn, which each view tells from its own last frame; or a cloud that the project
        /// does not list, which is drawn only as a grid tile.
        kKept,
    };

    /// A change of the registry's own list of projects.
    struct OfRegistry {};

    explicit StructuralChange(const OvmFiles& project, int viewId = OvmFiles::kNoView,
                              Contents contents = Contents::kChanged)
        : m_stop(viewId), m_worker(viewId >= 0), m_project(&project), m_contents(contents) {}
    explicit StructuralChange(OfRegistry, Contents contents = Contents::kChanged)
        : m_stop(OvmFiles::kNoView), m_worker(false), m_contents(contents) {}
    StructuralChange(const StructuralChange&) = delete;
    StructuralChange& operator=(const StructuralChange&) = delete;
    ~StructuralChange() {
        if (m_contents == Contents::kKept)
            return;
        if (m_project)
            NoteContentChange(*m_project);
        else
            NoteRegistryChange();
    }

private:
    OvvAsyncDrawPointCloud::StopDrawing m_stop;
    OvmFiles::DrawWorkerScope m_worker;
    OvmFiles::CriticalSectionForFiles m_lock;
    const OvmFiles* m_project = nullptr;
    Contents m_contents;
};

} // namespace ovbase
