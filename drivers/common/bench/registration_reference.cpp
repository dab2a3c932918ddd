// The floor of a command-line program of the suite: Qt Core loaded, an application object made
// from the arguments, and nothing else. The registration benchmark measures kivo4regsvr
// against it.

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return app.arguments().isEmpty() ? 1 : 0;
}
