#include "Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace ovbase;

namespace {

constexpr double kHalfFieldOfView = 0.5; // radians, vertically

OvbCoord3 Corner(const double box[2][3], int corner) {
    return {box[corner & 1][0], box[(corner >> 1) & 1][1], box[(corner >> 2) & 1][2]};
}

OvbVector3 Forward(double yaw, double pitch) {
    return {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch)};
}

} // namespace

void Camera::Frame(const double box[2][3], bool inside) {
    const auto at = [&](double x, double y, double z) {
        return OvbCoord3(box[0][0] + x * (box[1][0] - box[0][0]), box[0][1] + y * (box[1][1] - box[0][1]),
                         box[0][2] + z * (box[1][2] - box[0][2]));
    };
    m_size = std::max({box[1][0] - box[0][0], box[1][1] - box[0][1], box[1][2] - box[0][2], 1.0});
    m_target = at(0.5, 0.5, 0.5);
    if (!inside) {
        CentreOn(box);
        return;
    }
    // As a scanner set up by one corner sees the room, looking across to the far side; zooming out leaves the box
    // through that corner, which lies well inside the box of the points.
    const OvbCoord3 eye = at(0.3, 0.3, 0.5);
    m_target = at(0.75, 0.75, 0.4);
    const OvbVector3 view = m_target - eye;
    m_distance = std::max(view.Length(), 10.0);
    m_yaw = std::atan2(view[1], view[0]);
    m_pitch = std::asin(std::clamp(-view[2] / m_distance, -1.0, 1.0));
}

double Camera::DistanceThatShows(const double box[2][3]) const {
    // A corner c shows when, seen from the eye at the target less d along the view, its sideways and upward offsets
    // are within the field of view at its depth: |offset| <= tan(half field) * (d + forward . (c - target)). The
    // largest d that a corner needs frames them all.
    const OvbVector3 forward = Forward(m_yaw, m_pitch);
    const OvbVector3 right = (forward * OvbVector3(0, 0, 1)).Normalize();
    const OvbVector3 up = right * forward;
    const double tanUp = std::tan(kHalfFieldOfView);
    const double tanSide = tanUp * m_width / m_height;
    double distance = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const OvbVector3 offset = Corner(box, corner) - m_target;
        const double ahead = forward % offset;
        distance =
            std::max({distance, std::abs(up % offset) / tanUp - ahead, std::abs(right % offset) / tanSide - ahead});
    }
    return std::max(distance, 10.0);
}

void Camera::CentreOn(const double box[2][3]) {
    // Seen in perspective, the near half of a box takes more of the picture than the far half: the target moves
    // across the view until the box's picture is as far from the top as from the bottom, and from either side, and
    // the eye then comes as near as shows it all. Each move changes the picture a little less.
    constexpr int kRounds = 6;
    constexpr double kMargin = 1.04;
    const OvbVector3 forward = Forward(m_yaw, m_pitch);
    const OvbVector3 right = (forward * OvbVector3(0, 0, 1)).Normalize();
    const OvbVector3 up = right * forward;
    for (int round = 0; round < kRounds; ++round) {
        m_distance = DistanceThatShows(box);
        const OvbCoord3 eye = Eye();
        double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
        for (int corner = 0; corner < 8; ++corner) {
            const OvbVector3 offset = Corner(box, corner) - eye;
            const double depth = std::max(forward % offset, 1e-9);
            const double seen[2] = {(right % offset) / depth, (up % offset) / depth};
            for (int axis = 0; axis < 2; ++axis) {
                low[axis] = std::min(low[axis], seen[axis]);
                high[axis] = std::max(high[axis], seen[axis]);
            }
        }
        m_target =
            m_target + right * (0.5 * (low[0] + high[0]) * m_distance) + up * (0.5 * (low[1] + high[1]) * m_distance);
    }
    m_distance = kMargin * DistanceThatShows(box);
}

void Camera::Orbit(double yaw, double pitch) {
    m_yaw += yaw;
    m_pitch = std::clamp(m_pitch + pitch, -1.5, 1.5);
}

void Camera::Pan(double dx, double dy) {
    const double mmPerPixel = 2 * m_distance * std::tan(kHalfFieldOfView) / m_height;
    const OvbVector3 forward = Forward(m_yaw, m_pitch);
    const OvbVector3 right = (forward * OvbVector3(0, 0, 1)).Normalize();
    const OvbVector3 up = right * forward;
    m_target = m_target - right * (dx * mmPerPixel) + up * (dy * mmPerPixel);
}

void Camera::Zoom(double factor) {
    m_distance = std::clamp(m_distance / factor, 10.0, 100 * m_size);
}

void Camera::Resize(int width, int height) {
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
}

OvbCoord3 Camera::Eye() const {
    return m_target - Forward(m_yaw, m_pitch) * m_distance;
}

void Camera::GetModelviewMatrix(int, OvbMatrix4& matrix) {
    const OvbVector3 back = Forward(m_yaw, m_pitch) * -1;
    const OvbVector3 right = (OvbVector3(0, 0, 1) * back).Normalize();
    const OvbVector3 up = back * right;
    const OvbVector3 axes[3] = {right, up, back};
    const OvbVector3 eye = Eye() - OvbCoord3();
    matrix.Initialize();
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row)
            matrix.Value(row, column) = axes[column][row];
        matrix.Value(3, column) = -(axes[column] % eye);
    }
}

void Camera::GetProjectionMatrix(int viewId, OvbMatrix4& matrix) {
    double left, right, bottom, top, zNear, zFar;
    GetFrustum(viewId, left, right, bottom, top, zNear, zFar);
    matrix.SetZero();
    matrix.Value(0, 0) = zNear / right;
    matrix.Value(1, 1) = zNear / top;
    matrix.Value(2, 2) = -(zFar + zNear) / (zFar - zNear);
    matrix.Value(3, 2) = -2 * zFar * zNear / (zFar - zNear);
    matrix.Value(2, 3) = -1;
}

bool Camera::GetFrustum(int, double& left, double& right, double& bottom, double& top, double& zNear, double& zFar) {
    zNear = std::max(m_distance / 100, 10.0);
    zFar = m_distance + 4 * m_size;
    top = zNear * std::tan(kHalfFieldOfView);
    bottom = -top;
    right = top * m_width / m_height;
    left = -right;
    return true;
}

bool Camera::GetViewport(int, int& left, int& right, int& bottom, int& top) {
    left = top = 0;
    right = m_width;
    bottom = m_height;
    return true;
}
