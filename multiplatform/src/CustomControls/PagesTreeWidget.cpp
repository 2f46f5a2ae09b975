/*
 * Turns a drag inside the tree into a pair of position texts and leaves the tree itself unchanged.
 * Starting a drag packs the item's position and name into a data object that the tree remembers. A
 * drop then finds the dragged item by name, works out from the pointer where it falls relative to
 * the item below, and emits itemDropped unless the move is refused.
 */
#include "PagesTreeWidget.h"

#include "JsonHelper.h"

#include <QDataStream>
#include <QDropEvent>
#include <QMimeData>
#include <QtGlobal>

const char PagesTreeWidget::kMimeType[] = "application/x-pagedragtype";

namespace {
// Column 0 of an item must hold its position text under this role; both the drag and the drop read
// it.
const int kPositionRole = Qt::UserRole;

Json::Value positionOf(const QString &positionText)
{
    return JsonHelper::getArray(JsonHelper::readObject(positionText.toStdString()), "position");
}

QString positionText(const Json::Value &position)
{
    Json::Value object(Json::objectValue);
    object["position"] = position;
    return QString::fromStdString(JsonHelper::WriteJsonToString(object));
}
} // namespace

PagesTreeWidget::PagesTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{ }

QStringList PagesTreeWidget::mimeTypes() const
{
    return QStringList() << QString::fromLatin1(kMimeType);
}

// Only the first item is carried. The drag takes ownership of the returned object, so m_dragData
// merely watches it and becomes null when it is deleted.
QMimeData *PagesTreeWidget::mimeData(const QList<QTreeWidgetItem *> items) const
{
    if (items.isEmpty() || !items.first())
        return nullptr;
    QTreeWidgetItem *item = items.first();
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << item->data(0, kPositionRole).toString();
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), encoded);
    data->setText(item->text(0));
    m_dragData = data;
    return data;
}

void PagesTreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    QTreeWidget::dragEnterEvent(event);
    // The view knows its own drags by their source; the data this tree made tells them too.
    if (!event->isAccepted() && isOwnDrag(event))
        event->acceptProposedAction();
}

void PagesTreeWidget::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeWidget::dragMoveEvent(event);
    if (!event->isAccepted() && isOwnDrag(event))
        event->acceptProposedAction();
}

void PagesTreeWidget::dropEvent(QDropEvent *event)
{
    // Only drags that started in this tree; the base class never moves items here.
    if (!isOwnDrag(event))
        return;
    // The base class dropEvent, which normally ends the drag state, is not called, so its cleanup
    // is done here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();

    QTreeWidgetItem *target = itemAt(event->pos());
    QTreeWidgetItem *dragged = findItemByName(event->mimeData()->text());
    if (!dragged)
        return;
    const QString newPosition = dropPosition(dragged, target, indicatorAt(event->pos(), target));
    if (newPosition.isEmpty())
        return;
    // Left unaccepted: the drag source must not remove anything.
    emit itemDropped(dragged->data(0, kPositionRole).toString(), newPosition);
}

bool PagesTreeWidget::isOwnDrag(const QDropEvent *event) const
{
    if (event->source() == this)
        return true;
    // The null test comes first so that a deleted data object cannot match.
    return m_dragData && event->mimeData() == m_dragData.data();
}

QAbstractItemView::DropIndicatorPosition PagesTreeWidget::indicatorAt(const QPoint &pos,
                                                                      QTreeWidgetItem *target) const
{
    if (!target)
        return OnViewport;
    const QRect rect = visualItemRect(target);
    // The edge zone is the height divided by 5.5, kept within 2 to 12 pixels. A 22 pixel row gets
    // 4: offsets 0 to 3 count as above, 18 to 21 as below, and the rest as on the item.
    const int margin = qBound(2, qRound(qreal(rect.height()) / 5.5), 12);
    DropIndicatorPosition indicator = OnViewport;
    if (pos.y() - rect.top() < margin)
        indicator = AboveItem;
    else if (rect.bottom() - pos.y() < margin)
        indicator = BelowItem;
    else if (rect.contains(pos, true))
        indicator = OnItem;
    // Items that take no drops (variations) are only dropped above or below.
    if (indicator == OnItem && !(target->flags() & Qt::ItemIsDropEnabled))
        indicator = pos.y() < rect.center().y() ? AboveItem : BelowItem;
    return indicator;
}

QTreeWidgetItem *PagesTreeWidget::findItemByName(const QString &name) const
{
    const QList<QTreeWidgetItem *> found =
            findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

QString PagesTreeWidget::dropPosition(QTreeWidgetItem *dragged, QTreeWidgetItem *target,
                                      DropIndicatorPosition indicator) const
{
    // Dropping a page on itself or on one of its own variations has no meaning.
    for (QTreeWidgetItem *item = target; item; item = item->parent()) {
        if (item == dragged)
            return QString();
    }
    Json::Value position(Json::arrayValue);
    if (target)
        position = positionOf(target->data(0, kPositionRole).toString());
    else
        position.append(topLevelItemCount());

    if (indicator == OnItem) {
        // A page with variations cannot become a variation itself.
        if (dragged->childCount() > 0 || !target)
            return QString();
        // The page becomes the last variation of the target: dropped on [2], which has three
        // children, it gets [2,3].
        position.append(target->childCount());
    }
    return positionText(position);
}
