#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tobolar");
    QMainWindow w;
    w.setWindowTitle("Tobolar");
    w.show();
    return app.exec();
}
