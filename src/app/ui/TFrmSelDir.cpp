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
      Dirlist_(new QTreeView(this)), Edit1(new QLineEdit(this)), OkBtn(new QPushButton(ui_texts::kOk, this)),
      CancelBtn(new QPushButton(ui_texts::kCancel, this)), CheckBox1(new QCheckBox(this))
{
    setWindowTitle(ui_texts::kSelectRootDirectory);
    setFixedSize(kSize);

    // Folders only, read-only, and no refreshing behind the user's back.
    // Hidden folders hold settings and caches, never an album to publish.
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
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
    // Folders load in the background: the selection is brought into view
    // again once its neighbours are there.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
        if (Dirlist_->currentIndex().isValid())
            Dirlist_->scrollTo(Dirlist_->currentIndex());
    });

    // The two places an album usually lies, one click away.
    HomeBtn = shortcutButton(ui_texts::kHomeFolder, QDir::homePath(), "HomeBtn");
    PicturesBtn = shortcutButton(ui_texts::kPicturesFolder,
                                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), "PicturesBtn");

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
    auto* places = new QHBoxLayout;
    places->addWidget(HomeBtn);
    places->addWidget(PicturesBtn);
    places->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(places);
    layout->addWidget(Dirlist_, 1);
    layout->addWidget(Edit1);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);
    DirlistChange();
}

bool TFrmSelDir::SelectFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    const QModelIndex index = model_->index(path);
    if (!index.isValid())
        return false;
    Dirlist_->setCurrentIndex(index);
    Dirlist_->scrollTo(index);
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
