/*
 * Double dispatch over the kinds of object a body can stand for: OvmBody calls the one-argument
 * operation for its kind, and a subclass overrides those it cares about. The second class
 * overrides eight of these operations privately and pairs each with an overload that also takes
 * the typed object. The general and extracted-ground operations have no such overload, so
 * subclasses of either class receive only the body there.
 */
#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvmBody;
class OvmBoxShape;
class OvmDwgModel;
class OvmDynamicSensor;
class OvmFiles;
class OvmLane;
class OvmPointCloud;
class OvmPrimitiveModel;
class OvmRefModel;
class OvmRefPoint;

/// Visitor for OvmBody::SwitchFuncForEachRelatedElement, with one operation for each kind of object.
class OVBASE_API OvuBodyToElementFunctionSwitcherBase {
public:
    OvuBodyToElementFunctionSwitcherBase() = default;
    OvuBodyToElementFunctionSwitcherBase(const OvuBodyToElementFunctionSwitcherBase&) = default;
    OvuBodyToElementFunctionSwitcherBase& operator=(const OvuBodyToElementFunctionSwitcherBase&) = default;
    virtual ~OvuBodyToElementFunctionSwitcherBase() = default;

protected:
    // Friendship is not inherited: OvmBody reaches the operations through this base, and virtual
    // dispatch leads to overrides that are protected or private further down.
    friend class OvmBody;

    // A kind left without an override answers false. Mark overrides with override, since a
    // mismatched parameter would otherwise declare a new function and leave this default in place.
    virtual bool FuncForGeneral(OvmBody*) { return false; }
    virtual bool FuncForPointcloud(OvmBody*) { return false; }
    virtual bool FuncForPrimitiveModel(OvmBody*) { return false; }
    virtual bool FuncForRefModel(OvmBody*) { return false; }
    virtual bool FuncForDwgModel(OvmBody*) { return false; }
    virtual bool FuncForDynamicSensor(OvmBody*) { return false; }
    virtual bool FuncForBoxShape(OvmBody*) { return false; }
    virtual bool FuncForLane(OvmBody*) { return false; }
    virtual bool FuncForRefPoint(OvmBody*) { return false; }
    virtual bool FuncForExtractedGroundIntersection(OvmBody*) { return false; }
};

/// A visitor that is also handed the body's object: null when the body's child element index names none.
class OVBASE_API OvuBodyToElementFunctionSwitcherWithGetElement : public OvuBodyToElementFunctionSwitcherBase {
public:
    explicit OvuBodyToElementFunctionSwitcherWithGetElement(const OvmFiles* files) : m_files(files) {}

protected:
    virtual bool FuncForPointcloud(OvmBody*, OvmPointCloud*) { return false; }
    virtual bool FuncForPrimitiveModel(OvmBody*, OvmPrimitiveModel*) { return false; }
    virtual bool FuncForRefModel(OvmBody*, OvmRefModel*) { return false; }
    virtual bool FuncForDwgModel(OvmBody*, OvmDwgModel*) { return false; }
    virtual bool FuncForDynamicSensor(OvmBody*, OvmDynamicSensor*) { return false; }
    virtual bool FuncForBoxShape(OvmBody*, OvmBoxShape*) { return false; }
    virtual bool FuncForLane(OvmBody*, OvmLane*) { return false; }
    virtual bool FuncForRefPoint(OvmBody*, OvmRefPoint*) { return false; }

private:
    // Being private does not stop a subclass from overriding these; doing so would replace the
    // step that leads to the two-argument form.
    bool FuncForPointcloud(OvmBody* body) override;
    bool FuncForPrimitiveModel(OvmBody* body) override;
    bool FuncForRefModel(OvmBody* body) override;
    bool FuncForDwgModel(OvmBody* body) override;
    bool FuncForDynamicSensor(OvmBody* body) override;
    bool FuncForBoxShape(OvmBody* body) override;
    bool FuncForLane(OvmBody* body) override;
    bool FuncForRefPoint(OvmBody* body) override;

    // Held as a plain pointer that copies of the visitor share.
    const OvmFiles* m_files;
};

} // namespace ovbase
