#include "app/ui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumarind {

QIcon AppIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3d, 0x5a, 0x80));
        painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
        painter.setBrush(QColor(0xc5, 0xd1, 0xe8));
        painter.drawRect(QRectF(s * 0.14, s * 0.14, s * 0.72, s * 0.72));
        painter.setBrush(QColor(0xf4, 0xb9, 0x42));
        painter.drawEllipse(QPointF(s * 0.66, s * 0.34), s * 0.09, s * 0.09);
        QPainterPath mountain;
        mountain.moveTo(s * 0.14, s * 0.86);
        mountain.lineTo(s * 0.40, s * 0.46);
        mountain.lineTo(s * 0.56, s * 0.66);
        mountain.lineTo(s * 0.68, s * 0.54);
        mountain.lineTo(s * 0.86, s * 0.86);
        mountain.closeSubpath();
        painter.setBrush(QColor(0x29, 0x3f, 0x5e));
        painter.drawPath(mountain);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace lumarind
