/*
 * Makes a Qt::Tool window above its owner holding a Taudiocontrols of its own, placed at the given
 * point; every hide, closing included, emits Hidden with the frame's position.
 */
#include "audio/window/audio_controls_form.h"

#include <QVBoxLayout>

namespace kivo::audio {

Taudiocontrolsform::Taudiocontrolsform(QWidget* owner, QPoint at)
    : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("Taudiocontrolsform"));
    setWindowTitle(QStringLiteral("Audio Controls"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    controls = new Taudiocontrols(this);
    layout->addWidget(controls);
    move(at);
}

void Taudiocontrolsform::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit Hidden(pos());
}

} // namespace kivo::audio

#include "moc_audio_controls_form.cpp"
