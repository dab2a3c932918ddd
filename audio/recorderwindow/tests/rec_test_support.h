#pragma once

// What the recorder window's tests share: the boxes a window would show, written down and
// answered as the test says, and pictures of the windows for a person to look at.

#include "audio/recorderwindow/rec_message.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QStringList>
#include <QWidget>

#include <deque>

namespace kivo::recorder::test {

class TAskRecorder {
public:
    // The answers to the next boxes, in order; a box beyond them gets its first button.
    std::deque<QMessageBox::StandardButton> answers;
    QStringList told;
    std::vector<QMessageBox::Icon> icons;

    TRecAsk ask()
    {
        return [this](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
            told << text;
            icons.push_back(icon);
            if (!answers.empty()) {
                const QMessageBox::StandardButton b = answers.front();
                answers.pop_front();
                return b;
            }
            for (int bit = 0; bit < 32; ++bit)
                if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(1u << bit)))
                    return static_cast<QMessageBox::StandardButton>(1u << bit);
            return QMessageBox::NoButton;
        };
    }
};

// Keeps a picture of the window when KIVO_SCREENSHOTS names a folder.
inline void keepScreenshot(QWidget* w, const QString& name)
{
    kivo::test::screenshot(*w, name);
}

} // namespace kivo::recorder::test
