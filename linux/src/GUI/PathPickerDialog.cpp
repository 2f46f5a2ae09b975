/*
 * Shows the file system as a tree with a path field and keeps the two in step: moving the current
 * row rewrites the field, and entering a path moves the tree through goTo. The current row and the
 * selected rows are separate, and only selected rows can be chosen. OK collects those that pass
 * acceptable() into m_chosen, which selectedPaths() hands to the caller.
 */
#include "PathPickerDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

PathPickerDialog::PathPickerDialog(Mode mode, const QStringList &suffixes,
                                   const QString &startFolder, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_suffixes(suffixes)
    , m_model(new QFileSystemModel(this))
    , m_tree(new QTreeView(this))
    , m_pathField(new QLineEdit(this))
{
    setObjectName("PathPicker");
    setWindowTitle(mode == FoldersOnly ? "Choose Folders" : "Choose Files or Folders");
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 420);

    // AllDirs lists folders whatever the name patterns set below, so the tree can still be walked
    // down to a matching file.
    QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden;
    if (mode == FilesAndFolders)
        filters |= QDir::Files;
    m_model->setFilter(filters);
    if (mode == FilesAndFolders && !suffixes.isEmpty()) {
        QStringList patterns;
        for (const QString &suffix : suffixes)
            patterns << "*." + suffix;
        m_model->setNameFilters(patterns);
        m_model->setNameFilterDisables(false);
    }
    m_model->setRootPath(QDir::rootPath());

    m_tree->setObjectName("pathTree");
    m_tree->setModel(m_model);
    m_tree->setRootIndex(m_model->index(QDir::rootPath()));
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setColumnHidden(2, true);

    m_pathField->setObjectName("pathField");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    m_okButton->setObjectName("okButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel("Path:", this));
    pathRow->addWidget(m_pathField);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addWidget(m_tree);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &PathPickerDialog::acceptChoice);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // setModel() created this selection model, so the connection has to come after it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PathPickerDialog::currentChanged);
    connect(m_pathField, &QLineEdit::returnPressed, this, &PathPickerDialog::pathEntered);

    // An empty, missing or non-folder start falls back to the home folder; goTo makes it current
    // without selecting it, so nothing is chosen yet.
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath();
    goTo(start, false);
}

void PathPickerDialog::goTo(const QString &path, bool select)
{
    // A relative path is taken from the working directory, and "/a/b/../c/" becomes "/a/c", the
    // form acceptChoice compares with filePath().
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QModelIndex index = m_model->index(clean);
    m_pathField->setText(clean);
    // A path the model cannot find stays in the field, but the old selection is dropped so that OK
    // does not return rows the user has typed over.
    if (!index.isValid()) {
        if (select)
            m_tree->clearSelection();
        return;
    }
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_tree->expand(up);
    if (!select)
        m_tree->expand(index);
    m_tree->selectionModel()->setCurrentIndex(index,
                                              select ? QItemSelectionModel::ClearAndSelect
                                                              | QItemSelectionModel::Rows
                                                     : QItemSelectionModel::NoUpdate);
    m_tree->scrollTo(index);
}

void PathPickerDialog::currentChanged()
{
    const QModelIndex current = m_tree->currentIndex();
    if (current.isValid())
        m_pathField->setText(m_model->filePath(current));
}

void PathPickerDialog::pathEntered()
{
    goTo(m_pathField->text(), true);
}

bool PathPickerDialog::acceptable(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (info.isDir())
        return true;
    if (m_mode == FoldersOnly)
        return false;
    // suffix() is the part after the last dot: "a.PNG" passes for "png", and "a.tar.gz" counts as
    // "gz".
    return m_suffixes.isEmpty() || m_suffixes.contains(info.suffix(), Qt::CaseInsensitive);
}

void PathPickerDialog::acceptChoice()
{
    m_chosen.clear();
    // A path typed but not yet entered is chosen now.
    const QModelIndex current = m_tree->currentIndex();
    // With /tmp/a.png current and /tmp/b.png typed, the texts differ, so goTo selects b.png alone
    // before the rows are read.
    if (!current.isValid() || m_model->filePath(current) != m_pathField->text())
        pathEntered();
    for (const QModelIndex &row : m_tree->selectionModel()->selectedRows(0)) {
        const QString path = m_model->filePath(row);
        // The disk is checked again here, so an entry deleted since it was listed is left out.
        if (acceptable(path) && !m_chosen.contains(path))
            m_chosen << path;
    }
    // With nothing acceptable the dialog stays open for another try.
    if (m_chosen.isEmpty())
        return;
    accept();
}

QStringList PathPickerDialog::selectedPaths() const
{
    return m_chosen;
}
