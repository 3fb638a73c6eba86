#pragma once

#include "model/InstTreeMapping.h"
#include "model/LayerTables.h"
#include "model/ObjectArray.h"
#include "model/ProjectCaches.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/draw/OvvNoteDrawSetting.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmHighlightBox.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ovbase {

/// The arrays own their objects, except for the sensors and shapes that a host made. They hold plain pointers because
/// callers are handed the arrays themselves.
struct OvmFiles::State {
    /// Settings that are read with a project and go with its contents.
    struct Source {
        std::wstring lastReadPath;
        long long textureListId = -1;
        std::wstring textureImageFolder;
        std::wstring textureImageMappingFile;
        std::wstring databaseFolder;
    };

    std::vector<OvmInst*> insts;
    std::vector<OvmGroup*> groups;
    std::vector<OvmBody*> bodies;
    std::vector<OvmPointCloud*> pointClouds;
    std::vector<OvmPointCloudUserData*> userDataToRelease;
    std::vector<OvmDepthMap*> depthMaps;
    std::vector<OvmDepthLineTrajectory*> trajectories;
    std::vector<OvmDynamicSensor*> sensors;
    std::vector<OvmRefModel*> refModels;
    std::vector<OvmDwgModel*> dwgModels;
    std::vector<OvmLane*> lanes;
    std::vector<OvmNote*> notes;
    std::vector<OvmDimension*> dimensions;
    std::vector<OvmPrimitiveModel*> primitiveModels;
    std::vector<OvmRefPoint*> refPoints;
    std::vector<OvmBoxShape*> boxShapes;
    std::vector<OvuGridPointCloudInfoManager*> grids;

    int id = -1;
    OvuDataFolder ownDataFolder;
    OvuDataFolder* dataFolder = &ownDataFolder;
    std::unique_ptr<OvuProjectRevisionManagerBase> revisionManager; // After the data folder it uses.
    Source source;

    OvbMatrix4 matrix;
    OvbMatrix4 modelTransformMatrix;
    int epsg = 0;
    bool viewerModel = false;
    int maxNoteId = -1;
    int maxDimensionId = -1;
    OvvNoteDrawSetting noteDrawCommonSetting;
    bool forceDrawNoteBitmapTop = true;

    LayerTables layers;
    ProjectCaches caches;
    InstTreeMapping mapping;
    std::atomic<bool> visibilityDirty = true;
    std::vector<OvmHighlightBox> highlightBoxes;
};

// An object leaves its array before it is disposed of, so its destructor finds the project in order.
struct OvmFiles::Membership {
    /// Ends the membership. The overloads are for the kinds that need more than this.
    template <class T>
    static void Dispose(T& object) {
        if constexpr (requires { object.OnDelete(); })
            object.OnDelete();
        object.m_owner = nullptr;
        delete &object;
    }

    static void Dispose(OvmPointCloud& cloud);
    static void Dispose(OvmDynamicSensor& sensor);
    static void Dispose(OvmBoxShape& shape);
    static void Dispose(OvuGridPointCloudInfoManager& grid);

    /// False, with an error entry, for an index outside the array.
    template <class T>
    static bool Remove(std::vector<T*>& array, int index) {
        if (!CheckIndex(array, index))
            return false;
        T* object = TakeOut(array, index);
        if constexpr (requires { object->GetIndex(); })
            Renumber(array, index);
        if (object)
            Dispose(*object);
        return true;
    }

    template <class T>
    static void RemoveAll(std::vector<T*>& array) {
        DisposeAll(std::exchange(array, {}));
    }

    /// For objects that left their array earlier.
    template <class T>
    static void DisposeAll(const std::vector<T*>& objects) {
        for (T* object : objects) {
            if (object)
                Dispose(*object);
        }
    }

    /// For the kinds that know their own index.
    template <class T>
    static int AppendNumbered(std::vector<T*>& array, T* object) {
        return object->m_index = Append(array, object);
    }

    template <class T>
    static void Renumber(const std::vector<T*>& array, int first) {
        for (int index = first; index < std::ssize(array); ++index) {
            if (array[index])
                array[index]->m_index = index;
        }
    }

    /// Removes the depth data that belongs to a point cloud.
    template <class T>
    static void RemoveLinked(std::vector<T*>& array);
    /// Removes the depth data that `cloud` links to through `link`.
    template <class T>
    static void RemoveLinkedTo(const OvmPointCloud& cloud, T*& link, std::vector<T*>& array);
};

} // namespace ovbase
