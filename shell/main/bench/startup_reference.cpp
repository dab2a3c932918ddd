// The bare toolkit's start, for the start-up benchmark to measure the main program against: a
// main window with ten menus, a status bar and a document area, shown, painted once and then
// closed from the event loop, as the main program does when its start is only measured (its
// window is up, painted, when it closes). A window closed before its first paint would leave
// the drawing of the window, and the memory it is drawn into, out of the reference's figures.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QSize>
#include <QStringList>
#include <QTimer>

namespace {

// Closes the window from the event loop once it has been painted.
class CloseWhenPainted : public QObject {
public:
    explicit CloseWhenPainted(QWidget* window)
        : QObject(window)
        , window_(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint && !closing_) {
            closing_ = true;
            QTimer::singleShot(0, window_, &QWidget::close);
        }
        return false;
    }

private:
    QWidget* window_;
    bool closing_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Reference"));
    for (int m = 1; m <= 10; ++m) {
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Menu %1").arg(m));
        for (int a = 1; a <= 5; ++a)
            menu->addAction(QStringLiteral("Command %1.%2").arg(m).arg(a));
    }
    for (int p = 1; p <= 4; ++p)
        window.statusBar()->addWidget(new QLabel(QStringLiteral("Panel %1").arg(p)));
    window.setCentralWidget(new QMdiArea);
    QSize size(800, 600);
    if (argc > 1) {
        const QStringList wh = QString::fromLocal8Bit(argv[1]).split(u'x');
        if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
            size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    window.resize(size);
    new CloseWhenPainted(&window);
    window.show();
    return app.exec();
}
