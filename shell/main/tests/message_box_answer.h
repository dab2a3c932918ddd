#pragma once

// Runs `action`, which shows a message box, answers the box and returns its text (empty when
// none came within two seconds).

#include "tests/support/kivo_test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

inline QString answerMessageBox(const std::function<void()>& action)
{
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    poll.start(20);
    action();
    kivo::test::waitUntil([&] { return !text.isEmpty(); });
    return text;
}
