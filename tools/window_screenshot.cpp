// Takes a picture of the main window, serving a sample album, for the README:
//
//   window_screenshot [--width PIXELS] [--section N] [--qr] OUTPUT.png ALBUM_FOLDER [ABOUT.png]
//
// With ABOUT.png it takes the about window too. --width widens the window and
// --section opens another section, to look at the window as a user resizes it.
// --qr opens the album's QR code over the window and takes the screen where
// both are, as a user sees them.
// Run it on a display (xvfb-run for none). Everything it writes goes to a
// temporary folder of its own; the album folder is left as it was.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>
#include <string_view>

#include "app/AlbumService.h"
#include "app/ui/AppIcon.h"
#include "app/ui/CollapsibleSection.h"
#include "app/ui/LogPump.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QrCodePopup.h"
#include "app/ui/QtUserInterface.h"
#include "app/ui/TfrmSplash.h"

int main(int argc, char** argv)
{
    using namespace lumarind;
    QApplication application(argc, argv);
    int width = 0;
    int section = 1;
    bool qrCode = false;
    QStringList arguments = QApplication::arguments().mid(1);
    for (;;) {
        if (arguments.size() >= 2 && (arguments[0] == "--width" || arguments[0] == "--section")) {
            (arguments[0] == "--width" ? width : section) = arguments[1].toInt();
            arguments = arguments.mid(2);
        } else if (!arguments.isEmpty() && arguments[0] == "--qr") {
            qrCode = true;
            arguments = arguments.mid(1);
        } else {
            break;
        }
    }
    if (arguments.size() != 2 && arguments.size() != 3) {
        std::cerr << "usage: window_screenshot [--width PIXELS] [--section N] [--qr] OUTPUT.png ALBUM_FOLDER "
                     "[ABOUT.png]\n";
        return 2;
    }
    QApplication::setWindowIcon(AppIcon());
    QTemporaryDir scratch;
    const std::string folder = scratch.path().toStdString();
    // A copy of the album: publishing writes into it.
    const std::string album = folder + "/album";
    QDir().mkpath(QString::fromStdString(album));
    for (const QFileInfo& entry : QDir(arguments[1]).entryInfoList(QDir::Files))
        QFile::copy(entry.absoluteFilePath(), QString::fromStdString(album + "/" + entry.fileName().toStdString()));

    LogPump logPump;
    QtUserInterface ui;
    AlbumService service(ui, folder + "/vellisto.ini", [&logPump](std::string_view line) { logPump.add(line); });
    service.LoadSettings();
    service.settings().album.root = album;
    service.settings().port = "8080";
    MainWindow window(service, logPump);
    ui.setWindow(&window);
    service.PrepareDesktopRun(AutostartEntry(folder + "/autostart", "/usr/bin/lumarind"), folder, folder + "/Lumarind.lock");
    window.start(false);
    service.SwitchOn();
    window.refresh();

    if (width > 0)
        window.resize(width, window.QWidget::height());
    if (section != 1)
        emit window.section(section)->clicked();

    TfrmSplash* about = arguments.size() == 3 ? TfrmSplash::Open(&window) : nullptr;
    if (qrCode)
        window.showQrCode();
    QTimer::singleShot(1600, &window, [&] {
        // The popup is a window of its own: the screen shows it over the main window.
        const QRect area = qrCode ? window.frameGeometry() | window.qrCodePopup()->frameGeometry() : QRect();
        bool saved = (qrCode ? window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             : window.grab())
                         .save(arguments[0]);
        if (about)
            saved = about->grab().save(arguments[2]) && saved;
        window.close();
        QApplication::exit(saved ? 0 : 1);
    });
    const int status = QApplication::exec();
    service.Finish();
    return status;
}
