#pragma once

#include "ovbase/spatial/OvuOctree.h"

namespace ovbase {

/// The enumerator of one of a project's octrees, under a name that can be declared without the octree.
template <class Element>
class OvmOctreeEnumerator : public OvuOctree<Element>::NodeDataEnumerator {
public:
    using NodeData = typename OvuOctree<Element>::NodeData;
    using OvuOctree<Element>::NodeDataEnumerator::NodeDataEnumerator;
};

} // namespace ovbase
