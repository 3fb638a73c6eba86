#pragma once

#include "ovbase/foundation/OvuLog.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>

namespace ovbase::dialogs {

/// Runs `work` on the application's thread and waits for it to end. False, with an ERROR entry, when there is no
/// QApplication to run it on.
inline bool RunOnUiThread(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application))
        return Fail("the dialogs need a QApplication");
    if (QThread::currentThread() == application->thread())
        work();
    else
        QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
    return true;
}

} // namespace ovbase::dialogs
