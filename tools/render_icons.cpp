// Build-time generator: draws the program's icon from its SVG in the sizes
// the icon theme expects, as <OUTPUT>/hicolor/<N>x<N>/apps/lumarind.png.
//
//   render_icons ICON.svg OUTPUT_FOLDER
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: render_icons ICON.svg OUTPUT_FOLDER\n";
        return 2;
    }
    QSvgRenderer renderer{QString(argv[1])};
    if (!renderer.isValid()) {
        std::cerr << "render_icons: cannot read " << argv[1] << '\n';
        return 1;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QString("%1/hicolor/%2x%2/apps").arg(argv[2]).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        if (!QDir().mkpath(folder) || !image.save(folder + "/lumarind.png")) {
            std::cerr << "render_icons: cannot write " << folder.toStdString() << '\n';
            return 1;
        }
    }
    return 0;
}
