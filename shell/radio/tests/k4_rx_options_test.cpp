// The options dialog worked through its widgets: the R8's options, a text field, the keyboard,
// and what Ok and Cancel give back.

#include "shell/radio/k4_rx_options.h"

#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace kivo::radio;

namespace {

const QString kOptionsR8 = QStringLiteral(R"("rg_R8A=N",R8A,"rg_R8B=Y",R8B,"rg_R8",R8,"ck_VHF=N","VHF Convertor Installed")");

template <class T>
T* child(const TfrmRxOptions& d, const char* name)
{
    return d.panel()->findChild<T*>(QLatin1String(name));
}

// Every widget of the panel whole inside it, none over another, and none narrower than its text.
void expectLaidOutWhole(const TfrmRxOptions& d)
{
    const QList<QWidget*> widgets = d.panel()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : widgets) {
        EXPECT_TRUE(d.panel()->rect().contains(w->geometry())) << w->objectName().toStdString();
        EXPECT_GE(w->width(), qobject_cast<QLineEdit*>(w) ? 40 : w->sizeHint().width()) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->sizeHint().height()) << w->objectName().toStdString();
        for (QWidget* other : widgets)
            if (other != w)
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << w->objectName().toStdString() << " over " << other->objectName().toStdString();
    }
}

} // namespace

TEST(RxOptionsDialog, TheR8sOptionsAreARadioGroupAndACheckBox)
{
    TfrmRxOptions d;
    d.LoadOptions(kOptionsR8);
    d.show();
    auto* r8a = child<QRadioButton>(d, "rg_R8A");
    auto* r8b = child<QRadioButton>(d, "rg_R8B");
    auto* r8 = child<QRadioButton>(d, "rg_R8");
    auto* vhf = child<QCheckBox>(d, "ck_VHF");
    ASSERT_TRUE(r8a && r8b && r8 && vhf);
    EXPECT_EQ(r8b->text(), "R8B");
    EXPECT_EQ(vhf->text(), "VHF Convertor Installed");
    EXPECT_TRUE(r8b->isChecked());
    EXPECT_FALSE(r8a->isChecked());
    EXPECT_FALSE(vhf->isChecked());
    // Radio group first, then 20 pixels more before the check box, all at one left margin.
    EXPECT_LT(r8a->y(), r8b->y());
    EXPECT_LT(r8b->y(), r8->y());
    EXPECT_GE(vhf->y() - (r8->y() + r8->height()), 30);
    EXPECT_EQ(r8a->x(), d.panel()->width() / 5);
    EXPECT_EQ(vhf->x(), r8a->x());
    EXPECT_GE(r8a->y(), d.panel()->height() / 5);
    expectLaidOutWhole(d);
    EXPECT_TRUE(kivo::test::screenshot(d, QStringLiteral("rx-options")));
    EXPECT_EQ(d.OptionsText(), kOptionsR8) << "nothing changed: the text as it came";

    r8->click();
    EXPECT_FALSE(r8b->isChecked());
    EXPECT_EQ(d.OptionsText(), R"(rg_R8A=N,R8A,rg_R8B=N,R8B,rg_R8=Y,R8,ck_VHF=N,"VHF Convertor Installed")");
    vhf->click();
    EXPECT_EQ(d.OptionsText(), R"(rg_R8A=N,R8A,rg_R8B=N,R8B,rg_R8=Y,R8,ck_VHF=Y,"VHF Convertor Installed")");

    // Loaded again, the panel holds the new options only.
    d.LoadOptions(QStringLiteral("ck_A=Y,A"));
    EXPECT_EQ(d.panel()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(child<QCheckBox>(d, "ck_A")->isChecked());
}

TEST(RxOptionsDialog, TextFieldsComeFirstWithTheirCaptionsBesideThem)
{
    TfrmRxOptions d;
    d.LoadOptions(QStringLiteral(R"(ck_Log=N,"Log the line","in_Host=den.example","Server host",rg_A=Y,A,in_Port=4000,Port)"));
    d.show();
    auto* host = child<QLineEdit>(d, "in_Host");
    auto* port = child<QLineEdit>(d, "in_Port");
    auto* hostCaption = child<QLabel>(d, "lbl_in_Host");
    auto* a = child<QRadioButton>(d, "rg_A");
    auto* log = child<QCheckBox>(d, "ck_Log");
    ASSERT_TRUE(host && port && hostCaption && a && log);
    EXPECT_EQ(host->text(), "den.example");
    EXPECT_EQ(hostCaption->text(), "Server host");
    EXPECT_EQ(hostCaption->buddy(), host);
    EXPECT_EQ(host->accessibleName(), "Server host");
    EXPECT_EQ(hostCaption->y(), host->y());
    EXPECT_EQ(host->x(), hostCaption->x() + hostCaption->width() + 15);
    EXPECT_EQ(port->y(), host->y() + host->height() + 10);
    EXPECT_LT(port->y(), a->y());
    EXPECT_LT(a->y(), log->y());
    expectLaidOutWhole(d);

    host->setText(QStringLiteral("loft, attic"));
    EXPECT_EQ(d.OptionsText(),
              R"(ck_Log=N,"Log the line","in_Host=loft, attic","Server host",rg_A=Y,A,in_Port=4000,Port)");
}

TEST(RxOptionsDialog, TheKeyboardAloneChoosesTheModelAndTicksTheConverter)
{
    TfrmRxOptions d;
    d.LoadOptions(kOptionsR8);
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    auto* r8b = child<QRadioButton>(d, "rg_R8B");
    // The checked radio button has the focus first; Down moves the choice to the R8.
    r8b->setFocus();
    QTest::keyClick(r8b, Qt::Key_Down);
    EXPECT_TRUE(child<QRadioButton>(d, "rg_R8")->isChecked());
    // Tab to the check box, Space ticks it, Enter is Ok.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), child<QCheckBox>(d, "ck_VHF"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.OptionsText(), R"(rg_R8A=N,R8A,rg_R8B=N,R8B,rg_R8=Y,R8,ck_VHF=Y,"VHF Convertor Installed")");
}

TEST(RxOptionsDialog, OkGivesTheEditedTextAndAnyOtherCloseTheTextAsItCame)
{
    QString caption;
    // Asked while the radio is opened under the wait cursor: answered with the arrow.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape answeredWith = Qt::WaitCursor;
    {
        test::OptionsAnswerer answer([&](TfrmRxOptions& d) {
            caption = d.windowTitle();
            answeredWith = QApplication::overrideCursor()->shape();
            child<QCheckBox>(d, "ck_VHF")->click();
            test::pressOk(d);
        });
        EXPECT_EQ(TfrmRxOptions::Edit(nullptr, kOptionsR8, "R8B"),
                  R"(rg_R8A=N,R8A,rg_R8B=Y,R8B,rg_R8,R8,ck_VHF=Y,"VHF Convertor Installed")");
        EXPECT_EQ(answer.answered(), 1);
    }
    EXPECT_EQ(caption, "R8B Options");
    EXPECT_EQ(answeredWith, Qt::ArrowCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    {
        test::OptionsAnswerer answer([&](TfrmRxOptions& d) {
            child<QCheckBox>(d, "ck_VHF")->click();
            d.findChild<QPushButton*>("btnCancel")->click();
        });
        EXPECT_EQ(TfrmRxOptions::Edit(nullptr, kOptionsR8, "R8B"), kOptionsR8);
    }
    {
        test::OptionsAnswerer answer([&](TfrmRxOptions& d) { QTest::keyClick(&d, Qt::Key_Escape); });
        EXPECT_EQ(TfrmRxOptions::Edit(nullptr, kOptionsR8, "R8B"), kOptionsR8);
    }
    // Nothing the dialog knows: an empty panel, and the text back as it came.
    {
        test::OptionsAnswerer answer([&](TfrmRxOptions& d) {
            EXPECT_TRUE(d.panel()->findChildren<QWidget*>().isEmpty());
            test::pressOk(d);
        });
        EXPECT_EQ(TfrmRxOptions::Edit(nullptr, "speed = 2 , fast", "X"), "speed = 2 , fast");
    }
}
