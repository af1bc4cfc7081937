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

    QTreeView* folderTree() const { return folderTree_; }
    QLineEdit* pathField() const { return pathField_; }
    QPushButton* okButton() const { return okButton_; }

protected:
    void done(int result) override;

private:
    void showSelection();
    QString selectedPath() const;
    QPushButton* shortcutButton(const char* caption, const QString& folder, const char* name);

    QFileSystemModel* model_;
    QTreeView* folderTree_;
    QLineEdit* pathField_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* homeButton_ = nullptr;
    QPushButton* picturesButton_ = nullptr;
    QCheckBox* includeSubfoldersBox_;
};

}  // namespace lumarind
