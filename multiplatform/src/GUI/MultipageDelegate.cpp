/*
 * Shows the project's pages as a tree and sends what a person does with them through the
 * dispatcher as JSON requests. Each item carries its position as text under a user data role, and
 * the slots send that text as it is, extend it or unwrap it, so it serves as the item's identity.
 * Requests are answered before route returns, and the controller may have rebuilt the tree by
 * then. An item pointer taken before the call must therefore not be used afterwards, unless the
 * answer shows that the request was refused.
 */
#include "MultipageDelegate.h"

#include "AlertsController.h"
#include "CustomLengthDelegate.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "PagesTreeWidget.h"
#include "ui_PageManagerDialog.h"

#include <QIcon>
#include <QMessageBox>
#include <QShowEvent>
#include <QTreeWidgetItem>

namespace {

const int kPositionRole = Qt::UserRole;
const char kPageIcon[] = ":/App/images/toolbar/toolbar-pages.png";
// The height of an unset size hint (-1) plus 35.
const int kItemHeight = 34;
// Equals 2^24 - 1, Qt's own upper bound for a widget's width, so using it as a maximum removes the
// limit.
const int kLargestWidth = 16777215;

std::string text(const QString &value)
{
    return value.toStdString();
}

// Wraps an index array into the request form: [1,0] becomes {"position":[1,0]}.
std::string positionText(const Json::Value &position)
{
    Json::Value object(Json::objectValue);
    object["position"] = position;
    return JsonHelper::WriteJsonToString(object);
}
} // namespace

MultipageDelegate::MultipageDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui_PageManagerDialog)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    for (QPushButton *button : {m_ui->addPushButton, m_ui->removePushButton}) {
        button->setMinimumWidth(0);
        button->setMaximumWidth(kLargestWidth);
    }
    // The text buttons never get less than their whole text, and the dialog is at least as
    // wide as its rows need.
    for (QPushButton *button : {m_ui->addBlankPushButton, m_ui->duplicatePushButton})
        button->setMinimumWidth(button->sizeHint().width());
    // Has to follow the minimum widths set above, because the size hint depends on them. Width and
    // height are compared separately: a 400x300 form with a 450x200 hint becomes 450x300.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    // A view does not take ownership of its delegate; the dialog, given as parent, deletes it.
    m_ui->pagesTreeWidget->setItemDelegateForColumn(0, new CustomLengthDelegate(this));

    connect(m_ui->addPushButton, &QPushButton::clicked, this, &MultipageDelegate::addPageButton);
    connect(m_ui->removePushButton, &QPushButton::clicked, this,
            &MultipageDelegate::removePageButton);
    connect(m_ui->addBlankPushButton, &QPushButton::clicked, this,
            &MultipageDelegate::addBlankPageButton);
    connect(m_ui->duplicatePushButton, &QPushButton::clicked, this,
            &MultipageDelegate::duplicatePageButton);
    // This signal reports every data change of an item in the tree, whether it was typed or made
    // by code, which is why itemChangeName has to recognise its own write.
    connect(m_ui->pagesTreeWidget, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int) { itemChangeName(item); });
    connect(m_ui->pagesTreeWidget, &PagesTreeWidget::itemDropped, this,
            &MultipageDelegate::itemDropped);
}

// Defined here because the header only declares Ui_PageManagerDialog, and unique_ptr needs the
// complete type to delete it.
MultipageDelegate::~MultipageDelegate() = default;

PagesTreeWidget *MultipageDelegate::pagesTree() const
{
    return m_ui->pagesTreeWidget;
}

void MultipageDelegate::clearPages()
{
    m_ui->pagesTreeWidget->clear();
}

// Appends the item at the end of its level: for [1,0] only the 1 is used, to find the parent, and
// for [2] the index places nothing. The order of the calls therefore decides the order shown,
// while the full position is kept in the item's data.
void MultipageDelegate::addPage(const std::string &name, const std::vector<int> &position)
{
    PagesTreeWidget *tree = m_ui->pagesTreeWidget;
    Json::Value indices(Json::arrayValue);
    for (int index : position)
        indices.append(index);

    // The item gets its flags, text and data before it joins the tree, so none of these raises
    // itemChanged and sends a rename request.
    auto *item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, QString::fromStdString(name));
    item->setData(0, kPositionRole, QString::fromStdString(positionText(indices)));
    item->setIcon(0, QIcon(QString::fromLatin1(kPageIcon)));
    // Set as data: setSizeHint would drop a size without a width.
    item->setData(0, Qt::SizeHintRole, QSize(-1, kItemHeight));

    QTreeWidgetItem *parent = nullptr;
    // An index past the last page gives null here, and the item is then deleted below.
    if (position.size() == 2 && position[0] >= 0)
        parent = tree->topLevelItem(position[0]);
    if (position.size() == 2 && parent) {
        // A variation accepts no drops, which keeps the tree at two levels.
        item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        parent->addChild(item);
    } else if (position.size() == 1) {
        tree->addTopLevelItem(item);
    } else {
        // Only the controller adds items, parents first; anything else has no place.
        delete item;
    }
    tree->expandAll();
}

void MultipageDelegate::showEvent(QShowEvent *event)
{
    // Each showing starts with nothing selected, so a blank page is appended at the end until the
    // person picks an item.
    m_ui->pagesTreeWidget->clearSelection();
    QDialog::showEvent(event);
}

QTreeWidgetItem *MultipageDelegate::selectedItem() const
{
    const QList<QTreeWidgetItem *> selected = m_ui->pagesTreeWidget->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QString MultipageDelegate::selectedPosition() const
{
    QTreeWidgetItem *item = selectedItem();
    return item ? item->data(0, kPositionRole).toString() : QString();
}

// Without a selection this gives the index just past the last page: with three top-level items the
// result is {"position":[3]}.
QString MultipageDelegate::positionOrAppend() const
{
    const QString selected = selectedPosition();
    if (!selected.isEmpty())
        return selected;
    Json::Value position(Json::arrayValue);
    position.append(m_ui->pagesTreeWidget->topLevelItemCount());
    return QString::fromStdString(positionText(position));
}

void MultipageDelegate::addPageButton()
{
    // The "+" button stays disabled: the position is worked out, nothing is sent.
    positionOrAppend();
}

void MultipageDelegate::addBlankPageButton()
{
    route(MultipageController::AddBlankPageMessage, text(positionOrAppend()));
}

// Unlike adding a blank page, this has no fallback position: without a selection it only alerts.
void MultipageDelegate::duplicatePageButton()
{
    const QString position = selectedPosition();
    if (position.isEmpty()) {
        alert("Please select a layout to duplicate...");
        return;
    }
    route(MultipageController::DuplicatePageMessage, text(position));
}

void MultipageDelegate::removePageButton()
{
    QTreeWidgetItem *item = selectedItem();
    if (!item) {
        alert("Please select a layout to delete...");
        return;
    }
    // Copied out of the item now, so nothing below depends on the item surviving the request.
    std::string request = text(item->data(0, kPositionRole).toString());
    if (item->childCount() > 0) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
                this, QStringLiteral("Warning"),
                QStringLiteral("This layout children will we removed. Do you want to delete the "
                               "layout and keep its children?"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
        if (answer == QMessageBox::Cancel || answer == QMessageBox::Escape)
            return;
        // The question asks whether to keep the children, so No means delete them too and adds
        // "deleteChildren". Yes sends the position alone, and Cancel sends nothing.
        if (answer == QMessageBox::No) {
            Json::Value object = JsonHelper::readObject(request);
            object["deleteChildren"] = true;
            request = JsonHelper::WriteJsonToString(object);
        } else if (answer != QMessageBox::Yes) {
            return;
        }
    }
    route(MultipageController::DeletePageMessage, request);
}

// Sends an edited name to the controller and puts back the name from the answer when the change is
// refused. A refusal without a "name" in the answer leaves the typed text in the item.
void MultipageDelegate::itemChangeName(QTreeWidgetItem *item)
{
    if (m_writingBack) {
        m_writingBack = false;
        return;
    }
    if (!item)
        return;
    m_ui->pagesTreeWidget->closePersistentEditor(item, 0);
    // Adds the name to the stored position, giving for example {"name":"Intro","position":[1]}.
    Json::Value request = JsonHelper::readObject(text(item->data(0, kPositionRole).toString()));
    request["name"] = text(item->text(0));
    const Json::Value answer = JsonHelper::readObject(route(
            MultipageController::ChangePageNameMessage, JsonHelper::WriteJsonToString(request)));
    // On success the controller has rebuilt the tree: item no longer exists.
    if (JsonHelper::getBool(answer, "success", false) || !JsonHelper::hasString(answer, "name"))
        return;
    // Must be set before setText, which raises itemChanged and re-enters this method before it
    // returns; the nested call clears the flag and stops.
    m_writingBack = true;
    item->setText(0, QString::fromStdString(JsonHelper::getString(answer, "name")));
    // Cleared here too in case an unchanged text raised no change notification.
    m_writingBack = false;
}

void MultipageDelegate::itemDropped(QString oldPosition, QString newPosition)
{
    // Both arguments are position texts. Their arrays are unwrapped into one request, for example
    // {"initial_pos":[0,1],"new_pos":[2]}.
    Json::Value request(Json::objectValue);
    request["initial_pos"] =
            JsonHelper::getMember(JsonHelper::readObject(text(oldPosition)), "position");
    request["new_pos"] =
            JsonHelper::getMember(JsonHelper::readObject(text(newPosition)), "position");
    route(MultipageController::MovePageMessage, JsonHelper::WriteJsonToString(request));
}

// The dispatcher gets a local copy that carries the request in and the answer out. Without a
// dispatcher the request itself comes back, so callers must not take a non-empty result as proof
// of an answer.
std::string MultipageDelegate::route(int type, const std::string &request)
{
    std::string message = request;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(type, message);
    return message;
}

void MultipageDelegate::alert(const std::string &message)
{
    route(AlertsController::DisplayEditorAlertDialogMessage, JsonHelper::alertText(message));
}
