#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"

#include <string>

namespace ovbase {

class OvbMatrix4;
class OvmFiles;
class OvmNote;

/// What describes a reference point apart from any project, over the text and geometry types of its user.
template <class String, class Coord, class Vector>
struct OvmRefPointImpl {
    /// Named for the marker that is drawn. The values are stored in project files.
    enum Type : int {
        kSphere = 0,
        kPlus = 1,
        kCross = 2,
        kTriangle = 3,
        kLocalSphere = 4,
        kLocalPlus = 5,
        kLocalCross = 6,
        kLocalOther = 7,
    };

    bool enabled = true;
    Type type = kCross;
    Coord coordinates;
    double radius = -1.0;
    String localName;
    int localId = -1;
    Vector normal;
    String subtype;
};

/// A marked position in a project, optionally described by a note. Changes other than the key are not announced to
/// the project.
class OVBASE_API OvmRefPoint {
public:
    using Impl = OvmRefPointImpl<std::wstring, OvbCoord3, OvbVector3>;
    using Type = Impl::Type;

    explicit OvmRefPoint(OvmFiles* owner) : m_owner(owner) {}
    OvmRefPoint(const OvmRefPoint&) = delete;
    OvmRefPoint& operator=(const OvmRefPoint&) = delete;
    virtual ~OvmRefPoint();

    /// The former note loses its parent point. The new one is not given this point as its parent;
    /// OvmNote::SetParentRefPointPtr links both sides.
    void SetChildNote(OvmNote* note);
    OvmNote* GetChildNote() const { return m_childNote; }

    void SetShow(bool show) { m_show = show; }
    bool IsShow() const { return m_show; }
    void SetInHighlightInstancePath(bool inPath) { m_inHighlightPath = inPath; }
    bool IsInHighlightInstancePath() const { return m_inHighlightPath; }
    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    void SetBodyUniqKey(const std::wstring& key);
    const std::wstring& GetBodyUniqKey() const { return m_bodyKey; }

    void SetEnabled(bool enabled) { m_data.enabled = enabled; }
    bool IsEnabled() const { return m_data.enabled; }
    void SetType(Type type) { m_data.type = type; }
    Type GetType() const { return m_data.type; }
    bool IsLocalRefPoint() const { return m_data.type >= Impl::kLocalSphere && m_data.type <= Impl::kLocalOther; }
    /// In project coordinates.
    void SetCoordinates(const OvbCoord3& coordinates) { m_data.coordinates = coordinates; }
    const OvbCoord3& GetCoordinates() const { return m_data.coordinates; }
    /// The default radius applies while this one is not positive.
    void SetRadius(double radius) { m_data.radius = radius; }
    double GetRadius() const { return m_data.radius; }
    void SetLocalName(const std::wstring& name) { m_data.localName = name; }
    const std::wstring& GetLocalName() const { return m_data.localName; }
    void SetLocalID(int id) { m_data.localId = id; }
    int GetLocalID() const { return m_data.localId; }
    void SetNormal(const OvbVector3& normal) { m_data.normal = normal; }
    const OvbVector3& GetNormal() const { return m_data.normal; }
    void SetSubtypeString(const std::wstring& subtype) { m_data.subtype = subtype; }
    std::wstring GetSubtypeString() const { return m_data.subtype; }

    /// The project's matrix; the identity without a project.
    const OvbMatrix4& GetTotalMatrix() const;

    /// A cube around the point, never smaller than 20 mm. False only for a null box.
    bool CalcMMBox(double box[2][3]) const;
    bool CalcMMBoxTransformedWithMatrix(double box[2][3]) const;

    /// Size of the marker in the model: the diameter of a sphere, 100 mm for the other types.
    double GetBaseScale() const;

    /// From the user's settings, read once per process; 200 mm when it is not set.
    static double GetDefaultRadius();

private:
    friend class OvmFiles;

    OvmFiles* m_owner;
    OvmNote* m_childNote = nullptr;
    bool m_show = true;
    bool m_inHighlightPath = false;
    int m_id = -1;
    std::wstring m_bodyKey;
    Impl m_data;
};

} // namespace ovbase
