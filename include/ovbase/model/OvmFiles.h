#pragma once

#include "ovbase/foundation/Export.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ovbase {

class OvbBox;
class OvbCoord3;
class OvbMatrix4;
class OvbPlane;
class OvmBody;
class OvmBoxShape;
class OvmDepthLineTrajectory;
class OvmDepthMap;
class OvmDimension;
class OvmDwgModel;
class OvmDynamicSensor;
class OvmGroup;
class OvmHighlightBox;
class OvmInst;
class OvmLane;
class OvmNote;
class OvmPointCloud;
class OvmPointCloudUserData;
class OvmPrimitiveModel;
class OvmRefModel;
class OvmRefPoint;
class OvmShape;
class OvuDataFolder;
class OvuGridPointCloudInfoManager;
class OvuSaveProjectControllerBase;
class OvuVisitPoints;
class OvvNoteDrawSetting;
class OvxDOMDocument;
class OvxDOMElement;
template <class Element>
class OvmOctreeEnumerator;

/// One loaded project: its objects, its instance tree, its layers and what is cached about them. It is registered
/// with OvmFilesManager for as long as it lives.
///
/// Objects are addressed by their position in the array of their kind, and any entry may be null. A removal moves the
/// later ones down, except among box shapes; a bad index is logged and changes nothing.
///
/// Only the operations that say so take the project-data lock. For all others, the const ones too, a caller that is
/// not the host's main thread holds a CriticalSectionForFiles.
class OVBASE_API OvmFiles {
public:
    /// Holds the project-data lock: one for all projects and the registry, re-entrant, released by the thread that
    /// took it. Whoever also stops background drawing does that first.
    class OVBASE_API CriticalSectionForFiles {
    public:
        /// Does nothing when `lock` is false or the thread is within a DrawWorkerScope.
        explicit CriticalSectionForFiles(bool lock = true);
        CriticalSectionForFiles(const CriticalSectionForFiles&) = delete;
        CriticalSectionForFiles& operator=(const CriticalSectionForFiles&) = delete;
        ~CriticalSectionForFiles();

    private:
        const bool m_locked;
    };

    /// Marks the calling thread as a background draw worker. The holder of the project-data lock may be waiting for
    /// the workers to pause, so nothing that a worker calls, however indirectly, takes that lock.
    class OVBASE_API DrawWorkerScope {
    public:
        explicit DrawWorkerScope(bool isWorker = true);
        DrawWorkerScope(const DrawWorkerScope&) = delete;
        DrawWorkerScope& operator=(const DrawWorkerScope&) = delete;
        ~DrawWorkerScope();

    private:
        const bool m_wasWorker;
    };

    /// Brings the instance-tree mapping up to date and keeps it from being rebuilt while the accessor lives.
    /// A copy does not count as a further reader.
    class OVBASE_API InstTreeInfoAccessor {
    public:
        explicit InstTreeInfoAccessor(const OvmFiles* files);
        /// A copy is one more reader, so that the mapping stays as it is until the last of them ends.
        InstTreeInfoAccessor(const InstTreeInfoAccessor& other);
        InstTreeInfoAccessor& operator=(const InstTreeInfoAccessor& other);
        virtual ~InstTreeInfoAccessor();

        /// Keys of the groups and bodies at the roots, in instance order.
        const std::vector<std::wstring>& GetTopChildInstUuid() const;
        /// Index of the last instance that places the group or body with this key, or -1.
        int FindInstArrayIndexFromUuid(const std::wstring& childKey) const;

    private:
        const OvmFiles* m_files;
    };

    /// Defined in OvmFilesRecords.h.
    struct NoteInfo;
    struct DimensionInfo;

    /// Bits of the `flags` of the counting operations. Any other bit is logged and counts nothing.
    enum CountFlag : int { kCountVisibleOnly = 1, kCountGridTiles = 2 };
    /// The view id of a caller that is not a background draw worker.
    static constexpr int kNoView = -1;
    static constexpr int s_nLayerMaxNum = 256;

    OvmFiles();
    /// `dataFolder` stays the caller's and must outlive the project.
    explicit OvmFiles(OvuDataFolder& dataFolder);
    OvmFiles(const OvmFiles&) = delete;
    OvmFiles& operator=(const OvmFiles&) = delete;
    virtual ~OvmFiles();

    /// Removes every object except the box shapes, resets layers, matrix and paths, and closes the open revision.
    void ClearAll();

    /// The id in the registry; -1 once the project has been removed from it.
    int GetID() const;
    const OvuDataFolder& GetDataFolder() const;
    OvuDataFolder& ModifyDataFolder();

    /// Every object's total matrix is its own matrix times this one.
    const OvbMatrix4& GetMatrix() const;
    void SetMatrix(const OvbMatrix4& matrix);
    /// Kept for the host; the library applies it to nothing.
    const OvbMatrix4& GetModelTransformMatrix() const;
    void SetModelTransformMatrix(const OvbMatrix4& matrix);
    /// True when the translation exceeds `limit` along some axis.
    static bool CheckHugeCoordinate(const OvbMatrix4& matrix, double limit);
    int GetEPSG() const;
    void SetEPSG(int code);

    bool IsViewerModel() const;
    void SetViewerModel(bool viewerModel);
    /// The integrity key of an entry of a viewer project file: 64 hexadecimal digits, or "Invalid".
    static std::wstring CalcViewerKey(const std::wstring& first, const std::wstring& second);
    static std::wstring CalcViewerKey(const std::wstring& first, long long second);

    /// The drawing assigns the texture list; -1 until then.
    long long GetTextureListID() const;
    void SetTextureListID(long long id);
    /// Both setters refuse once a texture list is assigned.
    const std::wstring& GetTextureImageFolder() const;
    bool SetTextureImageFolder(const std::wstring& folder);
    const std::wstring& GetTextureImageMappingFile() const;
    bool SetTextureImageMappingFile(const std::wstring& path);
    const std::wstring& GetDatabaseFolder() const;
    void SetDatabaseFolder(const std::wstring& folder);

    const OvvNoteDrawSetting& GetNoteDrawCommonSetting() const;
    OvvNoteDrawSetting& ModifyNoteDrawCommonSetting();
    bool GetForceDrawNoteBitmapTop() const;
    void SetForceDrawNoteBitmapTop(bool onTop);

    /// Reads an XML project file. The path is remembered even when that fails.
    bool ReadProject(const std::wstring& path);
    /// Opens a revision of a project folder. Without native project files there, or with a revision below 1, `path`
    /// is read as an XML project file.
    bool ReadProject(const std::wstring& path, int revision);
    bool RereadProject();
    std::wstring GetLastReadProjectFilePath() const;
    void SetLastReadProjectFilePath(std::wstring path);
    /// False unless the project was opened as a revision. The controller's class is also known as
    /// OvuProjectRevisionManagerBase::SaveProjectControllerBase.
    bool CreateNewProjectRevision(const std::wstring& comment, OvuSaveProjectControllerBase& controller);
    /// 0 while no revision is open.
    int GetCurrentProjectRevisionNumber() const;
    /// Lets the user pick a folder and a revision or, with bit 0 of `flags`, an older project file (revision -1).
    /// `project` may be null. Cancelling gives false and leaves both outputs alone.
    static bool ShowOpenProjectRevisionDialog(std::wstring& path, int& revision, OvmFiles* project, unsigned int flags);

    // The Modify twins also mark the caches that a change of their array would outdate.
    const std::vector<OvmInst*>& GetInstArray() const;
    const std::vector<OvmGroup*>& GetGroupArray() const;
    const std::vector<OvmBody*>& GetBodyArray() const;
    const std::vector<OvmPointCloud*>& GetPointCloudArray() const;
    const std::vector<OvmDepthMap*>& GetDepthMapArray() const;
    const std::vector<OvmDepthLineTrajectory*>& GetDepthLineTrajectoryArray() const;
    const std::vector<OvmDynamicSensor*>& GetDynamicSensorArray() const;
    const std::vector<OvmRefModel*>& GetRefModelArray() const;
    const std::vector<OvmDwgModel*>& GetDwgModelArray() const;
    const std::vector<OvmLane*>& GetLaneArray() const;
    const std::vector<OvmNote*>& GetNoteArray() const;
    const std::vector<OvmDimension*>& GetDimensionArray() const;
    const std::vector<OvmPrimitiveModel*>& GetPrimitiveModelArray() const;
    const std::vector<OvmRefPoint*>& GetRefPointArray() const;
    const std::vector<OvmBoxShape*>& GetBoxShapeArray() const;
    const std::vector<OvuGridPointCloudInfoManager*>& GetGridPocInfoManagerArray() const;
    std::vector<OvmInst*>& ModifyInstArray();
    std::vector<OvmGroup*>& ModifyGroupArray();
    std::vector<OvmBody*>& ModifyBodyArray();
    std::vector<OvmPointCloud*>& ModifyPointCloudArray();
    std::vector<OvmDepthMap*>& ModifyDepthMapArray();
    std::vector<OvmDepthLineTrajectory*>& ModifyDepthLineTrajectoryArray();
    std::vector<OvmDynamicSensor*>& ModifyDynamicSensorArray();
    std::vector<OvmRefModel*>& ModifyRefModelArray();
    std::vector<OvmDwgModel*>& ModifyDwgModelArray();
    std::vector<OvmLane*>& ModifyLaneArray();
    std::vector<OvmNote*>& ModifyNoteArray();
    std::vector<OvmDimension*>& ModifyDimensionArray();
    std::vector<OvmPrimitiveModel*>& ModifyPrimitiveModelArray();
    std::vector<OvmRefPoint*>& ModifyRefPointArray();
    std::vector<OvmBoxShape*>& ModifyBoxShapeArray();
    std::vector<OvuGridPointCloudInfoManager*>& ModifyGridPocInfoManagerArray();

    // Every Create and Register operation appends an object and returns its index.
    int CreateInst();
    void RemoveInst(int index);
    void RemoveAllInst();
    int CreateGroup();
    void RemoveGroup(int index);
    void RemoveAllGroup();
    int CreateBody();
    void RemoveBody(int index);
    void RemoveAllBody();
    int CreateRefModel();
    void RemoveRefModel(int index);
    void RemoveAllRefModel();
    int CreateDwgModel();
    void RemoveDwgModel(int index);
    void RemoveAllDwgModel();
    int CreateLane();
    void RemoveLane(int index);
    void RemoveAllLane();
    int CreatePrimitiveModel();
    void RemovePrimitiveModel(int index);
    void RemoveAllPrimitiveModel();
    int CreateRefPoint();
    void RemoveRefPoint(int index);
    void RemoveAllRefPoint();

    /// A negative id takes the next one after the maximum and raises that; any other leaves the maximum alone.
    int CreateNote(int id);
    void RemoveNote(int index);
    void RemoveAllNote();
    int GetMaxNoteId() const;
    void SetMaxNoteId(int id);
    int CreateDimension(int id);
    void RemoveDimension(int index);
    void RemoveAllDimension();
    int GetMaxDimensionId() const;
    void SetMaxDimensionId(int id);

    /// `kernelCloud` is an open wql::WqmPointCloud that stays the caller's, or null for an empty body; -1 when it is
    /// not open. The point-cloud operations stop background drawing and take the lock. A draw worker passes the id of
    /// its view: then only the other workers are stopped, and no lock is taken.
    int CreatePointCloud(void* kernelCloud, int viewId = kNoView);
    /// Removes the cloud's depth data too.
    void RemovePointCloud(int index, int viewId = kNoView);
    void RemoveAllPointCloud(int viewId = kNoView);
    /// For grid tiles: a cloud that is in no array. The caller hands it back to RemoveUnmanagedPointCloud.
    OvmPointCloud* CreateUnmanagedPointCloud(void* kernelCloud, int viewId);
    void RemoveUnmanagedPointCloud(OvmPointCloud* cloud, int viewId);
    /// Renderer data (OvmPointCloud::UserData) of removed clouds, waiting to be deleted where a GL context is current.
    std::vector<OvmPointCloudUserData*>& GetPointCloudUserDataToBeRemovedArray() const;

    /// The depth-data operations take the lock. `linkedOnly` spares what belongs to no point cloud.
    int CreateDepthMap();
    void RemoveDepthMap(int index);
    void RemoveAllDepthMap(bool linkedOnly);
    int CreateDepthLineTrajectory();
    void RemoveDepthLineTrajectory(int index);
    void RemoveAllDepthLineTrajectory(bool linkedOnly);
    /// Writes the depth file of every scanned cloud; true when at least one was written.
    bool GenerateDepthMap();

    /// The project deletes the sensors and shapes that a Create operation made, and only lets go of the host's.
    /// Registering takes the object out of the project it was in; null gives -1.
    int CreateDynamicSensor();
    int RegisterDynamicSensor(OvmDynamicSensor* sensor);
    void RemoveDynamicSensor(int index);
    void RemoveAllDynamicSensor();
    int CreateBoxShape();
    int RegisterBoxShape(OvmBoxShape* shape);
    /// Leaves a null slot, so that the other shapes keep their index until ShrinkBoxShapeArray.
    void RemoveBoxShape(int index);
    void RemoveAllBoxShape();
    void ShrinkBoxShapeArray();

    int CreateGridPocInfoManager();
    void RemoveGridPocInfoManager(int index);
    void RemoveAllGridPocInfoManager();
    /// Adds the grids that an XML project file lists.
    bool ReadGridPocInfo(const std::wstring& path);
    /// Appends one "griddata" element for each grid to `parent`.
    bool AddGridPocInfoElement(OvxDOMDocument* document, OvxDOMElement* parent, bool shownOnly);

    const std::wstring& GetPointCloudLayerName(unsigned char layer) const;
    void SetPointCloudLayerName(unsigned char layer, const std::wstring& name);
    bool IsPointCloudLayerVisible(unsigned char layer) const;
    bool IsPointCloudLayerPickable(unsigned char layer) const;
    bool IsPointCloudSegmentVisible(unsigned int segment) const;
    /// One byte for each layer or segment, four for colours. Null when the table would filter nothing, so that the
    /// caller can skip the lookup for every point.
    const unsigned char* GetPointCloudLayerVisibleArray() const;
    const unsigned char* GetPointCloudLayerPickableArray() const;
    const unsigned char* GetPointCloudLayerColorHRGBAArray() const;
    const unsigned char* GetPointCloudLayerColorLRGBAArray() const;
    const unsigned char* GetPointCloudSegmentVisibleArray() const;
    const std::vector<unsigned char>* GetPointCloudSegmentCategoryArray() const;
    /// Zeros while no layer has such a colour. Alpha 0 means that the colour is not set.
    void GetPointCloudLayerColorHRGBAArray(unsigned char layer, unsigned char rgba[4]) const;
    void GetPointCloudLayerColorLRGBAArray(unsigned char layer, unsigned char rgba[4]) const;
    void ChangePointCloudLayerVisible(unsigned char layer, unsigned char value);
    void ChangePointCloudLayerPickable(unsigned char layer, unsigned char value);
    void ChangePointCloudLayerColorHRGBA(unsigned char layer, const unsigned char rgba[4]);
    void ChangePointCloudLayerColorLRGBA(unsigned char layer, const unsigned char rgba[4]);
    void ClearPointCloudLayerColorH(unsigned char layer);
    void ClearPointCloudLayerColorL(unsigned char layer);
    void ChangePointCloudSegmentVisible(unsigned int segment, unsigned char value);
    void ChangePointCloudSegmentCategory(unsigned int segment, unsigned char value);
    /// Copy a whole table. Null switches the table off until its next single change, and keeps its bytes.
    void ChangePointCloudLayerVisibleArray(const unsigned char* values);
    void ChangePointCloudLayerPickableArray(const unsigned char* values);
    void ChangePointCloudLayerColorHRGBAArray(const unsigned char* values);
    void ChangePointCloudLayerColorLRGBAArray(const unsigned char* values);
    /// Reads as many bytes as the category table has.
    void ChangePointCloudSegmentVisibleArray(const unsigned char* values);
    void ChangePointCloudSegmentCategoryArray(const unsigned char* values, unsigned long long length);

    /// Points in each of the 256 layers; all -1 when some cloud cannot tell. For `flags` see CountFlag.
    const long long* GetPointCloudLayerPointNumArray(int flags) const;
    long long GetPointCloudLayerPointNum(unsigned char layer, int flags) const;
    bool CalcPointCloudLayerVisiblePointNum(std::vector<long long>& counts, int flags) const;
    /// Has the clouds count their layers afresh.
    void UpdatePointCloudLayerPointNum(bool withGridTiles) const;
    unsigned long long GetAllPointNum(int flags) const;
    unsigned long long CalcAllPointNum(int flags) const;
    unsigned long long GetAllPointCloudNum(int flags) const;
    unsigned long long CalcAllPointCloudNum(int flags) const;
    unsigned long long GetAllRefModelNum(bool visibleOnly) const;
    /// The longest recording that a sensor is replaying, in microseconds.
    unsigned long long GetDynamicSensorMaxRecordTimeLength(bool visibleOnly) const;
    bool ExistsCurrentOnlineReceiveSensor(bool visibleOnly) const;

    /// Minimum and maximum corner (mm) of the clouds, grids, sensors, reference and primitive models and shapes; free
    /// while nothing has changed. Not `trimmed`, a cloud counts with the box of its points. `trimmed`, it counts with
    /// the cells of its point tree less the outermost that hold up to 2.5 % of its points along each axis, widened by
    /// a tenth on every side: larger than its points, unless stray points lie far out (points from 0 to 1000 mm in
    /// cells of 1024 mm give -102.4 to 1126.4 mm). With no object: false, `box` untouched. CalcVisibleMMBox counts
    /// only what is shown.
    bool GetMMBox(double box[2][3], bool trimmed) const;
    bool CalcVisibleMMBox(double box[2][3], bool trimmed) const;
    /// The grids' part of that box, not cached.
    bool CalcBackGroundPocRoughMMBox(OvbBox& box, bool visibleOnly, bool trimmed, bool forDraw) const;

    /// The objects within `cullingPlanes`, nearest first; valid until they change. Include OvmOctreeEnumerator.h.
    OvmOctreeEnumerator<OvmRefModel*> GetRefModelEnumerator(const OvbMatrix4& viewMatrix,
                                                            const std::vector<OvbPlane>& cullingPlanes,
                                                            const OvbCoord3& eye, bool approximateArea) const;
    OvmOctreeEnumerator<OvmDwgModel*> GetDwgModelEnumerator(const OvbMatrix4& viewMatrix,
                                                            const std::vector<OvbPlane>& cullingPlanes,
                                                            const OvbCoord3& eye, bool approximateArea) const;
    OvmOctreeEnumerator<OvmShape*> GetShapeEnumerator(const OvbMatrix4& viewMatrix,
                                                      const std::vector<OvbPlane>& cullingPlanes, const OvbCoord3& eye,
                                                      bool approximateArea) const;

    /// Shows the points of the clouds to `visitor`, under the lock. An aborted visit is a success.
    bool Accept(OvuVisitPoints* visitor) const;
    /// Visits the grid tiles first, opening those that the visitor asks for.
    bool AcceptWithDynamicLoadGridPointCloud(OvuVisitPoints* visitor);

    /// Shows exactly the objects whose whole path from a root is visible; free while the tree has not changed.
    void UpdateVisibleByInstTreeVisible();
    /// Replaces the highlight boxes by those of the objects at and below the groups and bodies with these keys.
    void SetHighlightByInstUUIDList(const std::set<std::wstring>& keys);
    const std::vector<OvmHighlightBox>& GetHighlightBox() const;
    /// Box of the objects at and below the groups and bodies with these keys.
    bool CalcInstanceMMBox(const std::set<std::wstring>& keys, double box[2][3], bool visibleOnly, bool trimmed) const;
    /// Pairs each note with the reference point that its parent body stands for. The last note to name a point wins.
    void UpdateNoteRefpointRelation();

    // Objects report their changes through these, from any thread.
    /// All four project boxes: an object has moved or changed its size.
    void SetDirtyMMBox();
    /// The boxes of what is shown.
    void SetDirtyVisibleMMBox();
    /// The project boxes and every count of points and clouds: a cloud was opened or closed.
    void SetDirtyPointClouds();
    /// The total and the counts by layer.
    void SetDirtyAllPointNum(int flags);
    void SetDirtyAllPointCloudNum(int flags);
    /// The reference-model octree too.
    void SetDirtyAllRefModelNum();
    void SetDirtyExistsCurrentOnlineReceiveSensor();
    void SetDirtyRefModelOctree();
    void SetDirtyDwgModelOctree();
    void SetDirtyShapeOctree();
    void SetDirtyInstTreeMapping();
    void SetDirtyInstVisible();

private:
    friend class OvmBoxShape;
    friend class OvmDynamicSensor;
    friend class OvmFilesManager;

    struct State;
    /// The side of membership that the objects keep: owner, index and who deletes them.
    struct Membership;

    /// A host overrides this to have drawing models of its own class. The project owns the result; when there is
    /// none, CreateDwgModel appends nothing and answers -1.
    virtual OvmDwgModel* OnCreateDwgModel();

    void Initialize();
    void RemoveContents();
    void SetID(int id);
    /// Take an object out without deleting it; false when it is not in this project.
    bool UnregisterDynamicSensor(OvmDynamicSensor* sensor, bool& wasManaged);
    bool UnregisterBoxShape(OvmBoxShape* shape, bool& wasManaged);

    const std::unique_ptr<State> m_state;
};

} // namespace ovbase
