/*
 * Maps an element type to a newly allocated object of the matching concrete class. Ordinary and
 * steel types have separate functions, matching the two stores of the model.
 * CreatePrimitiveElement and CreatePrimitiveElementSteel pass the result straight to Append, which
 * puts it in a slot and so takes ownership. A new element type needs a case in the function for
 * its store.
 */
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include "ovbase/primitives/OvmPrimitiveElementBox.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelCustom.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"

namespace ovbase {

using enum OvmPrimitiveElementData::ElementType;

// The result is a raw pointer that the caller must store or delete.
OvmPrimitiveElement* OvmPrimitiveModel::NewElement(ElementType type) {
    switch (type) {
    case PRIMITIVE_PLANE: return new OvmPrimitiveElementPlane;
    case PRIMITIVE_CYLINDER: return new OvmPrimitiveElementCylinder;
    case PRIMITIVE_FLANGE: return new OvmPrimitiveElementFlange;
    case PRIMITIVE_ELBOW: return new OvmPrimitiveElementElbow;
    case PRIMITIVE_TEE: return new OvmPrimitiveElementTee;
    case PRIMITIVE_BOX: return new OvmPrimitiveElementBox;
    case PRIMITIVE_REDUCER: return new OvmPrimitiveElementReducer;
    case PRIMITIVE_VALVE: return new OvmPrimitiveElementValve;
    case PRIMITIVE_DUCT_STRAIGHT: return new OvmPrimitiveElementDuctStraight;
    case PRIMITIVE_DUCT_ELBOW: return new OvmPrimitiveElementDuctElbow;
    case PRIMITIVE_DUCT_HOPPER: return new OvmPrimitiveElementDuctHopper;
    case PRIMITIVE_DUCT_SCURVE: return new OvmPrimitiveElementDuctScurve;
    case PRIMITIVE_DUCT_CONNECTION: return new OvmPrimitiveElementDuctConnection;
    // Steel types also end here, so CreatePrimitiveElement returns -1 for them and adds no slot.
    default: return nullptr;
    }
}

OvmPrimitiveElementSteel* OvmPrimitiveModel::NewSteelElement(ElementType type) {
    switch (type) {
    // This type has no row in the table of rolled profiles, whose lookup would throw for it.
    case PRIMITIVE_STEEL_CUSTOM: return new OvmPrimitiveElementSteelCustom;
    case PRIMITIVE_STEEL_H: return new OvmPrimitiveElementSteelHSection;
    case PRIMITIVE_STEEL_I: return new OvmPrimitiveElementSteelISection;
    case PRIMITIVE_STEEL_T: return new OvmPrimitiveElementSteelTSection;
    case PRIMITIVE_STEEL_ANGLE: return new OvmPrimitiveElementSteelAngle;
    case PRIMITIVE_STEEL_CHANNEL: return new OvmPrimitiveElementSteelChannel;
    case PRIMITIVE_STEEL_FLAT: return new OvmPrimitiveElementSteelFlat;
    case PRIMITIVE_STEEL_SQUARE_PIPE: return new OvmPrimitiveElementSteelSquarePipe;
    // Ordinary types end here in turn. Null rather than an exception lets Append report the
    // failure as an index of -1.
    default: return nullptr;
    }
}

} // namespace ovbase
