#pragma once

#include "ovbase/foundation/Export.h"

#include <algorithm>
#include <array>

namespace ovbase {

/// How notes look. Every note has one, and every project has a common one that its notes may use instead.
class OVBASE_API OvvNoteDrawSetting {
public:
    enum AN_NOTE_FONT_MODE : int {
        kFontModeScreenSize = 0, ///< The text keeps its height on the screen.
        kFontModeRealSize = 1,   ///< The text has a height in the model and shrinks with distance.
    };

    OvvNoteDrawSetting() = default;
    OvvNoteDrawSetting(const OvvNoteDrawSetting&) = default;
    OvvNoteDrawSetting& operator=(const OvvNoteDrawSetting&) = default;
    virtual ~OvvNoteDrawSetting() = default;

    void SetShowText(bool showText) { m_showText = showText; }
    bool IsShowText() const { return m_showText; }
    void SetShowBackGround(bool show) { m_showBackground = show; }
    bool IsShowBackGround() const { return m_showBackground; }
    /// A small square around the point that the note is anchored to.
    void SetShowReferencePosition(bool show) { m_showReferencePosition = show; }
    bool IsShowReferencePosition() const { return m_showReferencePosition; }

    void SetNoteFontMode(AN_NOTE_FONT_MODE fontMode) { m_fontMode = fontMode; }
    AN_NOTE_FONT_MODE GetNoteFontMode() const { return m_fontMode; }
    /// In pixels; applies in the screen-size mode.
    void SetTextHeight(double height) { m_textHeight = height; }
    double GetTextHeight() const { return m_textHeight; }
    /// In model units; applies in the real-size mode.
    void SetTextRealHeight(double height) { m_textRealHeight = height; }
    double GetTextRealHeight() const { return m_textRealHeight; }
    /// Width of the leader line in hundredths of a pixel.
    void SetLineWeight(int weight) { m_lineWeight = weight; }
    int GetLineWeight() const { return m_lineWeight; }

    void SetFontColorRGBA(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_fontColor.begin()); }
    const unsigned char* GetFontColorRGBA() const { return m_fontColor.data(); }
    void SetBackColorRGBA(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_backColor.begin()); }
    const unsigned char* GetBackColorRGBA() const { return m_backColor.data(); }
    void SetLeaderColorRGBA(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_leaderColor.begin()); }
    const unsigned char* GetLeaderColorRGBA() const { return m_leaderColor.data(); }

private:
    bool m_showText = true;
    bool m_showBackground = false;
    bool m_showReferencePosition = false;
    AN_NOTE_FONT_MODE m_fontMode = kFontModeScreenSize;
    double m_textHeight = 4.8;
    double m_textRealHeight = 50.0;
    int m_lineWeight = 33;
    std::array<unsigned char, 4> m_fontColor{255, 255, 255, 255};
    std::array<unsigned char, 4> m_backColor{0, 0, 0, 16};
    std::array<unsigned char, 4> m_leaderColor{255, 255, 255, 255};
};

} // namespace ovbase
