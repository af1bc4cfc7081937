// Takes a picture of the main window, serving a sample album, for the README:
//
//   window_screenshot OUTPUT.png ALBUM_FOLDER [ABOUT.png]
//
// With ABOUT.png it takes the about window too.
// Run it on a display (xvfb-run for none). Everything it writes goes to a
// temporary folder of its own; the album folder is left as it was.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>

#include "app/TfmHTTPServerMain.h"
#include "app/ui/AppIcon.h"
#include "app/ui/LogPump.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtUserInterface.h"
#include "app/ui/TfrmSplash.h"

int main(int argc, char** argv)
{
    using namespace lumarind;
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: window_screenshot OUTPUT.png ALBUM_FOLDER [ABOUT.png]\n";
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    QTemporaryDir scratch;
    const std::string folder = scratch.path().toStdString();
    // A copy of the album: publishing writes into it.
    const std::string album = folder + "/album";
    QDir().mkpath(QString::fromStdString(album));
    for (const QFileInfo& entry : QDir(argv[2]).entryInfoList(QDir::Files))
        QFile::copy(entry.absoluteFilePath(), QString::fromStdString(album + "/" + entry.fileName().toStdString()));

    LogPump logPump;
    QtUserInterface ui;
    TfmHTTPServerMain main(ui, folder + "/vellisto.ini", [&logPump](std::string_view line) { logPump.add(line); });
    main.TrayIcon1Startup();
    main.fields().album.root = album;
    main.fields().port = "8080";
    MainWindow window(main, logPump);
    ui.setWindow(&window);
    main.FormCreate(AutostartEntry(folder + "/autostart", "/usr/bin/lumarind"), folder, folder + "/Lumarind.lock");
    window.start(false);
    main.SetActiveBox(true);
    window.refresh();

    TfrmSplash* about = argc == 4 ? TfrmSplash::Open(&window) : nullptr;
    QTimer::singleShot(1600, &window, [&] {
        bool saved = window.grab().save(argv[1]);
        if (about)
            saved = about->grab().save(argv[3]) && saved;
        window.close();
        QApplication::exit(saved ? 0 : 1);
    });
    const int status = QApplication::exec();
    main.FormDestroy();
    return status;
}
