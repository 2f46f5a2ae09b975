#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class QMimeData;

// The tree of the page manager. A drag carries the page's position text under its own MIME
// type; a drop inside the tree moves nothing but reports the old and the new position, so
// that the page controller makes the move and rebuilds the tree.
class PagesTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    static const char kMimeType[];

    explicit PagesTreeWidget(QWidget *parent = nullptr);

    QStringList mimeTypes() const override;

signals:
    // Position texts {"position": [...]}: where the page was and where it was dropped.
    void itemDropped(QString oldPosition, QString newPosition);

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> items) const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A drag that this tree started: the source is this tree, or the drop carries the very
    // data object this tree made for its drag.
    bool isOwnDrag(const QDropEvent *event) const;
    // Where a drop at pos lands relative to target, by the rule the view draws its indicator.
    DropIndicatorPosition indicatorAt(const QPoint &pos, QTreeWidgetItem *target) const;
    QTreeWidgetItem *findItemByName(const QString &name) const;
    // The new position of a drop on target, or an empty text when the drop is refused.
    QString dropPosition(QTreeWidgetItem *dragged, QTreeWidgetItem *target,
                         DropIndicatorPosition indicator) const;

    mutable QPointer<QMimeData> m_dragData;
};
