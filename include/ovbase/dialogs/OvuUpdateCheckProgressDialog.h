#pragma once

#include "ovbase/foundation/Export.h"

#include <QDialog>

#include <atomic>
#include <thread>

class QMessageBox;
class QTimer;

namespace ovbase {

class OvuUpdateNoticePrepareDialog;

/// The small window that runs an update check: it fetches the release information on a worker, looks once a second
/// whether the worker has ended, then closes and shows the outcome. Its window cannot be closed by the user.
class OVBASE_API OvuUpdateCheckProgressDialog : public QDialog {
public:
    static constexpr int POLL_INTERVAL_MS = 1000;

    /// `check` outlives the dialog; its modal flag tells a manual check from an automatic one.
    OvuUpdateCheckProgressDialog(OvuUpdateNoticePrepareDialog& check, bool modalCheck, QWidget* parent = nullptr);
    ~OvuUpdateCheckProgressDialog() override;

    /// Whether a progress window for `check` is open.
    static bool IsOpenFor(const OvuUpdateNoticePrepareDialog& check);
    /// Closes the modeless window for `check`, once its fetch has ended, without showing the outcome. A window that
    /// shows the outcome already is left to finish.
    static void EndFor(const OvuUpdateNoticePrepareDialog& check);

protected:
    /// When first shown: applies the environment's overrides, reads the reminder, starts the fetch and the timer.
    virtual bool OnInitDialog();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnPoll();
    void PresentOutcome();
    void ShowVersionInfoLink(QMessageBox& box, const QString& page);

    OvuUpdateNoticePrepareDialog& m_check;
    bool m_modalCheck;
    QTimer* m_timer = nullptr;
    std::jthread m_worker;
    std::atomic<bool> m_workerEnded = false;
    bool m_started = false;
    bool m_presenting = false;
};

} // namespace ovbase
