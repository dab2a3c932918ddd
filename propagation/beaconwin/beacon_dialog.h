#pragma once

// What the beacon window's dialogs share: how they are shown (exec(), unless a caller such as a
// test runs them itself) and their "Ok" and "Cancel" row.

#include <QDialog>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace kivo::propagation {

using TRunBeaconDialog = std::function<int(QDialog& dialog)>;

inline int RunBeaconDialog(const TRunBeaconDialog& run, QDialog& dialog)
{
    return run ? run(dialog) : dialog.exec();
}

// The row of "Ok" (accepts, the default button) and "Cancel" (rejects) at the dialog's right.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

} // namespace kivo::propagation
