#pragma once

#include <QApplication>
#include <QHeaderView>
#include <QWidget>

#include <functional>

namespace testing_support {

/// The one QApplication of a test program, on the offscreen platform, so that no display is needed.
QApplication& TestApplication();

/// Calls `act` with the first modal dialog once it is open (waiting at most `timeoutMs`), from the event loop.
void WhenModalOpens(const std::function<void(QWidget&)>& act, int timeoutMs = 5000);

/// Clicks the middle of a header section, after a pause long enough that two clicks are not one double click.
void ClickHeaderSection(QHeaderView& header, int column);

} // namespace testing_support
