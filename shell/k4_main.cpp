#include "k4_main.h"

#include <QMdiArea>
#include <QStatusBar>

namespace {
TKIVO4MF* g_mainWindow = nullptr;
}

TKIVO4MF::TKIVO4MF(QWidget* parent)
    : QMainWindow(parent)
{
    g_mainWindow = this;
    setObjectName(QStringLiteral("KIVO4MF"));
    setWindowTitle(QStringLiteral("KIVO 4"));
    auto* mdi = new QMdiArea(this);
    mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdi);
    statusBar();
    resize(1024, 700);
}

TKIVO4MF::~TKIVO4MF()
{
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

TKIVO4MF* TKIVO4MF::instance()
{
    return g_mainWindow;
}
