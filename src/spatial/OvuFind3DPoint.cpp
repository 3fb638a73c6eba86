/*
 * Answers point searches for a pick on the screen and for height ranges in a rectangle, by sending
 * a finder object over the projects' points and copying its result out. Overloads that take one
 * project or none turn it into a list of project ids and pass that to the overload that does the
 * work. The screen and vertical searches need a valid view and go through the draw manager, while
 * the height searches walk each project through VisitProjects. A false return means that nothing
 * was found or that the view was refused.
 */
#include "ovbase/spatial/OvuFind3DPoint.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloud.h"
#include "spatial/PointFinders.h"

#include <limits>

namespace ovbase {
namespace {

// Each half square belongs with the depth tolerance below it; DoFindFilesManager uses them as
// pairs, 1 with 0.0001 and then 5 with 0.1.
constexpr int kFirstHalfSquare = 1;
constexpr double kFirstDepthTolerance = 0.0001;
constexpr int kSecondHalfSquare = 5;
constexpr double kSecondDepthTolerance = 0.1;

// A null project becomes an empty list rather than an error. For the height searches VisitProjects
// then has nothing to loop over.
std::vector<int> OneProject(const OvmFiles* files) {
    return files ? std::vector<int>{files->GetID()} : std::vector<int>{};
}

// Used where no view is given, as in the height searches: the list comes from the files manager
// and depends on no view id.
std::vector<int> DrawnProjects() {
    std::vector<int> ids;
    OvmFilesManager::GetInstance().GatherDrawFilesID(ids);
    return ids;
}

/// Those that the view draws.
std::vector<int> DrawnProjects(const OvvDrawMethodManager* manager, int viewId) {
    // The list is built before the view is checked, so a null manager must be survived here. The
    // view searches that call this still refuse it afterwards in IsView.
    if (!manager)
        return DrawnProjects();
    std::vector<int> ids;
    manager->GatherDrawFilesID(viewId, ids);
    return ids;
}

// Valid ids run from 0 to GetViewNum() - 1. The searches call this before anything else because
// they dereference the manager and ask it for data of that view right after.
bool IsView(const OvvDrawMethodManager* manager, int viewId) {
    if (manager && viewId >= 0 && viewId < manager->GetViewNum())
        return true;
    LogError();
    return false;
}

/// The height searches go through the projects' own visits, grid tiles opened on demand.
void VisitProjects(const std::vector<int>& ids, OvuVisitPoints& visitor) {
    // An id whose project can no longer be found is skipped, so a list gathered earlier does not
    // fail the whole search.
    for (const int id : ids) {
        OvmFiles* files = OvmFilesManager::GetInstance().GetFiles(id);
        if (!files)
            continue;
        // The visitor is told of the project before it gets that project's points, so that it can
        // tell which project they belong to.
        visitor.OnFilesChanged(files);
        files->AcceptWithDynamicLoadGridPointCloud(&visitor);
        // An abort ends the whole search, not just the current project.
        if (visitor.CheckAborted())
            return;
    }
}

// A side that still holds the extreme value tested here has met no point. Both sides must be
// found: a lowest of 12.5 with a highest still at the smallest double gives false.
bool BothFound(double lowest, double highest) {
    return lowest < std::numeric_limits<double>::max() && highest > std::numeric_limits<double>::lowest();
}

} // namespace

OvuFind3DPoint::~OvuFind3DPoint() = default;

// The pixel and input go on unchanged; only the choice of projects differs from the overloads
// below.
bool OvuFind3DPoint::DoFind(OvmFiles* files, int viewId, OvvDrawMethodManager* manager, const double input[3],
                            ScreenPoint pixel, double output[3]) {
    return DoFindFilesManager(OneProject(files), viewId, manager, input, pixel, output);
}

bool OvuFind3DPoint::DoFindFilesManager(int viewId, OvvDrawMethodManager* manager, const double input[3],
                                        ScreenPoint pixel, double output[3]) {
    return DoFindFilesManager(DrawnProjects(manager, viewId), viewId, manager, input, pixel, output);
}

// Runs up to two passes over the same projects and stops at the first that finds a point, so the
// wide pass cannot replace a hit of the tight one.
bool OvuFind3DPoint::DoFindFilesManager(const std::vector<int>& ids, int viewId, OvvDrawMethodManager* manager,
                                        const double input[3], ScreenPoint pixel, double output[3]) {
    if (!IsView(manager, viewId))
        return false;
    // Once the view is accepted, output holds the input point even when the search fails. With a
    // refused view it is left untouched.
    for (int axis = 0; axis < 3; ++axis)
        output[axis] = input[axis];
    const auto& view = manager->GetViewInfo(viewId);
    const auto& clipPlanes = manager->GetClipPlanes(viewId);
    // A tight square and depth first; a wider and looser second pass catches a point between the pixels.
    for (const auto& [halfSquare, tolerance] :
         {std::pair{kFirstHalfSquare, kFirstDepthTolerance}, std::pair{kSecondHalfSquare, kSecondDepthTolerance}}) {
        // Each pass gets its own finder, so nothing the tight pass met is carried into the wide
        // one.
        finders::PointFinder finder(view, clipPlanes, manager->GetDrawScale(), input, pixel, halfSquare, tolerance);
        manager->AcceptFilesManager(&finder, viewId, ids);
        if (finder.IsFound()) {
            finder.GetFound().GetComponents(output);
            return true;
        }
    }
    return false;
}

// Wraps the one project in a list; direction, side and gap are only interpreted by the finder at
// the end of the chain.
bool OvuFind3DPoint::DoFindVerticalNearestPoint(OvmFiles* files, int viewId, OvvDrawMethodManager* manager,
                                                const double input[3], FindVertical_SearchDirection direction,
                                                double side, double gap, double output[3]) {
    return DoFindVerticalNearestPointFilesManager(OneProject(files), viewId, manager, input, direction, side, gap,
                                                  output);
}

bool OvuFind3DPoint::DoFindVerticalNearestPointFilesManager(int viewId, OvvDrawMethodManager* manager,
                                                            const double input[3],
                                                            FindVertical_SearchDirection direction, double side,
                                                            double gap, double output[3]) {
    return DoFindVerticalNearestPointFilesManager(DrawnProjects(manager, viewId), viewId, manager, input, direction,
                                                  side, gap, output);
}

// A single pass, without the second try that DoFindFilesManager makes.
bool OvuFind3DPoint::DoFindVerticalNearestPointFilesManager(const std::vector<int>& ids, int viewId,
                                                            OvvDrawMethodManager* manager, const double input[3],
                                                            FindVertical_SearchDirection direction, double side,
                                                            double gap, double output[3]) {
    if (!IsView(manager, viewId))
        return false;
    finders::VerticalNearestPointFinder finder(input, direction, side, gap);
    manager->AcceptFilesManager(&finder, viewId, ids);
    // Unlike in DoFindFilesManager, output is not filled with the input first: it keeps the
    // caller's values when nothing is found.
    if (!finder.IsFound())
        return false;
    finder.GetBest().GetComponents(output);
    return true;
}

// Needs no view id, so the manager is only handed on to the finder and no view check is made.
bool OvuFind3DPoint::DoFindMinMaxRoughHeightInRect(OvmFiles* files, OvvDrawMethodManager* manager, double minX,
                                                   double minY, double maxX, double maxY, double& lowest,
                                                   double& highest) {
    return DoFindMinMaxRoughHeightInRectFilesManager(OneProject(files), manager, minX, minY, maxX, maxY, lowest,
                                                     highest);
}

bool OvuFind3DPoint::DoFindMinMaxRoughHeightInRectFilesManager(OvvDrawMethodManager* manager, double minX, double minY,
                                                               double maxX, double maxY, double& lowest,
                                                               double& highest) {
    return DoFindMinMaxRoughHeightInRectFilesManager(DrawnProjects(), manager, minX, minY, maxX, maxY, lowest, highest);
}

// Collects plain heights; DoFindMinMaxHeightPointInRectFilesManager is the variant that returns
// whole points and takes height limits.
bool OvuFind3DPoint::DoFindMinMaxRoughHeightInRectFilesManager(const std::vector<int>& ids,
                                                               OvvDrawMethodManager* manager, double minX, double minY,
                                                               double maxX, double maxY, double& lowest,
                                                               double& highest) {
    finders::MinMaxRoughHeightFinder finder(manager, minX, minY, maxX, maxY);
    VisitProjects(ids, finder);
    // Both results are written together or not at all, so a caller never gets a new lowest beside
    // an old highest.
    if (!BothFound(finder.lowest, finder.highest))
        return false;
    lowest = finder.lowest;
    highest = finder.highest;
    return true;
}

bool OvuFind3DPoint::DoFindMinMaxHeightPointInRect(OvmFiles* files, OvvDrawMethodManager* manager, double minX,
                                                   double minY, double maxX, double maxY, double floor, double ceiling,
                                                   OvbCoord3& lowest, OvbCoord3& highest) {
    return DoFindMinMaxHeightPointInRectFilesManager(OneProject(files), manager, minX, minY, maxX, maxY, floor, ceiling,
                                                     lowest, highest);
}

// Takes all drawn projects, without regard to which view draws them.
bool OvuFind3DPoint::DoFindMinMaxHeightPointInRectFilesManager(OvvDrawMethodManager* manager, double minX, double minY,
                                                               double maxX, double maxY, double floor, double ceiling,
                                                               OvbCoord3& lowest, OvbCoord3& highest) {
    return DoFindMinMaxHeightPointInRectFilesManager(DrawnProjects(), manager, minX, minY, maxX, maxY, floor, ceiling,
                                                     lowest, highest);
}

bool OvuFind3DPoint::DoFindMinMaxHeightPointInRectFilesManager(const std::vector<int>& ids,
                                                               OvvDrawMethodManager* manager, double minX, double minY,
                                                               double maxX, double maxY, double floor, double ceiling,
                                                               OvbCoord3& lowest, OvbCoord3& highest) {
    // The limits floor and ceiling go to the finder along with the rectangle, so they take part in
    // the visit itself and are not applied to the result afterwards.
    finders::MinMaxHeightPointFinder finder(manager, minX, minY, maxX, maxY, floor, ceiling);
    VisitProjects(ids, finder);
    // The test is on the finder's heights, while the values returned below are the points stored
    // beside them.
    if (!BothFound(finder.lowest, finder.highest))
        return false;
    lowest = finder.lowestPoint;
    highest = finder.highestPoint;
    return true;
}

} // namespace ovbase
