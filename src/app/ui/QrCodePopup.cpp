#include "app/ui/QrCodePopup.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ui/UiTexts.h"
#include "qrcode/QrCode.h"

namespace lumarind {

namespace texts = ui_texts;

namespace {

// One pixel per module, then enlarged by a whole factor without smoothing:
// every module becomes a square of equal size with sharp edges.
QPixmap codePixmap(const QrCode& code, qreal pixelRatio)
{
    const int quiet = QrCode::kQuietZone;
    const int side = code.Size() + 2 * quiet;
    QImage modules(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        uchar* row = modules.scanLine(y);
        for (int x = 0; x < side; ++x)
            row[x] = code.Dark(x - quiet, y - quiet) ? 0 : 255;
    }
    const int scale = std::max(1, static_cast<int>(std::lround(QrCodePopup::kCodeSide * pixelRatio / side)));
    QPixmap pixmap = QPixmap::fromImage(
        modules.scaled(side * scale, side * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

}  // namespace

QrCodePopup::QrCodePopup(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(texts::kQrCodeTitle);
    code_ = new QLabel(this);
    code_->setObjectName("qrCodeImage");
    code_->setAlignment(Qt::AlignCenter);
    addressLabel_ = new QLabel(this);
    addressLabel_->setObjectName("qrCodeAddress");
    addressLabel_->setAlignment(Qt::AlignCenter);
    addressLabel_->setTextFormat(Qt::PlainText);
    addressLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont larger = addressLabel_->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.25);
    larger.setBold(true);
    addressLabel_->setFont(larger);
    hint_ = new QLabel(this);
    hint_->setObjectName("qrCodeHint");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(code_);
    layout->addWidget(addressLabel_);
    layout->addWidget(hint_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void QrCodePopup::showAddress(const std::string& address, bool serving)
{
    hint_->setText(serving ? texts::kQrCodeHint : texts::kQrCodeServerOff);
    hint_->setStyleSheet(serving ? QString() : QString("color: #b00000;"));
    if (address == address_)
        return;
    address_ = address;
    code_->setPixmap(codePixmap(QrCode(address), devicePixelRatioF()));
    addressLabel_->setText(QString::fromStdString(address));
}

QIcon QrCodeButtonIcon(const QColor& colour)
{
    // A code in miniature on a grid of 15: its three finder marks and a few
    // modules, one grid step per pixel at normal density.
    static constexpr int kGrid = 15;
    static constexpr QPoint kModules[] = {{7, 0}, {7, 2}, {6, 4}, {8, 6}, {6, 7}, {10, 6}, {12, 7}, {14, 6},
                                          {7, 9}, {6, 11}, {8, 13}, {10, 10}, {12, 12}, {14, 10}, {11, 14}, {14, 14}};
    QIcon icon;
    for (const int scale : {1, 2, 3}) {
        QPixmap pixmap(kGrid * scale, kGrid * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.scale(scale, scale);
        for (const QPoint corner : {QPoint(0, 0), QPoint(10, 0), QPoint(0, 10)}) {
            painter.fillRect(QRect(corner, QSize(5, 1)), colour);
            painter.fillRect(QRect(corner + QPoint(0, 4), QSize(5, 1)), colour);
            painter.fillRect(QRect(corner + QPoint(0, 1), QSize(1, 3)), colour);
            painter.fillRect(QRect(corner + QPoint(4, 1), QSize(1, 3)), colour);
            painter.fillRect(QRect(corner + QPoint(2, 2), QSize(1, 1)), colour);
        }
        for (const QPoint module : kModules)
            painter.fillRect(QRect(module, QSize(1, 1)), colour);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace lumarind
