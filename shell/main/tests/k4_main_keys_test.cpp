// What the main window hands to the current radio without a window: the keys it takes from the
// focused control and what they become, the wheel in whole notches, the Recall menu's captions.

#include "shell/bases/k4_main_keys.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QVariant>

#include <limits>
#include <optional>

using namespace kivo::shell;

TEST(MainWindowKeys, TheRadioTakesItsKeysAndLeavesTheRestToTheFocusedControl)
{
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<TRadioKey> expected;
    };
    const Case cases[] = {
        {"a digit, as its character", Qt::Key_7, none, "7", TRadioKey{u'7', Qt::Key_7, false}},
        {"a keypad digit", Qt::Key_3, keypad, "3", TRadioKey{u'3', Qt::Key_3, true}},
        {"the decimal separator", Qt::Key_Period, none, ".", TRadioKey{u'.', Qt::Key_Period, false}},
        {"the comma when it is not the separator", Qt::Key_Comma, none, ",", TRadioKey{QChar(), Qt::Key_Comma, false}},
        {"the keypad point", Qt::Key_Period, keypad, ".", TRadioKey{u'.', Qt::Key_Period, true}},
        {"Enter", Qt::Key_Return, none, "\r", TRadioKey{QChar(), Qt::Key_Return, false}},
        {"keypad Enter", Qt::Key_Enter, keypad, "\r", TRadioKey{QChar(), Qt::Key_Enter, true}},
        {"Esc", Qt::Key_Escape, none, "\x1b", TRadioKey{QChar(), Qt::Key_Escape, false}},
        {"Backspace", Qt::Key_Backspace, none, "\b", TRadioKey{QChar(), Qt::Key_Backspace, false}},
        {"Delete", Qt::Key_Delete, none, "", TRadioKey{QChar(), Qt::Key_Delete, false}},
        {"Print", Qt::Key_Print, none, "", TRadioKey{QChar(), Qt::Key_Print, false}},
        {"Left", Qt::Key_Left, none, "", TRadioKey{QChar(), Qt::Key_Left, false}},
        {"Right", Qt::Key_Right, none, "", TRadioKey{QChar(), Qt::Key_Right, false}},
        {"Shift+Left is Page Up", Qt::Key_Left, shift, "", TRadioKey{QChar(), Qt::Key_PageUp, false}},
        {"Shift+Right is Page Down", Qt::Key_Right, shift, "", TRadioKey{QChar(), Qt::Key_PageDown, false}},
        {"keypad *", Qt::Key_Asterisk, keypad, "*", TRadioKey{QChar(), Qt::Key_Asterisk, true}},
        {"keypad +", Qt::Key_Plus, keypad, "+", TRadioKey{QChar(), Qt::Key_Plus, true}},
        {"keypad -", Qt::Key_Minus, keypad, "-", TRadioKey{QChar(), Qt::Key_Minus, true}},
        {"Ctrl+F, a mode letter", Qt::Key_F, ctrl, "\x06", TRadioKey{QChar(), Qt::Key_F, false}},
        {"Ctrl+Y", Qt::Key_Y, ctrl, "\x19", TRadioKey{QChar(), Qt::Key_Y, false}},
        {"Ctrl+B is no mode letter", Qt::Key_B, ctrl, "\x02", std::nullopt},
        {"F without Ctrl is a letter of a text", Qt::Key_F, none, "f", std::nullopt},
        {"+ on the main rows", Qt::Key_Plus, none, "+", std::nullopt},
        {"Page Up itself", Qt::Key_PageUp, none, "", std::nullopt},
        {"Up", Qt::Key_Up, none, "", std::nullopt},
        {"Alt+7", Qt::Key_7, Qt::AltModifier, "", std::nullopt},
        {"Ctrl+7: the key, not the character", Qt::Key_7, ctrl, "7", TRadioKey{QChar(), Qt::Key_7, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RadioKeyFor(c.key, c.modifiers, c.text, u'.'), c.expected) << c.what;

    // With a comma separator the comma is the character and the period a key.
    EXPECT_EQ(RadioKeyFor(Qt::Key_Comma, none, ",", u','), (TRadioKey{u',', Qt::Key_Comma, false}));
    EXPECT_EQ(RadioKeyFor(Qt::Key_Period, none, ".", u','), (TRadioKey{QChar(), Qt::Key_Period, false}));
}

TEST(MainWindowKeys, AControlTaggedMinus999KeepsItsKeys)
{
    QObject plain;
    QObject tagged;
    tagged.setProperty(kTagProperty, QVariant(kKeepKeysTag));
    QObject other;
    other.setProperty(kTagProperty, QVariant(5));
    EXPECT_FALSE(KeepsKeys(nullptr));
    EXPECT_FALSE(KeepsKeys(&plain));
    EXPECT_TRUE(KeepsKeys(&tagged));
    EXPECT_FALSE(KeepsKeys(&other));
}

TEST(WheelNotches, OneStepPerNotchAndSmallDeltasAddUp)
{
    struct Case {
        const char* what;
        std::initializer_list<int> deltas;
        std::initializer_list<int> notches; // after each delta
    };
    const Case cases[] = {
        {"a notch away", {120}, {1}},
        {"a notch towards the listener", {-120}, {-1}},
        {"three notches at once", {360}, {3}},
        {"a fine wheel's half notch is nothing yet", {-60}, {0}},
        {"two half notches make one", {-60, -60}, {0, -1}},
        {"fine steps add up and the rest is kept", {40, 40, 50, 40, 40, 30}, {0, 0, 1, 0, 0, 1}},
        {"turning back starts the count again", {100, -30, -100}, {0, 0, -1}},
        {"no turn", {0}, {0}},
    };
    for (const Case& c : cases) {
        TWheelNotches wheel;
        auto expected = c.notches.begin();
        int step = 0;
        for (int delta : c.deltas) {
            EXPECT_EQ(wheel.Add(delta), *expected) << c.what << ", delta " << step;
            ++expected;
            ++step;
        }
    }
    TWheelNotches wild;
    EXPECT_EQ(wild.Add(std::numeric_limits<int>::max()), 1000) << "a delta beyond any wheel is bounded";
    EXPECT_EQ(wild.Add(std::numeric_limits<int>::max()), 1000);
}

TEST(RecallMenu, CaptionsShowTheFrequencyInKilohertzCutTo16Characters)
{
    struct Case {
        int n;
        qint64 hz;
        QString caption;
    };
    const Case cases[] = {
        {1, 7100000, "&1      7,100.00"},
        {2, 153000, "&2        153.00"},
        {3, 9580500, "&3      9,580.50"},
        {4, 29999999, "&4     30,000.00"},
        {10, 7100000, "&10      7,100.0"}, // the tenth loses its last digit
        {5, 0, ""},
        {6, -5, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecallCaption(c.n, c.hz), c.caption) << c.n;
        EXPECT_LE(RecallCaption(c.n, c.hz).size(), 16);
    }
}
