#pragma once

#include "ovbase/dialogs/OvuProjectRevisionDialogUtil.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <QMessageBox>
#include <QString>

namespace ovbase::dialogs {

inline QString UpdateNoticeText(const wchar_t* key) {
    return QString::fromWCharArray(OrvaneBaseEnv::LoadStringFromOVBasePool(L"UpdateNoticeDialog", key));
}

/// `text` with its first "%s" replaced by `argument`; a pool text is never used as a format.
inline QString SubstituteText(const QString& text, const QString& argument) {
    return QString::fromStdWString(
        OvuProjectRevisionDialogUtil::Substitute(text.toStdWString(), argument.toStdWString()));
}

/// The title of every window of the update check, with the product name when there is one.
inline QString UpdateNoticeTitle(const std::wstring& productName) {
    const QString title = UpdateNoticeText(L"Title");
    return productName.empty() ? title : title + " - " + QString::fromStdWString(productName);
}

inline void ShowUpdateWarning(QWidget* owner, const QString& text, const QString& title) {
    QMessageBox::warning(owner, title, text);
}

} // namespace ovbase::dialogs
