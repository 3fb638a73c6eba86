#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/model/OvmFilesManagerEventListener.h"

#include <memory>
#include <vector>

namespace wql {
class WqmPointCloud;
}

namespace ovbase {

class OvbMatrix4;
class OvuVisitPoints;

/// Lets a host have the registry make projects of its own class.
class OVBASE_API OvmFilesCreater {
public:
    virtual ~OvmFilesCreater();

private:
    friend class OvmFilesManager;

    /// The registry owns the result.
    virtual OvmFiles* Create();
};

/// The process-wide registry of loaded projects: their ids, their order of priority and which of them are drawn.
///
/// Changes stop background drawing and take the project-data lock; the queries over all projects take the lock. For
/// GetFiles and the arrays, a caller that is not the host's main thread holds the lock itself.
class OVBASE_API OvmFilesManager {
public:
    /// Defined in FilesManagerPrimitiveModelEnumerator.h.
    class FilesManagerPrimitiveModelEnumerator;

    static OvmFilesManager& GetInstance();
    OvmFilesManager(const OvmFilesManager&) = delete;
    OvmFilesManager& operator=(const OvmFilesManager&) = delete;

    /// Not owned; null returns to plain projects.
    void SetFilesCreater(OvmFilesCreater* creater);
    /// Makes a project that the registry owns. Returns its id, the lowest free one, or -1.
    int CreateFiles();
    /// Deletes a project that came from CreateFiles, and only forgets one that the host made.
    void RemoveFiles(int id);
    void RemoveAllFiles();

    /// Null, with an error entry, when no project has this id.
    OvmFiles* GetFiles(int id) const;
    unsigned long long GetAllFilesNum() const;
    void GatherAllFilesID(std::vector<int>& ids) const;
    void GatherDrawFilesID(std::vector<int>& ids) const;
    const std::vector<OvmFiles*>& GetFilesArray() const;
    const std::vector<OvmFiles*>& GetFilesArrayForDraw() const;
    /// Puts these projects first; the others follow by ascending id.
    void ChangePriorityOrder(const std::vector<int>& ids);
    /// Rises, and wraps, with every OnChangedFilesStructure.
    unsigned int GetFilesStructureChangeCount() const;

    /// For the draw-method manager: draw this project alone, or all again. Each frame chooses anew for its view, so
    /// these stop no drawing and tell no listener: what the projects hold stays as it was.
    void SetFilesForDraw(OvmFiles* files);
    void ClearFilesForDraw();

    /// Minimum and maximum corner (mm) of what all projects show, as OvmFiles::CalcVisibleMMBox gives it: `trimmed`
    /// widens each cloud's box by a tenth on every side. With nothing shown: false, `box` untouched.
    bool CalcVisibleMMBox(double box[2][3], bool trimmed) const;
    bool Accept(OvuVisitPoints* visitor) const;
    bool AcceptWithDynamicLoadGridPointCloud(OvuVisitPoints* visitor);
    unsigned long long GetDynamicSensorMaxRecordTimeLength(bool visibleOnly) const;
    bool ExistsCurrentOnlineReceiveSensor(bool visibleOnly) const;
    bool IsExistFilesWithGridPointCloudInfo() const;
    FilesManagerPrimitiveModelEnumerator& GetPrimitiveModelEnumerator();
    /// The first shown cloud of the drawn projects, with its own matrix. False when that one is not open.
    bool GetFirstDrawnKernelPointCloud(wql::WqmPointCloud*& kernelCloud, OvbMatrix4& matrix) const;
    /// The identity when no project is drawn.
    OvbMatrix4 GetFirstDrawnFilesMatrix() const;

    /// Listeners are not owned, and are called in the order of their addresses.
    void AddListener(OvmFilesManagerEventListener* listener);
    bool RemoveListener(OvmFilesManagerEventListener* listener);

    /// For the grid-tile code.
    void NotifyChangedGridPocInfoManager();
    void NotifyRemovedGridPointCloud(OvuGridPointCloudInfoManager* grid);

private:
    friend class OvmFiles;

    struct State;

    OvmFilesManager();
    virtual ~OvmFilesManager();

    virtual OvmFiles* OnCreateFiles();

    /// The project has its id by the time the listeners hear of it.
    void AddFiles(OvmFiles& files);
    /// For a project that is already being deleted, whoever owned it.
    void ForgetFiles(int id);
    void Release(int id);
    void Shutdown();
    void NotifyChangedFilesStructure();
    void NotifyPreClearAll(OvmFiles* files);
    void NotifyRemovedPointCloud(OvmFiles* files);

    const std::unique_ptr<State> m_state;
};

} // namespace ovbase
