#pragma once

// Project files store these as numbers, so a variable may hold a value that has no name here.
namespace ovbase {

enum class RefModelViewMode : int { Edges = 0, FacesAndEdges = 1, Faces = 2, SemiTransparent = 3 };

/// Kept for the host, which draws the 2D drawing models.
enum class DwgRenderMode : int { Default = -1 };

/// A set of flags for one family of primitive elements.
enum PrimitiveDisplayMode : int {
    kPrimitiveHidden = 0,
    kPrimitiveFaces = 1,
    kPrimitiveTransparent = 2,
    kPrimitiveAxis = 4,
    kPrimitiveUnlit = 16
};

constexpr PrimitiveDisplayMode operator|(PrimitiveDisplayMode a, PrimitiveDisplayMode b) {
    return static_cast<PrimitiveDisplayMode>(static_cast<int>(a) | static_cast<int>(b));
}

enum class PlaneDisplayType : int { Normal = 0, GroupColor = 1, Texture = 2 };
enum class PipeDisplayType : int { Normal = 0, GroupColor = 1, StandardColor = 2, Axis = 3, Texture = 4 };
enum class SteelDisplayType : int { Normal = 0, GroupColor = 1 };
enum class DuctDisplayType : int { Normal = 0, GroupColor = 1, StandardColor = 2, Axis = 3 };

enum class DrawShape : int { Square = 0, Circle = 1, Box = 2 };

/// Whether point clouds are drawn for responsiveness or for speed of completion.
enum class DrawWay : int { ForLargePointNum = 0, Fine = 1, Auto = 2 };

/// How far the point-cloud pass of a view came.
enum DrawStatus : int {
    kDrawComplete = 0,   ///< Also while it is running.
    kDrawUnfinished = 1, ///< Out of time; a later frame goes on.
    kDrawAborted = 2     ///< Given up; the rest of the frame is skipped.
};

/// The first three are set by the host; the others lie halfway between.
enum class LineWeight : int { Normal = 0, Thick = 1, Thickest = 2, Thin = 3, NormalToThick = 4, ThickToThickest = 5 };

/// The quantity that colours the points of a live sensor.
enum class DynamicSensorColoringMethod : int {
    Solid = 0,
    X = 1,
    Y = 2,
    Z = 3,
    Intensity = 4,
    Azimuth = 5,
    Elevation = 6,
    Depth = 7,
    LaserID = 8,
    DepthDifference = 9 ///< From the sensor's reference depth data.
};
enum class DynamicSensorColorType : int { Gray = 0, Hue = 1, Custom = 2 };

} // namespace ovbase
