#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class DispatcherManager;
class PagesTreeWidget;
class QShowEvent;
class QTreeWidgetItem;
class Ui_PageManagerDialog;

// The page manager dialog: shows the project's page tree and turns every button, name edit
// and drag into a message to the page controller (32000). It never changes the tree itself;
// the controller rebuilds it (clearPages, then addPage in tree order) after each change.
class MultipageDelegate : public QDialog
{
    Q_OBJECT

public:
    MultipageDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);
    ~MultipageDelegate() override;

    void clearPages();
    // Adds the item of one page ([i]) or variation ([i, j]); parents come before children.
    void addPage(const std::string &name, const std::vector<int> &position);

    PagesTreeWidget *pagesTree() const;

public slots:
    void addPageButton();
    void removePageButton();
    void addBlankPageButton();
    void duplicatePageButton();
    void itemChangeName(QTreeWidgetItem *item);
    void itemDropped(QString oldPosition, QString newPosition);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The first selected item's position text, or empty when nothing is selected.
    QString selectedPosition() const;
    QString positionOrAppend() const;
    QTreeWidgetItem *selectedItem() const;
    std::string route(int type, const std::string &request);
    void alert(const std::string &message);

    std::unique_ptr<Ui_PageManagerDialog> m_ui;
    DispatcherManager *m_dispatcher;
    // Set while the dialog writes a refused name back, so that change is not sent again.
    bool m_writingBack = false;
};
