#include "netcompanion/window/k4_net3.h"

#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace kivo::net {

namespace {

// A line of the overlay, with the size hints that fitting the overlay asks for at every new
// line, without measuring its text again: a label of fixed size (the time) answers that size,
// the other keeps the hints of the few lines it shows in turn, each measured once.
class TDeskLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override { return hints().first; }
    QSize minimumSizeHint() const override { return hints().second; }

protected:
    void changeEvent(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
            kept_.clear();
            break;
        default:
            break;
        }
        QLabel::changeEvent(event);
    }

private:
    static constexpr int kKeptLines = 32;
    using Hints = std::pair<QSize, QSize>; // size hint, minimum size hint

    Hints hints() const
    {
        if (minimumSize() == maximumSize())
            return {minimumSize(), minimumSize()};
        auto found = kept_.constFind(text());
        if (found == kept_.cend()) {
            if (kept_.size() >= kKeptLines)
                kept_.clear();
            found = kept_.insert(text(), {QLabel::sizeHint(), QLabel::minimumSizeHint()});
        }
        return *found;
    }

    mutable QHash<QString, Hints> kept_;
};

} // namespace

TfrmKnetDesk::TfrmKnetDesk(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmKnetDesk"));
    setWindowTitle(QStringLiteral("KIVO Net"));
    // The desktop's colour behind the caption-text colour, as a window caption shows it.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
    setPalette(pal);
    setAutoFillBackground(true);

    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    lblTime_ = new TDeskLabel(this);
    lblTime_->setObjectName(QStringLiteral("lblTime"));
    lblProp_ = new TDeskLabel(this);
    lblProp_->setObjectName(QStringLiteral("lblProp"));
    for (QLabel* label : {lblTime_, lblProp_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    fit();
}

void TfrmKnetDesk::SetDeskTime(const QString& text)
{
    if (lblTime_->text() == text)
        return;
    // The time label keeps a fixed size that holds any time of the same form (every digit as
    // wide as the widest), so that the next second repaints the label alone and lays nothing
    // out again; only a new form (another day's name, a longer date) is measured, and only a
    // longer one makes the label, and the window, grow.
    QString form = text;
    for (QChar& c : form)
        if (c.isDigit())
            c = u'0';
    bool grows = false;
    if (form != timeForm_) {
        timeForm_ = form;
        const QSize room = timeRoom(form);
        grows = room.width() > lblTime_->minimumWidth() || room.height() != lblTime_->minimumHeight();
        if (grows)
            lblTime_->setFixedSize(room.expandedTo(lblTime_->minimumSize()));
    }
    lblTime_->setText(text);
    if (grows)
        fit();
}

QSize TfrmKnetDesk::timeRoom(const QString& form) const
{
    const QFontMetrics metrics(lblTime_->font());
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    QString widestForm = form;
    widestForm.replace(u'0', widest);
    const QMargins margins = lblTime_->contentsMargins();
    return metrics.size(Qt::TextSingleLine, widestForm) + QSize(margins.left() + margins.right() + 2 * lblTime_->margin(),
                                                                margins.top() + margins.bottom() + 2 * lblTime_->margin());
}

void TfrmKnetDesk::SetDeskLine(const QString& text)
{
    if (lblProp_->text() == text)
        return;
    lblProp_->setText(text);
    fit();
}

QString TfrmKnetDesk::DeskTime() const
{
    return lblTime_->text();
}

QString TfrmKnetDesk::DeskLine() const
{
    return lblProp_->text();
}

void TfrmKnetDesk::fit()
{
    // Sized to its contents.
    adjustSize();
}

void TfrmKnetDesk::changeEvent(QEvent* event)
{
    // Another font: the next time is measured again.
    if (event->type() == QEvent::FontChange)
        timeForm_.clear();
    QWidget::changeEvent(event);
}

void TfrmKnetDesk::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace kivo::net

#include "moc_k4_net3.cpp"
