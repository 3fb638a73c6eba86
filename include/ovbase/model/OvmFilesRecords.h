#pragma once

#include "ovbase/model/OvmFiles.h"

#include <string>

namespace ovbase {

/// A note that the host wants appended to a project file that is not loaded.
struct OvmFiles::NoteInfo {
    std::wstring name;
    bool visible = true;
    int id = -1;
    std::wstring text;
    /// The point that the note is about, in project coordinates (mm).
    double position[3] = {};
    double vectorU[3] = {};
    double vectorV[3] = {};
    /// The label's offset (mm) from `position` along the unit vectors of U, V and U x V.
    double uvPosition[3] = {};
    std::wstring category;
    std::wstring symbol;
    bool useCommon = true;
    bool showText = true;
    double textHeight = 0.0;
    unsigned char fontColor[3] = {};
    bool showBackground = false;
    unsigned char backColor[4] = {};
    unsigned char leaderColor[3] = {};
    int lineWeight = -1;
    std::wstring uuid;
};

/// A dimension that the host wants appended to a project file that is not loaded.
struct OvmFiles::DimensionInfo {
    std::wstring name;
    bool visible = true;
    int id = -1;
    std::wstring directionType;
    std::wstring pickElement1Type;
    std::wstring pickElement2Type;
    double pickPoint1[3] = {};
    double pickPoint2[3] = {};
    double origin[3] = {};
    double normal[3] = {};
    double vectorU[3] = {};
    std::wstring category;
    bool useCommon = true;
    double textHeight = 0.0;
    unsigned char fontColor[3] = {};
    bool showBackground = false;
    unsigned char backColor[4] = {};
    unsigned char leaderColor[3] = {};
    int lineWeight = -1;
    std::wstring uuid;
};

} // namespace ovbase
