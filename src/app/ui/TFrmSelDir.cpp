#include "app/ui/TFrmSelDir.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/ui/UiTexts.h"

namespace lumarind {

namespace {
constexpr QSize kSize(380, 440);
}

TFrmSelDir::TFrmSelDir(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), model_(new QFileSystemModel(this)),
      Dirlist_(new QTreeView(this)), Edit1(new QLineEdit(this)), OkBtn(new QPushButton(ui_texts::kOk, this)),
      CancelBtn(new QPushButton(ui_texts::kCancel, this)), CheckBox1(new QCheckBox(this))
{
    setWindowTitle(ui_texts::kSelectRootDirectory);
    setFixedSize(kSize);

    // Folders only, read-only, and no refreshing behind the user's back.
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setReadOnly(true);
    model_->setOption(QFileSystemModel::DontWatchForChanges);
    model_->setRootPath(QString());
    Dirlist_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        Dirlist_->hideColumn(column);
    Dirlist_->header()->hide();
    Dirlist_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible while another control has the focus.
    QPalette palette = Dirlist_->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    Dirlist_->setPalette(palette);
    // A right click selects the item under the mouse.
    Dirlist_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Dirlist_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = Dirlist_->indexAt(at);
        if (index.isValid())
            Dirlist_->setCurrentIndex(index);
    });
    connect(Dirlist_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFrmSelDir::DirlistChange);

    Edit1->setReadOnly(true);
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    CheckBox1->setChecked(true);
    CheckBox1->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Dirlist_, 1);
    layout->addWidget(Edit1);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);
    DirlistChange();
}

void TFrmSelDir::SelectFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return;
    const QModelIndex index = model_->index(path);
    if (!index.isValid())
        return;
    Dirlist_->setCurrentIndex(index);
    Dirlist_->scrollTo(index);
}

QString TFrmSelDir::selectedPath() const
{
    const QModelIndex index = Dirlist_->currentIndex();
    return index.isValid() ? model_->filePath(index) : QString();
}

void TFrmSelDir::DirlistChange()
{
    const QString path = selectedPath();
    const bool folder = !path.isEmpty() && QFileInfo(path).isDir();
    OkBtn->setEnabled(folder);
    Edit1->setText(folder ? path : QString());
}

void TFrmSelDir::done(int result)
{
    // OK closes only with a folder to show for it.
    if (result == QDialog::Accepted) {
        if (!OkBtn->isEnabled())
            return;
        SelectedDir = selectedPath();
        IncludeSubdirs = CheckBox1->isChecked();
    }
    QDialog::done(result);
}

}  // namespace lumarind
