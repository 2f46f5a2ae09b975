/*
 * Carries the column layout of a profiles table from the view to the dispatcher and back. Saving
 * turns the header into a JSON request; filling swaps in a new model and then applies the header
 * state found in the document. The menu takes its ticks from the same document and hands each
 * change to a callback, and showing a column sends the current layout ahead of the change. Nothing
 * is kept here between calls: the table, the model and the document passed in hold all the state.
 */
#include "ProfilesTableColumns.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "ProfilesController.h"
#include "ProfilesModel.h"
#include "RecipientData.h"

#include <QByteArray>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

#include <set>

namespace ProfilesTableColumns {

namespace {
const int kCheckColumnWidth = 40;
} // namespace

void save(DispatcherManager *dispatcher, QTableView *table, const ProfilesModel *model)
{
    if (!dispatcher || !table || !model)
        return;
    QHeaderView *header = table->horizontalHeader();
    Json::Value request(Json::objectValue);
    request["headers"] = Json::Value(Json::arrayValue);
    for (int section = 0; section < header->count(); ++section) {
        // The model maps a section to its column number, and numbers 0 and 1 are left out:
        // sections that map to 0, 1, 2 and 4 send [2, 4]. The list does not follow the order the
        // user dragged the columns into; that order travels in the header state below.
        const int column = model->getHeaderColumn(section);
        if (column > 1)
            request["headers"].append(column);
    }
    // saveState() returns binary data, so it is put into base64 to fit a JSON string. fill decodes
    // it the same way, and both sides must change together.
    request["headers_state"] = header->saveState().toBase64().toStdString();
    dispatcher->Ask(ProfilesController::SetProfilesColumnsMessage,
                    JsonHelper::WriteJsonToString(request));
}

ProfilesModel *fill(DispatcherManager *dispatcher, QTableView *table, ProfilesModel *model,
                    const Json::Value &document, const QString &filter)
{
    auto *fresh = new ProfilesModel(JsonHelper::WriteJsonToString(document), dispatcher, table,
                                    filter.toStdString());
    // The table takes the new model before the old one is deleted, so the view never points at a
    // dead model. The caller's old pointer is invalid afterwards, and only the returned one may be
    // used. The header is restored after this step because a new model sets up the sections anew.
    table->setModel(fresh);
    delete model;
    QHeaderView *header = table->horizontalHeader();
    const std::string state = JsonHelper::getString(document, "headers_state");
    // Restoring is tried only for a non-empty state; when there is none, or Qt rejects it, just
    // the width of section 0 is set.
    if (state.empty()
        || !header->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state))))
        header->resizeSection(0, kCheckColumnWidth);
    // A restored state also carries the movable flag, so it is set after restoring and an older
    // state cannot turn dragging off.
    header->setSectionsMovable(true);
    return fresh;
}

QMenu *menu(QWidget *parent, const Json::Value &profiles, const QString &firstName)
{
    std::set<int> shown;
    for (const Json::Value &entry : JsonHelper::getArray(profiles, "headers")) {
        int column = 0;
        // Entries that give no column number are skipped, and the set absorbs duplicates.
        if (RecipientData::readId(entry, column))
            shown.insert(column);
    }
    const std::pair<QString, int> entries[] = {{firstName, ProfileName},
                                               {"Last name", ProfileSurname},
                                               {"Email", ProfileEmail},
                                               {"Title", ProfileTitle},
                                               {"Url", ProfileUrl},
                                               {"Application 1", ProfileApp1},
                                               {"Application 2", ProfileApp2},
                                               {"Application 3", ProfileApp3},
                                               {"Application 4", ProfileApp4},
                                               {"Other Applications", ProfileOtherApps}};
    auto *menu = new QMenu(parent);
    for (const auto &entry : entries) {
        QAction *action = menu->addAction(entry.first);
        action->setCheckable(true);
        action->setChecked(shown.count(entry.second) > 0);
        action->setData(entry.second);
    }
    return menu;
}

void popupMenu(QWidget *parent, QTableView *table, const Json::Value &profiles,
               const QString &firstName, const QPoint &pos,
               const std::function<void(int column, bool show)> &chosen)
{
    QMenu *columns = menu(parent, profiles, firstName);
    // The ticks were set inside menu() before these connections exist, so building the menu does
    // not call chosen. The callback is captured by value because popup() returns at once, while
    // the user picks an entry later.
    for (QAction *action : columns->actions())
        QObject::connect(action, &QAction::toggled, columns,
                         [action, chosen](bool show) { chosen(action->data().toInt(), show); });
    // deleteLater waits for the event loop, so an entry picked as the menu hides can still report
    // its toggle before the menu and its actions are gone.
    QObject::connect(columns, &QMenu::aboutToHide, columns, &QObject::deleteLater);
    columns->popup(table->horizontalHeader()->viewport()->mapToGlobal(pos));
}

void showColumn(DispatcherManager *dispatcher, QTableView *table, const ProfilesModel *model,
                int column, bool show)
{
    // The layout goes out before the column set changes, so the widths and order on screen are
    // stored first. A null table or model skips only this save; the column request is still sent.
    save(dispatcher, table, model);
    if (!dispatcher)
        return;
    Json::Value request(Json::objectValue);
    request["column"] = column;
    request["show"] = show;
    dispatcher->Ask(ProfilesController::ShowProfileColumnMessage,
                    JsonHelper::WriteJsonToString(request));
}

void decorateSearchField(QLineEdit *field)
{
    field->addAction(QIcon(":/App/images/icons/search-magnifier-16.png"),
                     QLineEdit::TrailingPosition);
}

} // namespace ProfilesTableColumns
