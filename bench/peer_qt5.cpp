// relaytap's two windows written with Qt 5 widgets, as a program written straight on that
// toolkit would make them: a peer for start-up and memory only (no message box). Form1's frame
// at 236,156 and a 696 x 480 window, "showform2" at 81,54 where the bench looks for the first
// paint, a tool bar of two flat tool buttons, the same icon; Form2 made and never shown.
#include "image/IconFile.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <cstdint>

extern const std::uint8_t kIconFile[];
extern const std::size_t kIconFileSize;

namespace {

void Place(QWidget& form, int left, int top, const char* caption) {
    form.setWindowTitle(caption);
    // move() places a top-level window's frame; resize() sizes the window inside it.
    form.move(left, top);
    form.resize(696, 480);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    image::IconImage pixels = image::DecodeIcon({kIconFile, kIconFileSize});
    QImage icon(pixels.rgba.data(), pixels.width, pixels.height, pixels.width * 4,
                QImage::Format_RGBA8888);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    QWidget form2;
    Place(form2, 294, 254, "Form2");
    QPushButton relaytap("relaytap", &form2);
    relaytap.setGeometry(113, 76, 75, 25);

    QWidget form1;
    Place(form1, 236, 156, "Form1");
    QToolBar bar(&form1);
    bar.setMovable(false);
    bar.setIconSize(QSize(16, 16));
    bar.setGeometry(0, 0, 696, 29);
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(&bar); // the tool bar owns it
        button->setAutoRaise(true);
        button->setFixedSize(23, 22);
        bar.addWidget(button);
    }
    QPushButton showForm2("showform2", &form1);
    showForm2.setGeometry(81, 54, 75, 25);
    QObject::connect(&showForm2, &QPushButton::clicked, [&form2] { form2.show(); });

    form1.show();
    return app.exec();
}
