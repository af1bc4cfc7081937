#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace lumarind {

// The root folder chooser: a tree of folders, the selected folder's path
// under it, OK only while the selection is an existing folder.
class TFrmSelDir : public QDialog {
    Q_OBJECT

public:
    explicit TFrmSelDir(QWidget* owner);

    // Selects the folder in the tree; a folder that no longer exists leaves
    // the tree's own selection. True when the folder is now selected.
    bool SelectFolder(const QString& path);
    // Where the dialog opens: the given folder, or the home folder when it
    // is no longer there (or cannot be shown, as inside a hidden folder).
    void SelectStartFolder(const QString& path);

    // Set when the dialog closed with OK.
    QString SelectedDir;
    bool IncludeSubdirs = false;

    QTreeView* Dirlist() const { return Dirlist_; }
    QLineEdit* PathField() const { return Edit1; }
    QPushButton* OkButton() const { return OkBtn; }

protected:
    void done(int result) override;

private:
    void DirlistChange();
    QString selectedPath() const;
    QPushButton* shortcutButton(const char* caption, const QString& folder, const char* name);

    QFileSystemModel* model_;
    QTreeView* Dirlist_;
    QLineEdit* Edit1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HomeBtn = nullptr;
    QPushButton* PicturesBtn = nullptr;
    QCheckBox* CheckBox1;
};

}  // namespace lumarind
