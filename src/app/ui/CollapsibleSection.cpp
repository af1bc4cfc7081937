#include "app/ui/CollapsibleSection.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lumarind {

namespace {
constexpr int kStepIntervalMs = 10;
}

CollapsibleSection::CollapsibleSection(const QString& caption, QWidget* parent)
    : QWidget(parent), captionBar_(new QPushButton(caption, this)), content_(new QWidget(this)),
      contentLayout_(new QVBoxLayout(content_))
{
    captionBar_->setObjectName("sectionCaption");
    captionBar_->setFlat(true);
    captionBar_->setCursor(Qt::PointingHandCursor);
    captionBar_->setStyleSheet(
        "QPushButton#sectionCaption { text-align: left; padding: 3px 8px; font-weight: bold;"
        " color: white; background: #3d5a80; border: none; }"
        "QPushButton#sectionCaption:hover { background: #4f6f99; }");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(captionBar_);
    layout->addWidget(content_, 1);
    contentLayout_->setContentsMargins(8, 6, 8, 6);
    setStepHeight(kOpenHeight);

    connect(captionBar_, &QPushButton::clicked, this, &CollapsibleSection::clicked);
    stepTimer_.setInterval(kStepIntervalMs);
    connect(&stepTimer_, &QTimer::timeout, this, &CollapsibleSection::step);
}

int CollapsibleSection::captionHeight() const
{
    const int height = captionBar_->sizeHint().height();
    return height > 0 ? height : 20;
}

void CollapsibleSection::setOpen(bool open, bool animated)
{
    open_ = open;
    content_->setVisible(true);
    if (animated) {
        stepTimer_.start();
    } else {
        finish();
    }
}

void CollapsibleSection::finish()
{
    stepTimer_.stop();
    if (open_) {
        // Open, the section takes any room its window has to spare.
        setMinimumHeight(kOpenHeight);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(captionHeight());
    }
    content_->setVisible(open_);
    emit resized();
    if (open_)
        emit opened();
    else
        emit closed();
}

void CollapsibleSection::step()
{
    const int target = open_ ? kOpenHeight : captionHeight();
    const int current = height();
    const int next = current < target ? std::min(current + kStep, target) : std::max(current - kStep, target);
    setStepHeight(next);
    repaint();
    if (next == target)
        finish();
}

void CollapsibleSection::setStepHeight(int height)
{
    setFixedHeight(height);
    emit resized();
}

}  // namespace lumarind
