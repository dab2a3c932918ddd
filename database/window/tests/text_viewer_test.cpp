// The text viewer: printing writes one printed line per text line, over as many pages as it
// takes, read back from a PDF with pdftotext; a printer that cannot be opened is an error. The
// main program prints through the module kivo4mod_print.so, loaded the first time it prints.

#include "platform/print/text_print.h"
#include "database/window/text_viewer.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"
#include "tests/support/module_case.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QFile>
#include <QPointer>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kivo::database;
using namespace kivo::print;

namespace {

QString pdfText(const QString& pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(tool.waitForFinished(30000));
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString printToPdf(const QString& text, const QString& file)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(kivo::test::homeFolder() + u'/' + file);
    PrintTextLines(printer, text, QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return printer.outputFileName();
}

} // namespace

TEST(TextViewer, PrintsEveryLineAsOneLineOverAsManyPagesAsItTakes)
{
    struct Case {
        const char* name;
        QStringList lines;
        bool severalPages;
    };
    QStringList many;
    for (int i = 1; i <= 150; ++i)
        many << QStringLiteral("Line %1 of the report  6070 kHz  AM").arg(i, 3, 10, QChar(u'0'));
    const Case cases[] = {
        {"one line", {QStringLiteral("Radio Hutchinson 9.760 MHz")}, false},
        {"blank lines kept", {QStringLiteral("first"), QString(), QString(), QStringLiteral("after two blanks")}, false},
        {"report of several pages", many, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = printToPdf(c.lines.join(u'\n'), QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        const QString text = pdfText(pdf);
        // pdftotext ends each page with a form feed.
        if (c.severalPages)
            EXPECT_GE(text.count(u'\f'), 2);
        else
            EXPECT_EQ(text.count(u'\f'), 1);
        QStringList printed = text.split(u'\n');
        for (QString& l : printed)
            l = l.remove(u'\f').simplified();
        // Every line in order, each on a line of its own (blank lines as blank lines).
        int at = 0;
        for (const QString& line : c.lines) {
            if (line.isEmpty())
                continue;
            const int found = printed.indexOf(line.simplified(), at);
            ASSERT_GE(found, 0) << line.toStdString() << "\n" << text.toStdString();
            at = found + 1;
        }
        if (c.lines.size() == 4)
            EXPECT_GE(printed.indexOf(QStringLiteral("after two blanks")) - printed.indexOf(QStringLiteral("first")), 3);
    }
}

TEST(TextViewer, APrinterThatCannotBeOpenedIsAnError)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(kivo::test::homeFolder() + QStringLiteral("/no such folder/report.pdf"));
    EXPECT_THROW(PrintTextLines(printer, QStringLiteral("text"), QFont()), kivo::InOutError);
}

TEST(TextViewer, ShowsAReportReadOnlyWithPrint)
{
    auto* viewer = new TfrmShowText;
    viewer->setWindowTitle(QStringLiteral("Propagation Report"));
    viewer->memo()->setPlainText(QStringLiteral("Solar flux 142\nK index 2\nA long line that does not wrap in the viewer but scrolls sideways instead, as a report does"));
    viewer->show();
    EXPECT_TRUE(viewer->memo()->isReadOnly());
    EXPECT_EQ(viewer->memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(viewer->btnPrint()->isVisible());
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        viewer->grab().save(folder + QStringLiteral("/text_viewer.png"));
    QPointer<TfrmShowText> alive(viewer);
    viewer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the viewer frees itself when closed";
}

namespace {

using kivo::testing::ModuleCase;

class TextPrintModule : public ::testing::TestWithParam<ModuleCase> {};

// Print in a viewer of a program that does not link the printing: the module's print dialog
// shows (and is cancelled) or the reason the module is missing is said.
TEST_P(TextPrintModule, FirstPrintLoadsTheModuleOrSaysWhatIsMissing)
{
    kivo::testing::ExpectMadeByTheModuleOrTold(GetParam(), QStringLiteral(KIVO_MODULE_FOLDER), [] {
        SetLinkedTextPrinter(nullptr);
        TfrmShowText viewer;
        viewer.memo()->setPlainText(QStringLiteral("Solar flux 142"));
        bool dialogShown = false;
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&dialogShown] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                dialog && dialog->inherits("QPrintDialog")) {
                dialogShown = true;
                dialog->reject();
            }
        });
        cancel.start(20);
        viewer.btnPrintClick();
        return dialogShown;
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, TextPrintModule, ::testing::Values(
    ModuleCase{"ModuleThere", true, "made by the module"},
    ModuleCase{"ModuleMissing", false, "not made: The module kivo4mod_print.so, which prints texts, is missing"}),
    kivo::testing::ModuleCaseName);

} // namespace
