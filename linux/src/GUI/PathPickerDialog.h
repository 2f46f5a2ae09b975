#pragma once

#include <QDialog>
#include <QStringList>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

// The open panel of the resources window: a file-system tree in which several files and
// folders (or folders only) can be chosen at once, a path field, OK and Cancel.
class PathPickerDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { FilesAndFolders, FoldersOnly };

    // suffixes: the file suffixes that may be chosen (any case); empty means every file.
    PathPickerDialog(Mode mode, const QStringList &suffixes, const QString &startFolder,
                     QWidget *parent = nullptr);

    // The chosen absolute paths in the order they were chosen.
    QStringList selectedPaths() const;
    // Makes path the current entry, expanding the tree down to it; select chooses it too.
    void goTo(const QString &path, bool select);

private slots:
    void currentChanged();
    void pathEntered();
    void acceptChoice();

private:
    bool acceptable(const QString &path) const;

    Mode m_mode;
    QStringList m_suffixes;
    QFileSystemModel *m_model;
    QTreeView *m_tree;
    QLineEdit *m_pathField;
    QPushButton *m_okButton;
    QStringList m_chosen;
};
