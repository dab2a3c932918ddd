// The Receiver Properties dialog worked through its widgets: the editor of each kind over its
// cell, lists that start above item 1, what OK and Cancel hand back, and the keyboard.

#include "shell/radio/kivo_rxprop.h"

#include "shell/radio/kivo_rxprop_datetime.h"
#include "shell/radio/tests/radio_test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

using namespace kivo::radio;
using kivo::drivers::TControlBlock;

namespace {

constexpr int kSquelch = 2, kBand = 4, kTimerOn = 5, kRate = 7, kClock = 9;

std::int32_t packed(const QDateTime& dt)
{
    return PropertyDateTimeValue(dt);
}

// A receiver with one property of each kind, and a control that is no property.
void fill(TPropertiesTable& t)
{
    auto property = [&t](int n, const char* name, std::uint8_t kind, std::int32_t value) -> TControlBlock& {
        t.flag(n) = TPropertiesTable::kFlagProperty;
        TControlBlock& b = t.block(n);
        b.Name = QLatin1String(name);
        b.Kind = kind;
        b.Value = value;
        b.Settings = 1;
        return b;
    };
    t.block(1).Name = "Mode";
    TControlBlock& squelch = property(kSquelch, "Squelch", kivo::drivers::ckRange, 20);
    squelch.Min = 0;
    squelch.Max = 100;
    squelch.Step = 5;
    TControlBlock& band = property(kBand, "Band", kivo::drivers::ckItemLabel, 4);
    band.Min = 3;
    band.Max = 5;
    for (int k = 1; k <= 5; ++k)
        band.itemLabel(k) = QStringLiteral("%1 m").arg(k * 10);
    property(kTimerOn, " Timer On", kivo::drivers::ckDateTime, 0);
    TControlBlock& rate = property(kRate, "Rate", kivo::drivers::ckItemValue, 1);
    rate.Min = 1;
    rate.Max = 2;
    rate.itemValue(1) = 300;
    property(kClock, "Clock", kivo::drivers::ckDateTime, packed(QDateTime(QDate(2026, 12, 14), QTime(13, 44))));
}

class RxPropDialog : public testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<TRxProp>(nullptr, TRxPropOwner{[](TPropertiesTable& t) { fill(t); },
                                                                 [this](const TPropertiesTable& t) {
                                                                     applied.push_back(std::make_unique<TPropertiesTable>(t));
                                                                 }});
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        grid = dialog->grid();
    }
    template <class T>
    T* widget(const char* name)
    {
        return dialog->findChild<T*>(QLatin1String(name));
    }
    QString cell(int row) { return grid->item(row, 1)->text(); }
    void select(int row) { grid->setCurrentCell(row, 1); }

    std::unique_ptr<TRxProp> dialog;
    QTableWidget* grid = nullptr;
    std::vector<std::unique_ptr<TPropertiesTable>> applied;
};

} // namespace

TEST_F(RxPropDialog, ShowsOneRowPerPropertyWithItsValue)
{
    EXPECT_EQ(dialog->windowTitle(), "Receiver Properties");
    ASSERT_EQ(grid->rowCount(), 5);
    ASSERT_EQ(grid->columnCount(), 2);
    QStringList names;
    for (int r = 0; r < grid->rowCount(); ++r)
        names << grid->item(r, 0)->text();
    EXPECT_EQ(names, (QStringList{"Squelch", "Band", " Timer On", "Rate", "Clock"}));
    EXPECT_EQ(cell(0), "20");
    EXPECT_EQ(cell(1), "40 m");
    EXPECT_EQ(cell(2), "00:00") << "a zero date-time is midnight, time only";
    EXPECT_EQ(cell(3), "") << "an item value has no text";
    EXPECT_EQ(cell(4), PropertyDateTimeText(dialog->table().block(kClock).Value, kivo::rtl::DateFormatSettings::system()));
    EXPECT_TRUE(cell(4).endsWith("  13:44"));
    EXPECT_EQ(dialog->activeEditor(), nullptr);
    auto* apply = widget<QPushButton>("btnApply");
    ASSERT_NE(apply, nullptr);
    EXPECT_TRUE(apply->isHidden());
    EXPECT_FALSE(apply->isEnabled());
    // Nothing is cut off: both columns hold the widest name.
    EXPECT_GE(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance(" Timer On"));
    EXPECT_NEAR(grid->columnWidth(0), grid->columnWidth(1), 1);
}

TEST_F(RxPropDialog, EachKindGetsItsEditorAndOKHandsBackExactlyTheChangedControls)
{
    select(0);
    auto* spin = widget<QSpinBox>("spinEdit");
    ASSERT_EQ(dialog->activeEditor(), spin);
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 100);
    EXPECT_EQ(spin->singleStep(), 5);
    EXPECT_EQ(spin->style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, spin), 300);
    EXPECT_EQ(spin->value(), 20);
    EXPECT_TRUE(grid->visualItemRect(grid->item(0, 1)).contains(spin->geometry())) << "over its cell";
    EXPECT_EQ(dialog->table().flag(kSquelch), 1) << "showing the editor is no change";
    spin->stepBy(3);
    EXPECT_EQ(cell(0), "35");

    // The list shows items Min..Max: item 4 of a list from 3 is its second entry.
    select(1);
    EXPECT_TRUE(spin->isHidden());
    auto* list = widget<QComboBox>("listBox");
    ASSERT_EQ(dialog->activeEditor(), list);
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    EXPECT_EQ(items, (QStringList{"30 m", "40 m", "50 m"}));
    EXPECT_EQ(list->currentIndex(), 1);
    list->setCurrentIndex(2);
    EXPECT_EQ(cell(1), "50 m");

    // A zero date-time is a time of day: only the time picker shows.
    select(2);
    auto* picker = widget<ThvDTPicker>("dtPicker");
    ASSERT_EQ(dialog->activeEditor(), picker);
    EXPECT_TRUE(picker->datePicker()->isHidden());
    EXPECT_EQ(picker->timePicker()->time(), QTime(0, 0));
    picker->timePicker()->setTime(QTime(6, 30));
    EXPECT_EQ(cell(2), "06:30");

    // The item value kinds have no editor.
    select(3);
    EXPECT_EQ(dialog->activeEditor(), nullptr);

    // A dated value shows its date; a date before 2000 cannot be chosen.
    select(4);
    ASSERT_EQ(dialog->activeEditor(), picker);
    EXPECT_FALSE(picker->datePicker()->isHidden());
    EXPECT_EQ(picker->datePicker()->date(), QDate(2026, 12, 14));
    EXPECT_EQ(picker->datePicker()->minimumDate(), QDate(2000, 1, 1));
    select(0);

    widget<QPushButton>("btnClose")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(applied.size(), 1u);
    const TPropertiesTable& t = *applied[0];
    EXPECT_EQ(t.flag(1), 0);
    EXPECT_EQ(t.flag(kSquelch), -1);
    EXPECT_EQ(t.block(kSquelch).Value, 35);
    EXPECT_EQ(t.flag(kBand), -1);
    EXPECT_EQ(t.block(kBand).Value, 5) << "entry 2 of a list from item 3";
    EXPECT_EQ(t.flag(kTimerOn), -1);
    EXPECT_EQ(t.block(kTimerOn).Value, packed(QDateTime(QDate(1999, 1, 1), QTime(6, 30))));
    EXPECT_EQ(t.flag(kRate), 1);
    EXPECT_EQ(t.flag(kClock), 1) << "opened, not changed";
}

TEST_F(RxPropDialog, CancelHandsBackNothing)
{
    select(0);
    widget<QSpinBox>("spinEdit")->stepBy(1);
    EXPECT_EQ(dialog->table().flag(kSquelch), -1);
    widget<QPushButton>("btnCancel")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(applied.empty());
}

TEST_F(RxPropDialog, TheKeyboardAloneEditsAValue)
{
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    grid->setFocus();
    grid->setCurrentCell(1, 0);
    // Right to the value: the list opens over it with the focus; Down chooses the next item,
    // Enter leaves it for the grid.
    QTest::keyClick(grid, Qt::Key_Right);
    auto* list = widget<QComboBox>("listBox");
    ASSERT_EQ(dialog->activeEditor(), list);
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(cell(1), "50 m");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dialog->activeEditor(), nullptr);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_TRUE(dialog->isVisible()) << "Enter in the editor does not close the dialog";
    // Up in the grid goes to the squelch; its spin box takes Page Up, Tab leaves it.
    QTest::keyClick(grid, Qt::Key_Up);
    auto* spin = widget<QSpinBox>("spinEdit");
    ASSERT_EQ(dialog->activeEditor(), spin);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(cell(0), "25");
    QTest::keyClick(spin, Qt::Key_Tab);
    EXPECT_EQ(dialog->activeEditor(), nullptr);
    // F2 opens the editor again; Enter from the grid is OK.
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_EQ(dialog->activeEditor(), spin);
    QTest::keyClick(spin, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0]->block(kBand).Value, 5);
    EXPECT_EQ(applied[0]->block(kSquelch).Value, 25);
}

TEST(RxPropPicker, TheDateAndTheTimeEachKeepTheOther)
{
    ThvDTPicker picker;
    int changes = 0;
    QObject::connect(&picker, &ThvDTPicker::OnChange, [&] { ++changes; });
    picker.SetValue(packed(QDateTime(QDate(2026, 12, 14), QTime(13, 44))));
    EXPECT_EQ(changes, 0) << "setting the value is no change";
    picker.timePicker()->setTime(QTime(7, 5));
    EXPECT_EQ(PropertyDateTime(picker.Value()), QDateTime(QDate(2026, 12, 14), QTime(7, 5)));
    picker.datePicker()->setDate(QDate(2027, 1, 2));
    EXPECT_EQ(PropertyDateTime(picker.Value()), QDateTime(QDate(2027, 1, 2), QTime(7, 5)));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(picker.Text(), PropertyDateTimeText(picker.Value(), kivo::rtl::DateFormatSettings::system()));
}

// A picture of the dialog with the date-time picker open on a dated value, for a person to look
// at: taken only when KIVO_SCREENSHOT_DIALOGS names a folder for it.
TEST_F(RxPropDialog, Screenshot)
{
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIALOGS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set KIVO_SCREENSHOT_DIALOGS to take the picture";
    select(4);
    auto* picker = widget<ThvDTPicker>("dtPicker");
    ASSERT_EQ(dialog->activeEditor(), picker);
    EXPECT_GE(picker->datePicker()->width(), picker->datePicker()->sizeHint().width()) << "the date is not cut off";
    EXPECT_TRUE(dialog->grab().save(folder + "/rx_properties_date.png"));
}
