/*
 * Builds the audio control frame: a row of four tape buttons, the DSP and band-pass drop-down
 * buttons, and four sliders in a grid. Each tape button's click is re-emitted as TapeClicked with
 * its TTapeButton, and every slider change refreshes the sliders' tooltips. The buttons are kept
 * in tape_ at the index indexOf gives, which lets SetEnabledButtons and EnabledButtons turn a bit
 * set of TTapeButton values into enabled states and back. ShowSliders sets all four positions with
 * their signals blocked, so listeners are not told, and refreshes the hints itself.
 */
#include "audio/window/audio_controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace kivo::audio {

namespace {

// The TTapeButton values are combined as bits in a mask, so each is mapped to a slot 0 to 3 of
// tape_; any other value maps to slot 0.
int indexOf(TTapeButton button)
{
    switch (button) {
    case tbPlay: return 0;
    case tbPause: return 1;
    case tbStop: return 2;
    case tbRecord: return 3;
    }
    return 0;
}

QSlider* slider(QWidget* parent, const char* name, int low, int high, int position)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(low, high);
    s->setValue(position);
    s->setMinimumWidth(60);
    return s;
}

} // namespace

// With thousands, 5000 becomes "5,000" in a locale that groups by commas; without, it stays
// "5000".
QString SliderHint(const QString& text, int position, bool thousands)
{
    QLocale locale;
    if (!thousands)
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return text + locale.toString(position);
}

Taudiocontrols::Taudiocontrols(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Taudiocontrols"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    navTape = new QWidget(this);
    navTape->setObjectName(QStringLiteral("navTape"));
    auto* tapeRow = new QHBoxLayout(navTape);
    tapeRow->setContentsMargins(0, 0, 0, 0);
    tapeRow->setSpacing(1);
    const struct {
        TTapeButton button;
        const char* name;
        QStyle::StandardPixmap icon;
        const char* hint;
    } buttons[] = {
        {tbPlay, "navTapePlay", QStyle::SP_MediaPlay, "Play"},
        {tbPause, "navTapePause", QStyle::SP_MediaPause, "Pause"},
        {tbStop, "navTapeStop", QStyle::SP_MediaStop, "Stop"},
        {tbRecord, "navTapeRecord", QStyle::SP_DialogYesButton, "Record"},
    };
    for (const auto& b : buttons) {
        auto* t = new QToolButton(navTape);
        t->setObjectName(QLatin1String(b.name));
        t->setToolTip(QLatin1String(b.hint));
        // No standard icon is used for Record: it is drawn as a 10-pixel red disc on a transparent
        // 16-pixel square.
        if (b.button == tbRecord) {
            // A red dot, as tape recorders mark it.
            QPixmap dot(16, 16);
            dot.fill(Qt::transparent);
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0xD0, 0x20, 0x20));
            p.setPen(Qt::NoPen);
            p.drawEllipse(3, 3, 10, 10);
            t->setIcon(QIcon(dot));
        } else {
            t->setIcon(style()->standardIcon(b.icon));
        }
        t->setAutoRaise(false);
        tapeRow->addWidget(t);
        tape_[indexOf(b.button)] = t;
        const TTapeButton which = b.button;
        // The button is captured by value, so each lambda emits its own button.
        connect(t, &QToolButton::clicked, this, [this, which] { emit TapeClicked(which); });
    }
    grid->addWidget(navTape, 0, 0);

    btnDSP = new QToolButton(this);
    btnDSP->setObjectName(QStringLiteral("btnDSP"));
    // InstantPopup opens the menu on a plain click, with no separate arrow to press.
    btnDSP->setPopupMode(QToolButton::InstantPopup);
    btnDSP->setText(QStringLiteral("DSP Off"));
    btnDSP->setMinimumWidth(76);
    btnBP = new QToolButton(this);
    btnBP->setObjectName(QStringLiteral("btnBP"));
    btnBP->setPopupMode(QToolButton::InstantPopup);
    btnBP->setText(QStringLiteral("BP Off"));
    btnBP->setMinimumWidth(66);
    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->setSpacing(2);
    buttonsRow->addWidget(btnDSP);
    buttonsRow->addWidget(btnBP);
    grid->addLayout(buttonsRow, 0, 1);

    // Depth 1 to 10 starting at 1, level position 1 to 100 starting at 100, low cut 10 to 5000
    // starting at 50, high cut 100 to 5500 starting at 5500.
    trackDSPA = slider(this, "trackDSPA", 1, 10, 1);
    trackDSPB = slider(this, "trackDSPB", 1, 100, 100);
    trackLowF = slider(this, "trackLowF", 10, 5000, 50);
    trackHighF = slider(this, "trackHighF", 100, 5500, 5500);
    // One page step moves a cut by 100 Hz.
    trackLowF->setPageStep(100);
    trackHighF->setPageStep(100);
    grid->addWidget(trackDSPA, 1, 0);
    grid->addWidget(trackDSPB, 2, 0);
    grid->addWidget(trackLowF, 1, 1);
    grid->addWidget(trackHighF, 2, 1);
    for (QSlider* s : {trackDSPA, trackDSPB, trackLowF, trackHighF})
        connect(s, &QSlider::valueChanged, this, &Taudiocontrols::updateHints);
    // The tooltips are filled once here, since no value has changed yet.
    updateHints();
}

void Taudiocontrols::SetEnabledButtons(unsigned buttons)
{
    for (TTapeButton b : {tbPlay, tbPause, tbStop, tbRecord})
        tape_[indexOf(b)]->setEnabled((buttons & b) != 0);
}

unsigned Taudiocontrols::EnabledButtons() const
{
    unsigned out = 0;
    for (TTapeButton b : {tbPlay, tbPause, tbStop, tbRecord})
        if (tape_[indexOf(b)]->isEnabled())
            out |= b;
    return out;
}

QToolButton* Taudiocontrols::TapeButton(TTapeButton button) const
{
    return tape_[indexOf(button)];
}

void Taudiocontrols::ShowSliders(int depth, int levelPosition, int lowCut, int highCut)
{
    // The blockers keep valueChanged from firing, so updateHints is called directly below; they
    // are lifted when the method returns.
    const QSignalBlocker a(trackDSPA), b(trackDSPB), l(trackLowF), h(trackHighF);
    trackDSPA->setValue(depth);
    trackDSPB->setValue(levelPosition);
    trackHighF->setValue(highCut);
    trackLowF->setValue(lowCut);
    updateHints();
}

void Taudiocontrols::updateHints()
{
    trackDSPA->setToolTip(SliderHint(QStringLiteral("DSP Depth "), trackDSPA->value(), false));
    trackDSPB->setToolTip(SliderHint(QStringLiteral("DSP Level "), trackDSPB->value(), false));
    trackLowF->setToolTip(SliderHint(QStringLiteral("BandPass Low Cut "), trackLowF->value(), true));
    trackHighF->setToolTip(SliderHint(QStringLiteral("BandPass High Cut "), trackHighF->value(), true));
}

void Taudiocontrols::SetMenus(QMenu* dsp, QMenu* bandPass)
{
    // Passing null removes a button's menu, which is how the window moves the menus between
    // frames.
    btnDSP->setMenu(dsp);
    btnBP->setMenu(bandPass);
}

} // namespace kivo::audio

#include "moc_audio_controls.cpp"
