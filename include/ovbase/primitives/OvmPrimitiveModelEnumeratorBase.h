#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include <cstdint>
#include <vector>

namespace ovbase {

/// A source of primitive models to draw and pick, walked through an OvmPrimitiveModelEnumeratorRAII. Between two calls
/// of FindNextPrimitiveModel the other operations answer for the current model.
class OVBASE_API OvmPrimitiveModelEnumeratorBase {
public:
    OvmPrimitiveModelEnumeratorBase() = default;
    OvmPrimitiveModelEnumeratorBase(const OvmPrimitiveModelEnumeratorBase&) = default;
    OvmPrimitiveModelEnumeratorBase& operator=(const OvmPrimitiveModelEnumeratorBase&) = default;
    virtual ~OvmPrimitiveModelEnumeratorBase();

protected:
    virtual void InitializeEnumerator() = 0;
    virtual void FinalizeEnumerator() = 0;
    virtual bool FindNextPrimitiveModel() = 0;
    virtual std::int64_t GetTextureListID() const = 0;
    virtual bool IsShow() const = 0;
    virtual OvmPrimitiveModel::SystemType GetSystemType() const = 0;
    virtual OvmPrimitiveModel::OctreeEnumerator GetOctreeEnumerator(const OvbMatrix4& viewMatrix,
                                                                    const std::vector<OvbPlane>& cullingPlanes,
                                                                    const OvbCoord3& eyePoint, bool approximateArea,
                                                                    bool forDetailTexture) const = 0;
    virtual OvbMatrix4 GetInstanceMatrix() const = 0;
    virtual std::uint32_t GetInvalidateTextureModeDrawingColorTime() const = 0;
    virtual void InvalidateTextureModeDrawingColor() const = 0;

    /// Read-back buffers for picking. Unless overridden there are none, and using one logs an error.
    virtual bool IsEnablePickBuffer(int viewId) const;
    virtual std::vector<float>& ModifyGLDepthBufferForPick(int viewId);
    virtual std::vector<unsigned char>& ModifyGLColorBufferForPick(int viewId);
    virtual void SetValidGLDepthAndColorBufferForPick(int viewId, bool valid);
    virtual bool IsValidGLDepthAndColorBufferForPick(int viewId) const;
    virtual void InvalidateGLDepthAndColorBufferForPick(int viewId);

private:
    friend class OvmPrimitiveModelEnumeratorRAII;
};

} // namespace ovbase
