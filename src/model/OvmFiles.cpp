/*
 * Builds, empties and tears down a project and holds its plain settings. The data sits in one
 * State object that the project owns, and the getters and setters read and write it directly. Both
 * constructors end in Initialize, which enters the project in the OvmFilesManager, and the
 * destructor takes it out again before it removes the contents. RemoveContents does the emptying
 * for ClearAll and for the destructor. SetMatrix is the one setter here that must also tell the
 * objects and the caches of its change.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/ContentChanges.h"
#include "model/OvmFilesState.h"
#include "model/StructuralChange.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmDwgModel.h"
#include "ovbase/model/OvmDynamicSensor.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

#include <cmath>
#include <exception>
#include <utility>

namespace ovbase {
namespace {

/// Part of the file format: viewer projects written with one value cannot be read with another. It is no secret.
constexpr wchar_t kViewerKeyPrefix[] = L"OVVK";

// An array can hold null slots, as RemoveBoxShape leaves them, so the loop goes through NonNull
// before it calls through a pointer.
template <class T>
void SetDirtyTotalMatrices(const std::vector<T*>& objects) {
    for (T* object : NonNull(objects))
        object->SetDirtyTotalMatrix();
}

} // namespace

OvmFiles::OvmFiles() : m_state(std::make_unique<State>()) {
    Initialize();
}

// Keeps the address of the folder and makes no copy, so the caller's object must live for as long
// as the project uses it. It is set before Initialize, so the manager is handed a project that
// already has its folder.
OvmFiles::OvmFiles(OvuDataFolder& dataFolder) : m_state(std::make_unique<State>()) {
    m_state->dataFolder = &dataFolder;
    Initialize();
}

void OvmFiles::Initialize() {
    m_state->layers.Reset();
    OvmFilesManager::GetInstance().AddFiles(*this);
}

OvmFiles::~OvmFiles() {
    if (GetID() >= 0)
        OvmFilesManager::GetInstance().ForgetFiles(GetID());
    // Box shapes are not among the removals in RemoveContents, so the destructor removes them
    // itself, while ClearAll leaves them in the project.
    RemoveContents();
    RemoveAllBoxShape();
    // Must follow the removals: RemoveAllGridPocInfoManager notes a content change for this
    // project even if it had no grids, and a note made after this call would outlast the project.
    ForgetProjectChanges(*this);
}

void OvmFiles::ClearAll() {
    RemoveContents();

    // Starts only after RemoveContents has returned, because that function opens its own two
    // changes and needs the gap between them free of the lock.
    const StructuralChange change(*this);
    m_state->layers.Reset();
    m_state->source = {};
    SetMatrix({});
}

void OvmFiles::RemoveContents() {
    // Goes out while the objects are all still in place, so a listener can still look at what is
    // about to go.
    OvmFilesManager::GetInstance().NotifyPreClearAll(this);

    // Each run of removals holds off frames and the workers as a whole, so that a host's thread that clears a project
    // never leaves a frame reading what is half removed. The live sensors leave the project in the first run, which
    // frames read, but end between the runs, without the lock, since their threads may still be telling the host's
    // listeners of a frame.
    std::vector<OvmDynamicSensor*> sensors;
    {
        const StructuralChange change(*this);
        RemoveAllInst();
        RemoveAllGroup();
        RemoveAllBody();
        RemoveAllDepthMap(false);
        RemoveAllDepthLineTrajectory(false);
        RemoveAllPointCloud();
        // Empties the array but keeps the pointers, so the sensors can be ended later.
        // RemoveAllDynamicSensor would not do here, because it disposes of them on the spot,
        // inside this change.
        sensors = std::exchange(ModifyDynamicSensorArray(), {});
    }
    Membership::DisposeAll(sensors);
    {
        const StructuralChange change(*this);
        RemoveAllRefModel();
        RemoveAllDwgModel();
        RemoveAllLane();
        RemoveAllNote();
        RemoveAllDimension();
        RemoveAllPrimitiveModel();
        RemoveAllRefPoint();
        RemoveAllGridPocInfoManager();
        // The list is swapped for an empty one before the deletes, so a second clearing finds
        // nothing left to delete twice.
        for (const OvmPointCloudUserData* data : std::exchange(m_state->userDataToRelease, {}))
            delete data;
    }
    // While a revision is being opened the close is skipped, so clearing the contents at that
    // moment leaves the revision alone.
    if (m_state->revisionManager && !m_state->revisionManager->IsNowOpeningProjectRevision())
        m_state->revisionManager->CloseProjectRevision();
}

int OvmFiles::GetID() const {
    return m_state->id;
}

void OvmFiles::SetID(int id) {
    m_state->id = id;
}

const OvuDataFolder& OvmFiles::GetDataFolder() const {
    return *m_state->dataFolder;
}

OvuDataFolder& OvmFiles::ModifyDataFolder() {
    return *m_state->dataFolder;
}

const OvbMatrix4& OvmFiles::GetMatrix() const {
    return m_state->matrix;
}

void OvmFiles::SetMatrix(const OvbMatrix4& matrix) {
    // The argument may be an object's own or total matrix, which is about to be recomputed.
    const OvbMatrix4 newMatrix = matrix;
    // An equal matrix spares the objects their recomputation and notes no picture change. The
    // octrees at the end are marked stale either way, which costs no more than a rebuild.
    if (!newMatrix.IsEqualMatrix(m_state->matrix)) {
        NotePictureChange(*this);
        // Objects that were placed by their total matrix settle their own against the old project matrix here.
        SetDirtyTotalMatrices(m_state->pointClouds);
        SetDirtyTotalMatrices(m_state->sensors);
        SetDirtyTotalMatrices(m_state->refModels);
        SetDirtyTotalMatrices(m_state->boxShapes);
        SetDirtyTotalMatrices(m_state->dwgModels);
        SetDirtyTotalMatrices(m_state->primitiveModels);
        SetDirtyTotalMatrices(m_state->depthMaps);
        SetDirtyTotalMatrices(m_state->trajectories);
        for (OvmNote* note : NonNull(m_state->notes))
            note->SetDirtyMMBoxCache();
        SetDirtyTotalMatrices(m_state->grids);
        // The project box is a union of object boxes, which move with the project matrix, so the
        // kept boxes no longer hold.
        SetDirtyMMBox();
    }
    // Must stay below the block above: once the new matrix is stored, the old one that the objects
    // settle against is gone.
    m_state->matrix = newMatrix;
    SetDirtyRefModelOctree();
    SetDirtyDwgModelOctree();
    SetDirtyShapeOctree();
}

const OvbMatrix4& OvmFiles::GetModelTransformMatrix() const {
    return m_state->modelTransformMatrix;
}

void OvmFiles::SetModelTransformMatrix(const OvbMatrix4& matrix) {
    m_state->modelTransformMatrix = matrix;
}

// Tests the three values at Value(3, 0) to Value(3, 2) by size, whatever their sign. With a limit
// of 10000, the values 500, -20000 and 3 give true because of the second; a value of exactly 10000
// does not count as huge.
bool OvmFiles::CheckHugeCoordinate(const OvbMatrix4& matrix, double limit) {
    const auto exceeds = [&](int axis) { return std::abs(matrix.Value(3, axis)) > limit; };
    return exceeds(0) || exceeds(1) || exceeds(2);
}

int OvmFiles::GetEPSG() const {
    return m_state->epsg;
}

void OvmFiles::SetEPSG(int code) {
    m_state->epsg = code;
}

bool OvmFiles::IsViewerModel() const {
    return m_state->viewerModel;
}

void OvmFiles::SetViewerModel(bool viewerModel) {
    m_state->viewerModel = viewerModel;
}

// Joins prefix, first, a dash and second, then gives the SHA-256 of the UTF-16LE bytes as 64 hex
// digits. For "ab" and "7" the hashed text is "OVVKab-7". The order of the parts, the dash and the
// byte order are all part of the result, so changing one of them changes every key. A failure does
// not throw but gives the text "Invalid", which callers must tell from a key.
std::wstring OvmFiles::CalcViewerKey(const std::wstring& first, const std::wstring& second) {
    try {
        const std::string bytes = platform::ToUtf16LeBytes(kViewerKeyPrefix + first + L"-" + second);
        const std::string digits = platform::ToHex(platform::Sha256(bytes));
        // Hex digits are plain ASCII, so widening them one by one is enough and no text conversion
        // is needed.
        return {digits.begin(), digits.end()};
    } catch (const std::exception&) {
        return L"Invalid";
    }
}

// The number goes in as plain decimal text, so 42 gives the same key as the text "42".
std::wstring OvmFiles::CalcViewerKey(const std::wstring& first, long long second) {
    return CalcViewerKey(first, std::to_wstring(second));
}

long long OvmFiles::GetTextureListID() const {
    return m_state->source.textureListId;
}

void OvmFiles::SetTextureListID(long long id) {
    m_state->source.textureListId = id;
}

const std::wstring& OvmFiles::GetTextureImageFolder() const {
    return m_state->source.textureImageFolder;
}

// Folder and mapping file must be set before SetTextureListID. From then on, with an ID of 0 or
// more, both setters refuse and keep the old value; a negative ID means that no list is assigned.
bool OvmFiles::SetTextureImageFolder(const std::wstring& folder) {
    if (GetTextureListID() >= 0)
        return Fail("the texture folder cannot change once a texture list is assigned");
    m_state->source.textureImageFolder = folder;
    return true;
}

const std::wstring& OvmFiles::GetTextureImageMappingFile() const {
    return m_state->source.textureImageMappingFile;
}

bool OvmFiles::SetTextureImageMappingFile(const std::wstring& path) {
    if (GetTextureListID() >= 0)
        return Fail("the texture mapping file cannot change once a texture list is assigned");
    m_state->source.textureImageMappingFile = path;
    return true;
}

const std::wstring& OvmFiles::GetDatabaseFolder() const {
    return m_state->source.databaseFolder;
}

void OvmFiles::SetDatabaseFolder(const std::wstring& folder) {
    m_state->source.databaseFolder = folder;
}

const OvvNoteDrawSetting& OvmFiles::GetNoteDrawCommonSetting() const {
    return m_state->noteDrawCommonSetting;
}

OvvNoteDrawSetting& OvmFiles::ModifyNoteDrawCommonSetting() {
    return m_state->noteDrawCommonSetting;
}

bool OvmFiles::GetForceDrawNoteBitmapTop() const {
    return m_state->forceDrawNoteBitmapTop;
}

void OvmFiles::SetForceDrawNoteBitmapTop(bool onTop) {
    m_state->forceDrawNoteBitmapTop = onTop;
}

int OvmFiles::GetMaxNoteId() const {
    return m_state->maxNoteId;
}

void OvmFiles::SetMaxNoteId(int id) {
    m_state->maxNoteId = id;
}

int OvmFiles::GetMaxDimensionId() const {
    return m_state->maxDimensionId;
}

void OvmFiles::SetMaxDimensionId(int id) {
    m_state->maxDimensionId = id;
}

} // namespace ovbase
