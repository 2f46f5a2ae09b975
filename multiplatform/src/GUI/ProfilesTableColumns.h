#pragma once

#include <json/json.h>

#include <QString>
#include <functional>
#include <string>

class DispatcherManager;
class ProfilesModel;
class QLineEdit;
class QMenu;
class QPoint;
class QTableView;
class QWidget;

// The shared column layout of the recipient-profiles tables of the dialogs: stored in the
// profiles document ("headers", "headers_state") and changed through a header menu.
namespace ProfilesTableColumns {

// Stores the table's column set and header state with 41108.
void save(DispatcherManager *dispatcher, QTableView *table, const ProfilesModel *model);

// Puts a new model for document (its "profiles" already narrowed) on the table, replacing
// and deleting model, and restores the header from "headers_state" (else a 40-pixel check
// column). Returns the new model.
ProfilesModel *fill(DispatcherManager *dispatcher, QTableView *table, ProfilesModel *model,
                    const Json::Value &document, const QString &filter);

// The column menu: one checkable entry per profile column, carrying its EProfilesData
// number, ticked when the column is in the document's "headers". firstName is the caption
// of column 2 (the dialogs spell it differently).
QMenu *menu(QWidget *parent, const Json::Value &profiles, const QString &firstName);

// Pops that menu up at pos of the table's header viewport; ticking or unticking an entry
// calls chosen(column, show). The menu deletes itself when it hides.
void popupMenu(QWidget *parent, QTableView *table, const Json::Value &profiles,
               const QString &firstName, const QPoint &pos,
               const std::function<void(int column, bool show)> &chosen);

// Saves the table's layout first (see save), then shows or hides column with 41107.
void showColumn(DispatcherManager *dispatcher, QTableView *table, const ProfilesModel *model,
                int column, bool show);

// Shows the magnifier at the right end of a search field.
void decorateSearchField(QLineEdit *field);

} // namespace ProfilesTableColumns
