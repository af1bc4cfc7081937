#pragma once

#include <QTimer>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace lumarind {

// A section under a caption bar that opens to its open height and closes to
// its caption bar, growing or shrinking 15 pixels a step. Once open, it may
// grow further with its window; closed, it takes no more than its caption bar.
class CollapsibleSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kOpenHeight = 360;
    static constexpr int kStep = 15;

    CollapsibleSection(const QString& caption, QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return contentLayout_; }
    bool isOpen() const { return open_; }
    int captionHeight() const;

    // Opens or closes step by step; `animated` false jumps to the end.
    void setOpen(bool open, bool animated = true);
    // Ends a running animation at once.
    void finish();

signals:
    // The caption bar was clicked.
    void clicked();
    // The section has opened (suiPanelNPop).
    void opened();
    // The section has closed to its caption bar.
    void closed();
    // The section's height changed by a step, or it settled: the window
    // around it fits itself to the new heights.
    void resized();

private:
    void step();
    void setStepHeight(int height);

    QPushButton* captionBar_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    QTimer stepTimer_;
    bool open_ = true;
};

}  // namespace lumarind
