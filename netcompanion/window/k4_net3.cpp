#include "netcompanion/window/k4_net3.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace kivo::net {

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
    lblTime_ = new QLabel(this);
    lblTime_->setObjectName(QStringLiteral("lblTime"));
    lblProp_ = new QLabel(this);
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
    lblTime_->setText(text);
    fit();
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

void TfrmKnetDesk::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace kivo::net
