#pragma once

// Drives the wizard's window as a user would, offscreen: it answers the wizard's questions and
// boxes from tables the test sets, and keeps what the wizard told.

#include "datawizard/wizard/k4dsi_1.h"
#include "tests/support/kivo_test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QStringList>

#include <gtest/gtest.h>

namespace kivo::dsi::test {

class TWizardDriver {
public:
    explicit TWizardDriver(TfrmDSI& form)
        : form_(form)
    {
        form_.tell = [this](QMessageBox::Icon, const QString& text) { told << text; };
        form_.ask = [this](const QString& text) {
            asked << text;
            return answerYes;
        };
        form_.askTemplateName = [this](const QString& offered) {
            offeredTemplateNames << offered;
            return templateName.isEmpty() ? offered : templateName;
        };
        form_.setFileChooser([this](const TFileEdit& edit, const QString&) {
            chosenIn << edit.objectName();
            return chosenFile;
        });
    }

    TfrmDSI& form() { return form_; }
    template <class T>
    T* child(const char* name) const
    {
        T* w = form_.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAbstractButton* button(QWizard::WizardButton which) const { return form_.button(which); }
    bool canGoOn() const
    {
        QAbstractButton* b = button(form_.nextId() < 0 ? QWizard::FinishButton : QWizard::NextButton);
        return b->isVisible() && b->isEnabled();
    }

    void chooseMode(TDsiRoute route) { child<QRadioButton>(qPrintable(QStringLiteral("rgSelectMode%1").arg(int(route))))->click(); }
    void next() { button(QWizard::NextButton)->click(); }
    void back() { button(QWizard::BackButton)->click(); }
    void setTarget(const QString& path) { child<TFileEdit>("edNewData")->setText(path); }
    // Waits for `page` (the creation runs on a thread of its own).
    bool reach(int page, int timeoutMs = 30000)
    {
        return kivo::test::waitUntil([&] { return form_.currentId() == page; }, timeoutMs);
    }
    // Mode page to the new database's file page.
    void startRoute(TDsiRoute route)
    {
        chooseMode(route);
        next();
    }
    // A whole route with the editors left as they are, up to the last page.
    bool runTo(TDsiRoute route, const QString& target)
    {
        startRoute(route);
        setTarget(target);
        for (int guard = 0; guard < 8 && form_.currentId() != tabShowProgress && form_.currentId() != tabFinished; ++guard)
            next();
        return reach(tabFinished);
    }
    // Saves a picture of the window when KIVO_SCREENSHOT_DIR names a folder.
    void shoot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        form_.grab().save(dir + QStringLiteral("/kivo4dsi_") + name + QStringLiteral(".png"));
    }

    QStringList told;
    QStringList asked;
    bool answerYes = true;
    QString templateName;
    QStringList offeredTemplateNames;
    QString chosenFile;
    QStringList chosenIn;

private:
    TfrmDSI& form_;
};

} // namespace kivo::dsi::test
