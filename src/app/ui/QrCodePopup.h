#pragma once

#include <QDialog>
#include <QIcon>

#include <string>

class QLabel;

namespace lumarind {

// The album's address as a QR code, large enough to scan from across a desk,
// with the address under it as text to select and copy, and a line that says
// when the server is off. The code is drawn module by module and enlarged by
// whole pixels, never smoothed, inside its white quiet zone, so it stays
// sharp and scans on any theme.
class QrCodePopup : public QDialog {
    Q_OBJECT

public:
    // The logical pixels the code with its quiet zone takes, about.
    static constexpr int kCodeSide = 300;

    explicit QrCodePopup(QWidget* owner);

    // Shows the code of `address`; drawn anew only when the address changed.
    void showAddress(const std::string& address, bool serving);
    const std::string& address() const { return address_; }

private:
    QLabel* code_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    QLabel* hint_ = nullptr;
    std::string address_;
};

// The small mark of the button that opens the popup, in `colour`.
QIcon QrCodeButtonIcon(const QColor& colour);

}  // namespace lumarind
