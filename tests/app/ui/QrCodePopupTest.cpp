// The album's QR code in the window: opened from the address bar, its menu
// and the tray menu, drawn sharp, and following the address while open.
#include "app/ui/QrCodePopup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "WindowFixture.h"
#include "qrcode/QrCode.h"

namespace lumarind {
namespace {

// Returns the first action of the menu whose text matches exactly. When none matches, the test is
// marked failed but keeps running, and nullptr is returned.
QAction* itemOf(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

// Pixels of the picture that are not the code's: each module must be one
// square of pure black or pure white, the quiet zone white, all squares alike.
int wrongPixels(const QImage& picture, const QrCode& code)
{
    // This is the picture's side in modules, with the quiet zone counted on both edges. A picture
    // that is not square, or not a whole multiple of this side, gives -1.
    const int side = code.Size() + 2 * QrCode::kQuietZone;
    if (picture.width() != picture.height() || picture.width() % side != 0)
        return -1;
    // Every module must be a square of scale by scale pixels: a code of Size 21 drawn at scale 5
    // gives each module a 5 by 5 square.
    const int scale = picture.width() / side;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    int wrong = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            // Pixel coordinates map back to module coordinates; the quiet zone gives negative ones
            // or ones from Size up.
            const bool dark = code.Dark(x / scale - QrCode::kQuietZone, y / scale - QrCode::kQuietZone);
            // Only pure black or pure white counts as right, so any grey pixel, such as a smoothed
            // edge, adds to the count.
            wrong += grey.pixelColor(x, y).value() != (dark ? 0 : 255);
        }
    return wrong;
}

class QrCodePopupTest : public test::WindowFixture {
protected:
    QLabel* part(const char* name) { return window.qrCodePopup()->findChild<QLabel*>(name); }
};

TEST_F(QrCodePopupTest, EveryWayInShowsTheCodeOfTheGalleryAddressLargeAndSharp)
{
    // The same checks run for each of the three ways to open the popup; the trace names the way on
    // failure.
    const std::pair<const char*, std::function<void()>> openers[] = {
        {"the bar's button", [&] { QTest::mouseClick(find<QToolButton>("qrCodeButton"), Qt::LeftButton); }},
        {"the bar's menu", [&] { itemOf(window.copyMenu(), "Show QR code")->trigger(); }},
        {"the tray menu", [&] { itemOf(window.trayMenu(), "Show QR code")->trigger(); }},
    };
    for (const auto& [way, open] : openers) {
        SCOPED_TRACE(way);
        open();
        ASSERT_NE(window.qrCodePopup(), nullptr);
        EXPECT_TRUE(window.qrCodePopup()->isVisible());
        EXPECT_EQ(window.qrCodePopup()->windowTitle(), "Album QR code");
        ASSERT_FALSE(service.AlbumAddress().empty()) << "the address is worked out on opening";
        // With the default Classic page, the code holds the address of the /.lumarind/ page.
        const std::string address = "http://" + service.AlbumAddress() + "/.lumarind/";
        EXPECT_EQ(part("qrCodeAddress")->text().toStdString(), address);
        EXPECT_TRUE(part("qrCodeAddress")->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(part("qrCodeHint")->text(), "The album server is off: switch it on, then scan.");

        const QImage picture = part("qrCodeImage")->pixmap().toImage();
        // The picture must be at least four fifths of kCodeSide wide.
        EXPECT_GE(picture.width(), QrCodePopup::kCodeSide * 4 / 5) << "large";
        EXPECT_EQ(wrongPixels(picture, QrCode(address)), 0);

        QrCodePopup* const first = window.qrCodePopup();
        // Opening again while the popup is open reuses the same popup. After close, the window's
        // pointer becomes null; the test waits for this because it need not happen at once.
        open();
        EXPECT_EQ(window.qrCodePopup(), first) << "one at a time";
        first->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.qrCodePopup() == nullptr; }, 5000)) << "gone once closed";
    }
}

TEST_F(QrCodePopupTest, AnOpenCodeFollowsTheAlbumPageAndTheSwitch)
{
    service.settings().port = "0";
    // The popup is opened while the server is off; switching on then changes its hint without
    // reopening it.
    window.showQrCode();
    const std::string address = "http://" + service.AlbumAddress();
    EXPECT_EQ(window.qrCodePopup()->address(), address + "/.lumarind/");
    service.SwitchOn();
    EXPECT_EQ(part("qrCodeHint")->text(), "Scan with a phone's camera to open the album.");

    // Choosing Gallery moves the open popup's address to the site root, and the picture is redrawn
    // to match.
    find<QComboBox>("albumPageChoice")->setCurrentText("Gallery");
    EXPECT_EQ(window.qrCodePopup()->address(), address + "/");
    EXPECT_EQ(part("qrCodeAddress")->text().toStdString(), address + "/");
    EXPECT_EQ(wrongPixels(part("qrCodeImage")->pixmap().toImage(), QrCode(address + "/")), 0);
}

}  // namespace
}  // namespace lumarind
