/*
 * Holds the cells of one recipient row and guards its email cell. A new email is sent through the
 * dispatcher for validation and stored only when accepted; a refusal opens a message box. Sorting
 * reads the column and order set on the row.
 */
#include "ProfilesItem.h"

#include "CustomMessageBox.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "RowOrder.h"
#include "SmtpController.h"

#include <QApplication>

// Initial cells are stored without validation; only setData checks an email.
ProfilesItem::ProfilesItem(const QVector<QVariant> &cells, DispatcherManager *dispatcher)
    : m_cells(cells)
    , m_dispatcher(dispatcher)
{ }

QVariant ProfilesItem::data(int column) const
{
    if (column < 0 || column >= m_cells.size())
        return QVariant();
    return m_cells.at(column);
}

// Empty text or a missing dispatcher counts as a refusal, so without a dispatcher no email can be
// changed.
bool ProfilesItem::acceptsEmail(DispatcherManager *dispatcher, const QString &text)
{
    if (text.isEmpty() || !dispatcher)
        return false;
    // Strict: the whole text must be one address, so "a@x.com, b@y.com" is refused.
    Json::Value request(Json::objectValue);
    request["limit"] = 10;
    request["emails"] = text.toStdString();
    request["strict"] = true;
    const Json::Value answer = JsonHelper::readObject(dispatcher->Ask(
            SmtpController::ValidateEmailAdressesMessage, JsonHelper::WriteJsonToString(request)));
    return JsonHelper::getBool(answer, "valid");
}

void ProfilesItem::showEmailRefused(QWidget *parent)
{
    CustomMessageBox box(parent);
    box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle("Email address invalid");
    box.setIcon(QMessageBox::Critical);
    box.setText("Unable to save the profile.");
    box.setInformativeText("Please enter a valid email address.");
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setCustomWidth(400);
    // exec() blocks until the user closes the box, so setData returns only after that.
    box.exec();
}

bool ProfilesItem::setData(int column, const QVariant &value)
{
    if (column < 0 || column >= m_cells.size())
        return false;
    // The check comes before the assignment, so a refused address leaves the old one in place.
    if (column == ProfileEmail && !acceptsEmail(m_dispatcher, value.toString())) {
        showEmailRefused(QApplication::activeWindow());
        return false;
    }
    m_cells[column] = value;
    return true;
}

void ProfilesItem::setSort(EProfilesData column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
}

// The left row's settings decide, so all rows must share them during a sort.
bool ProfilesItem::operator<(const ProfilesItem &other) const
{
    if (m_sortColumn == ProfileChecked)
        return RowOrder::lessNumber(data(m_sortColumn), other.data(m_sortColumn), m_sortOrder);
    return RowOrder::lessText(data(m_sortColumn), other.data(m_sortColumn), m_sortOrder);
}
