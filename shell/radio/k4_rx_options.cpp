#include "shell/radio/k4_rx_options.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kivo::radio {

namespace {

constexpr int kRowGap = 10;       // below each row
constexpr int kFieldGap = 15;     // between a text field's caption and the field
constexpr int kSectionGap = 20;   // before the check boxes
constexpr int kMinimumPanelWidth = 400;
constexpr int kMinimumPanelHeight = 200;

} // namespace

TfrmRxOptions::TfrmRxOptions(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRxOptions"));
    setWindowTitle(tr("Options"));
    auto* layout = new QVBoxLayout(this);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("pnlOptions"));
    layout->addWidget(panel_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk_ = new QPushButton(tr("Ok"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(tr("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmRxOptions::LoadOptions(const QString& text)
{
    qDeleteAll(panel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    list_ = TRxOptionsList(text);
    // The options of one kind in list order, with their index in the list.
    auto each = [this](TRxOptionsList::Kind kind, const auto& make) {
        const std::vector<TRxOptionsList::Option>& options = list_.options();
        for (int i = 0; i < static_cast<int>(options.size()); ++i)
            if (options[static_cast<std::size_t>(i)].kind == kind)
                make(i, options[static_cast<std::size_t>(i)]);
    };
    each(TRxOptionsList::Text, [this](int i, const TRxOptionsList::Option& o) {
        auto* caption = new QLabel(o.caption, panel_);
        caption->setObjectName(QStringLiteral("lbl_") + o.name);
        auto* field = new QLineEdit(o.value, panel_);
        field->setObjectName(o.name);
        field->setAccessibleName(o.caption);
        caption->setBuddy(field);
        connect(field, &QLineEdit::textChanged, this, [this, i](const QString& value) { list_.setValue(i, value); });
    });
    // The radio buttons share the panel and so make one exclusive group.
    each(TRxOptionsList::RadioChoice, [this](int i, const TRxOptionsList::Option& o) {
        auto* choice = new QRadioButton(o.caption, panel_);
        choice->setObjectName(o.name);
        choice->setChecked(TRxOptionsList::isYes(o.value));
        connect(choice, &QRadioButton::toggled, this, [this, i](bool ticked) {
            if (ticked)
                list_.selectRadio(i, true);
        });
    });
    each(TRxOptionsList::Check, [this](int i, const TRxOptionsList::Option& o) {
        auto* check = new QCheckBox(o.caption, panel_);
        check->setObjectName(o.name);
        check->setChecked(TRxOptionsList::isYes(o.value));
        connect(check, &QCheckBox::toggled, this, [this, i](bool ticked) { list_.setChecked(i, ticked); });
    });
    layOut();
}

// The panel's proportions: a fifth of its width on either side, the first row a fifth of its
// height down. The panel is made large enough that every caption fits at the program's font.
void TfrmRxOptions::layOut()
{
    const QList<QWidget*> children = panel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int fieldWidth = 0;  // a caption or field of the text options
    int choiceWidth = 0; // a radio button or check box
    int height = 0;
    bool checks = false;
    for (QWidget* w : children) {
        const QSize hint = w->sizeHint();
        if (qobject_cast<QLabel*>(w)) {
            fieldWidth = std::max(fieldWidth, hint.width());
            continue;
        }
        if (!qobject_cast<QLineEdit*>(w))
            choiceWidth = std::max(choiceWidth, hint.width());
        height += hint.height() + kRowGap;
        if (!checks && qobject_cast<QCheckBox*>(w)) {
            checks = true;
            height += kSectionGap;
        }
    }
    // Usable width = 3/5 of the panel: it holds a caption and a field side by side, or a choice.
    const int usable = std::max({2 * (fieldWidth + 5) + kFieldGap, choiceWidth, kMinimumPanelWidth * 3 / 5});
    const int wp = usable * 5 / 3 + 3;
    const int hp = std::max(kMinimumPanelHeight, (height * 5 + 2) / 3 + 1);
    panel_->setFixedSize(wp, hp);

    const int left = wp / 5;
    const int width = wp - 2 * (wp / 5);
    int y = hp / 5;
    const int half = width / 2 - 5;
    for (QWidget* w : children) {
        if (auto* field = qobject_cast<QLineEdit*>(w)) {
            const int h = field->sizeHint().height();
            if (QWidget* caption = panel_->findChild<QWidget*>(QStringLiteral("lbl_") + field->objectName(),
                                                                Qt::FindDirectChildrenOnly))
                caption->setGeometry(left, y, half, h);
            field->setGeometry(left + half + kFieldGap, y, half, h);
            y += h + kRowGap;
        }
    }
    bool firstCheck = true;
    for (QWidget* w : children) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w))
            continue;
        if (firstCheck && qobject_cast<QCheckBox*>(w)) {
            firstCheck = false;
            y += kSectionGap;
        }
        const int h = w->sizeHint().height();
        w->setGeometry(left, y, width, h);
        y += h + kRowGap;
    }

    // Tab goes through the options in the order they are shown, then to the buttons.
    QWidget* previous = nullptr;
    for (QWidget* w : children) {
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, w);
        else
            w->setFocus();
        previous = w;
    }
    if (previous)
        setTabOrder(previous, btnOk_);
    setTabOrder(btnOk_, btnCancel_);
    adjustSize();
}

QString TfrmRxOptions::Edit(QWidget* parent, const QString& text, const QString& modelShortName)
{
    TfrmRxOptions dialog(parent);
    dialog.setWindowTitle(modelShortName + QStringLiteral(" Options"));
    dialog.LoadOptions(text);
    // The radio is being opened under the wait cursor; the user answers with the arrow.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (waiting)
        QApplication::restoreOverrideCursor();
    return ok ? dialog.OptionsText() : text;
}

} // namespace kivo::radio

#include "moc_k4_rx_options.cpp"
