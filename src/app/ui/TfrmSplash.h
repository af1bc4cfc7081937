#pragma once

#include <QDialog>

namespace lumarind {

// The about window: the program's name and version with their shadows, the
// maker's e-mail and web site, and the "WebSit" button. Each opening makes a
// new window, which goes when closed.
class TfrmSplash : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSplash(QWidget* owner);

    // Opens a new about window without blocking its owner.
    static TfrmSplash* Open(QWidget* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumarind
