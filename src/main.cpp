#include "platform/async.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zerith Dromen");

    QMainWindow window;
    window.setWindowTitle("Zerith Dromen");
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
