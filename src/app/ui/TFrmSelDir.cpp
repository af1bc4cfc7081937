#include "app/ui/TFrmSelDir.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/ui/UiTexts.h"

namespace lumarind {

namespace {
constexpr QSize kSize(380, 440);
}

TFrmSelDir::TFrmSelDir(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), model_(new QFileSystemModel(this)),
      folderTree_(new QTreeView(this)), pathField_(new QLineEdit(this)), okButton_(new QPushButton(ui_texts::kOk, this)),
      cancelButton_(new QPushButton(ui_texts::kCancel, this)), includeSubfoldersBox_(new QCheckBox(this))
{
    setWindowTitle(ui_texts::kSelectRootDirectory);
    setFixedSize(kSize);

    // Folders only, read-only, and no refreshing behind the user's back.
    // Hidden folders hold settings and caches, never an album to publish.
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    model_->setOption(QFileSystemModel::DontWatchForChanges);
    model_->setRootPath(QString());
    folderTree_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        folderTree_->hideColumn(column);
    folderTree_->header()->hide();
    folderTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible while another control has the focus.
    QPalette palette = folderTree_->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    folderTree_->setPalette(palette);
    // A right click selects the item under the mouse.
    folderTree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(folderTree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = folderTree_->indexAt(at);
        if (index.isValid())
            folderTree_->setCurrentIndex(index);
    });
    connect(folderTree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFrmSelDir::showSelection);
    // Folders load in the background: the selection is brought into view
    // again once its neighbours are there.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
        if (folderTree_->currentIndex().isValid())
            folderTree_->scrollTo(folderTree_->currentIndex());
    });

    // The two places an album usually lies, one click away.
    homeButton_ = shortcutButton(ui_texts::kHomeFolder, QDir::homePath(), "homeButton");
    picturesButton_ = shortcutButton(ui_texts::kPicturesFolder,
                                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), "picturesButton");

    pathField_->setReadOnly(true);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    includeSubfoldersBox_->setChecked(true);
    includeSubfoldersBox_->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* places = new QHBoxLayout;
    places->addWidget(homeButton_);
    places->addWidget(picturesButton_);
    places->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(places);
    layout->addWidget(folderTree_, 1);
    layout->addWidget(pathField_);
    layout->addWidget(includeSubfoldersBox_);
    layout->addLayout(buttons);
    showSelection();
}

bool TFrmSelDir::SelectFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    const QModelIndex index = model_->index(path);
    if (!index.isValid())
        return false;
    folderTree_->setCurrentIndex(index);
    folderTree_->scrollTo(index);
    return true;
}

void TFrmSelDir::SelectStartFolder(const QString& path)
{
    if (path.isEmpty() || !SelectFolder(path))
        SelectFolder(QDir::homePath());
}

QPushButton* TFrmSelDir::shortcutButton(const char* caption, const QString& folder, const char* name)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setToolTip(folder);
    button->setEnabled(QFileInfo(folder).isDir());
    connect(button, &QPushButton::clicked, this, [this, folder] { SelectFolder(folder); });
    return button;
}

QString TFrmSelDir::selectedPath() const
{
    const QModelIndex index = folderTree_->currentIndex();
    return index.isValid() ? model_->filePath(index) : QString();
}

void TFrmSelDir::showSelection()
{
    const QString path = selectedPath();
    const bool folder = !path.isEmpty() && QFileInfo(path).isDir();
    okButton_->setEnabled(folder);
    pathField_->setText(folder ? path : QString());
}

void TFrmSelDir::done(int result)
{
    // OK closes only with a folder to show for it.
    if (result == QDialog::Accepted) {
        if (!okButton_->isEnabled())
            return;
        SelectedDir = selectedPath();
        IncludeSubdirs = includeSubfoldersBox_->isChecked();
    }
    QDialog::done(result);
}

}  // namespace lumarind
