#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QString>

namespace ovbase::dialogs {

/// The face of the update dialogs' layouts, and its size in points. The face is not a font but the name of the
/// system's own dialog font, and this is the size that font is used at.
inline constexpr const char* DIALOG_FONT_FACE = "MS Shell Dlg";
inline constexpr int DIALOG_FONT_POINTS = 8;

/// The font that `face` at `points` stands for here: the system's dialog face is the platform's general user-interface
/// font at the platform's own size; any other face is taken as named.
inline QFont TemplateFont(const QString& face = DIALOG_FONT_FACE, int points = DIALOG_FONT_POINTS) {
    if (face.compare(QLatin1String(DIALOG_FONT_FACE), Qt::CaseInsensitive) == 0)
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return QFont(face, points);
}

} // namespace ovbase::dialogs
