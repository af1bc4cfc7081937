#include "app/ui/AppIcon.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "assets/Assets.h"

namespace lumarind {

QIcon AppIcon()
{
    const auto svg = AssetBytes("lumarind", "svg");
    QSvgRenderer renderer(QByteArray::fromRawData(reinterpret_cast<const char*>(svg.data()),
                                                  static_cast<qsizetype>(svg.size())));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace lumarind
