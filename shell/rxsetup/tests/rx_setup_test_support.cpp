#include "shell/rxsetup/tests/rx_setup_test_support.h"

#include "shell/rxsetup/k4_rx_setup.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace kivo::rxsetup::test {

bool registerBuiltPlugin(const QString& file)
{
    // A name without a folder is taken from the program folder.
    const QString path = file.contains(u'/') ? file : kivo::test::programFolder() + QLatin1Char('/') + file;
    return kivo::test::runBuiltProgram(QStringLiteral("kivo4regsvr"), {QStringLiteral("-q"), path}) == 0;
}

bool registerR8AndTestDrivers()
{
    // The test driver is only registered once the R8 driver has been registered.
    return registerBuiltPlugin(QStringLiteral("kivo_r8ab.so")) && registerBuiltPlugin(QStringLiteral(KIVO_TEST_PLUGIN_FILE));
}

QString builtRegistrationTool()
{
    return kivo::test::programFolder() + QStringLiteral("/kivo4regsvr");
}

QString standInRegistrationTool(const QString& pidFile, const QByteArray& wait)
{
    // The script writes its shell's pid ($$) and runs the wait text. exec then replaces the shell
    // with the real program, passing the same arguments, so the written pid stays that of the
    // running registration.
    return kivo::test::writeScript(kivo::test::homeFolder() + QStringLiteral("/stand-in regsvr"),
                                   "echo $$ > \"" + pidFile.toUtf8() + "\"\n" + wait + "exec \""
                                       + builtRegistrationTool().toUtf8() + "\" \"$@\"\n");
}

qint64 pidIn(const QString& pidFile)
{
    QFile f(pidFile);
    // A missing or unreadable file, or text that is not a number, gives 0.
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

namespace {

// Reads go straight to the user backend. Each write first counts down left_, and once it has run
// out the write is dropped and lastWriteOk reports false. With failFrom 1 the first write goes
// through and every later one fails.
class FaultyStore : public registry::Backend {
public:
    explicit FaultyStore(int failFrom)
        : inner_(registry::makeUserBackend()), left_(failFrom) {}

    bool keyExists(const QStringList& key) override { return inner_->keyExists(key); }
    QStringList subKeys(const QStringList& key) override { return inner_->subKeys(key); }
    QStringList valueNames(const QStringList& key) override { return inner_->valueNames(key); }
    registry::Value value(const QStringList& key, const QString& name) override { return inner_->value(key, name); }

    void createKey(const QStringList& key) override
    {
        if (mayWrite())
            inner_->createKey(key);
    }
    void setValue(const QStringList& key, const QString& name, const registry::Value& value) override
    {
        if (mayWrite())
            inner_->setValue(key, name, value);
    }
    bool deleteValue(const QStringList& key, const QString& name) override { return mayWrite() && inner_->deleteValue(key, name); }
    bool deleteTree(const QStringList& key) override { return mayWrite() && inner_->deleteTree(key); }
    void replaceTree(const QStringList& key, const registry::KeyContents& contents) override
    {
        if (mayWrite())
            inner_->replaceTree(key, contents);
    }
    // ok_ records only the most recent write attempt.
    bool lastWriteOk() const override { return ok_ && inner_->lastWriteOk(); }

private:
    bool mayWrite()
    {
        // The count is compared before it is lowered, so failFrom writes pass. It keeps falling
        // below zero, so every later write fails too.
        ok_ = left_-- > 0;
        return ok_;
    }

    std::shared_ptr<registry::Backend> inner_;
    int left_;
    bool ok_ = true;
};

} // namespace

std::shared_ptr<registry::Backend> installFaultyStore(int failFrom)
{
    auto store = std::make_shared<FaultyStore>(failFrom);
    // The store becomes the current user backend until it is replaced, and it is returned so the
    // caller can hold it.
    registry::Registry::setCurrentUserBackend(store);
    return store;
}

void listen(TfrmRxSetup& wizard, Told& told)
{
    wizard.model().setRegistrationTool(builtRegistrationTool());
    // tell is replaced so that messages are recorded instead of shown. told is captured by
    // reference and must outlive the wizard.
    wizard.tell = [&told](QMessageBox::Icon icon, const QString& text) {
        told.icons << icon;
        told.texts << text;
    };
}

void whenWizardShown(std::function<void(TfrmRxSetup&)> drive)
{
    // A zero timer runs once an event loop turns, which is after the wizard's modal loop has
    // started, so drive runs inside that loop.
    QTimer::singleShot(0, [drive] {
        // The QPointer becomes null if drive deletes the wizard.
        QPointer<TfrmRxSetup> wizard;
        kivo::test::waitUntil([&] {
            wizard = qobject_cast<TfrmRxSetup*>(QApplication::activeModalWidget());
            return wizard && wizard->isVisible();
        });
        if (!wizard) {
            ADD_FAILURE() << "the set-up wizard was not shown";
            return;
        }
        drive(*wizard);
        // A wizard that drive left open is rejected so that its modal loop can return.
        if (wizard && wizard->isVisible()) {
            ADD_FAILURE() << "the set-up wizard is still open";
            wizard->reject();
        }
    });
}

void clickNext(TfrmRxSetup& wizard)
{
    // nextId is -1 on the last page, where Finish is clicked instead of Next.
    QAbstractButton* next = wizard.button(wizard.nextId() == -1 ? QWizard::FinishButton : QWizard::NextButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QApplication::processEvents();
}

void clickBack(TfrmRxSetup& wizard)
{
    QTest::mouseClick(wizard.button(QWizard::BackButton), Qt::LeftButton);
    QApplication::processEvents();
}

QWidget* gridEditor(TfrmRxSetup& wizard, int row, int column)
{
    auto* grid = wizard.findChild<QTableWidget*>(QStringLiteral("grid"));
    // The editor names are indexed by column: 0 is the name, 1 the driver, 2 the port.
    static const char* const names[] = {"edGridName", "cbGridDriver", "cbGridPort"};
    const auto open = [&]() -> QWidget* {
        QApplication::processEvents();
        // Editors that earlier cells scheduled for deletion are deleted first, so that a stale one
        // is not found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* editor : grid->viewport()->findChildren<QWidget*>(QLatin1String(names[column]))) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    };
    grid->setCurrentCell(row, column);
    if (QWidget* editor = open())
        return editor;
    // The cell was selected already.
    grid->editItem(grid->item(row, column));
    return open();
}

void screenshot(QWidget& widget, const QString& name)
{
    // Screenshots are taken only when this environment variable names a folder.
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_RXSETUP");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QApplication::processEvents();
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace kivo::rxsetup::test
