// The bare toolkit's start, for the start-up benchmark to measure the main program against: a
// main window with ten menus, a status bar and a document area, shown and then closed as soon
// as the event loop runs, as the main program does when its start is only measured.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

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
    window.resize(800, 600);
    window.show();
    QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}
