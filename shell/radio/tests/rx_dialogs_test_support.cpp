#include "shell/radio/tests/rx_dialogs_test_support.h"

#include "shell/radio/k4_rx_options.h"
#include "shell/radio/kivo_rxprop.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace kivo::radio::test {

template <class D>
DialogAnswerer<D>::DialogAnswerer(std::function<void(D& dialog)> answer)
    : answer_(std::move(answer))
    , timer_(new QTimer)
{
    timer_->setInterval(20);
    QObject::connect(timer_, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ++answered_;
        QPointer<D> guard(dialog);
        answer_(*dialog);
        // An answer that left it open: it is not answered again.
        if (guard && guard->isVisible())
            guard->reject();
    });
    timer_->start();
}

template <class D>
DialogAnswerer<D>::~DialogAnswerer()
{
    delete timer_;
}

template class DialogAnswerer<TfrmRxOptions>;
template class DialogAnswerer<TRxProp>;

void pressOk(TfrmRxOptions& dialog)
{
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
}

} // namespace kivo::radio::test
