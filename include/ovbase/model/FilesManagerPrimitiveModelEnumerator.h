#pragma once

#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/primitives/OvmPrimitiveModelEnumeratorBase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovbase {

/// Walks the primitive models of the projects to draw. Asked about a model while it has none, it logs an error and
/// gives a neutral answer.
class OVBASE_API OvmFilesManager::FilesManagerPrimitiveModelEnumerator : public OvmPrimitiveModelEnumeratorBase {
public:
    explicit FilesManagerPrimitiveModelEnumerator(const OvmFilesManager& registry) : m_registry(&registry) {}

protected:
    void InitializeEnumerator() override;
    void FinalizeEnumerator() override;
    bool FindNextPrimitiveModel() override;
    std::int64_t GetTextureListID() const override;
    bool IsShow() const override;
    OvmPrimitiveModel::SystemType GetSystemType() const override;
    OvmPrimitiveModel::OctreeEnumerator GetOctreeEnumerator(const OvbMatrix4& viewMatrix,
                                                            const std::vector<OvbPlane>& cullingPlanes,
                                                            const OvbCoord3& eyePoint, bool approximateArea,
                                                            bool forDetailTexture) const override;
    OvbMatrix4 GetInstanceMatrix() const override;
    std::uint32_t GetInvalidateTextureModeDrawingColorTime() const override;
    void InvalidateTextureModeDrawingColor() const override;

private:
    bool CheckCurrent() const;

    const OvmFilesManager* m_registry;
    std::size_t m_projectPosition = 0;
    std::size_t m_nextModelPosition = 0;
    const OvmFiles* m_project = nullptr;
    const OvmPrimitiveModel* m_model = nullptr;
};

} // namespace ovbase
