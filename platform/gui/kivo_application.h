#pragma once

// The application object of every windowed program of the suite. An error that escapes an
// event handler is caught here: it is handed to the error sink (the activity log, once the
// program has one), shown to the user in a message box, and the program goes on running.

#include <QApplication>

#include <exception>
#include <functional>

namespace kivo {

class KivoApplication : public QApplication {
    Q_OBJECT
public:
    KivoApplication(int& argc, char** argv);

    // Called with every caught error before it is shown; the activity log installs itself here.
    using ErrorSink = std::function<void(const std::exception&)>;
    void setErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

    // Shows a caught error; the default is a modal message box. Tests replace it.
    using ErrorPresenter = std::function<void(const QString& className, const QString& message)>;
    void setErrorPresenter(ErrorPresenter presenter) { presenter_ = std::move(presenter); }
    const ErrorPresenter& errorPresenter() const { return presenter_; }
    // The default presenter: a modal message box over the active window.
    static void showErrorBox(const QString& className, const QString& message);

    bool notify(QObject* receiver, QEvent* event) override;

    // Handles an error caught outside event dispatch (in main(), in a callback) the same way.
    void handleError(const std::exception& e);

    static KivoApplication* instance();

private:
    ErrorSink sink_;
    ErrorPresenter presenter_;
    bool presenting_ = false;
};

} // namespace kivo
