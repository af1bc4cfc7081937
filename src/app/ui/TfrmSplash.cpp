#include "app/ui/TfrmSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "app/AppTexts.h"
#include "app/ShellOpen.h"
#include "app/ui/UiTexts.h"

namespace lumarind {

namespace {

constexpr QSize kClientArea(305, 168);

QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* link(QWidget* parent, const QString& address, const QString& text, const QPoint& at)
{
    auto* label = new QLabel(QString("<a href=\"%1\">%2</a>").arg(address, text), parent);
    label->move(at);
    QObject::connect(label, &QLabel::linkActivated, parent,
                     [](const QString& target) { ShellOpen(target.toStdString()); });
    return label;
}

}  // namespace

TfrmSplash::TfrmSplash(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui_texts::kCaption);
    setFixedSize(kClientArea);
    const QString site = qt(app_texts::kMakerSite);
    link(this, "mailto:" + qt(app_texts::kMakerMail), qt(app_texts::kMakerMail), QPoint(24, 112));
    link(this, site, site, QPoint(24, 132));
    auto* button = new QPushButton(ui_texts::kWebSite, this);
    button->move(214, 126);
    connect(button, &QPushButton::clicked, this, [] { ShellOpen(std::string(app_texts::kMakerSite)); });
}

TfrmSplash* TfrmSplash::Open(QWidget* owner)
{
    auto* splash = new TfrmSplash(owner);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        splash->move(screen->availableGeometry().center() - splash->rect().center());
    splash->show();
    return splash;
}

void TfrmSplash::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    QFont title = font();
    title.setPixelSize(21);
    title.setBold(true);
    painter.setFont(title);
    const auto shadowed = [&](const QString& text, QPoint shadowAt, const QColor& shadow, QPoint at,
                              const QColor& colour) {
        const QPoint baseline(0, painter.fontMetrics().ascent());
        painter.setPen(shadow);
        painter.drawText(shadowAt + baseline, text);
        painter.setPen(colour);
        painter.drawText(at + baseline, text);
    };
    shadowed(ui_texts::kCaption, QPoint(26, 52), palette().color(QPalette::Active, QPalette::Mid), QPoint(23, 48),
             QColor(Qt::darkCyan));
    QFont version = font();
    version.setPixelSize(13);
    version.setBold(true);
    painter.setFont(version);
    shadowed(QString("Version:%1").arg(qt(app_texts::kVersion)), QPoint(154, 84), QColor(0xc0, 0xc0, 0xc0),
             QPoint(153, 82), QColor(Qt::blue));
}

}  // namespace lumarind
