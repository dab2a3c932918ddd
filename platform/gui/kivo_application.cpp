#include "platform/gui/kivo_application.h"

#include "platform/rtl/kivo_exceptions.h"

#include <QMessageBox>

namespace kivo {

KivoApplication::KivoApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    presenter_ = &KivoApplication::showErrorBox;
}

void KivoApplication::showErrorBox(const QString& className, const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          message.isEmpty() ? className : message);
}

KivoApplication* KivoApplication::instance()
{
    return qobject_cast<KivoApplication*>(QCoreApplication::instance());
}

bool KivoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleError(e);
    } catch (...) {
        handleError(Error(QStringLiteral("Unknown error")));
    }
    return false;
}

void KivoApplication::handleError(const std::exception& e)
{
    if (sink_) {
        try {
            sink_(e);
        } catch (...) {
            // The sink must not take the program down with it.
        }
    }
    // An error raised while the box for an earlier one is open is logged, not stacked.
    if (presenting_ || !presenter_)
        return;
    presenting_ = true;
    const ErrorDescription d = describeError(e);
    try {
        presenter_(d.className, d.message);
    } catch (...) {
    }
    presenting_ = false;
}

} // namespace kivo

#include "moc_kivo_application.cpp"
