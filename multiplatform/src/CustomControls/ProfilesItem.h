#pragma once

#include "RecipientData.h"

#include <QVariant>
#include <QVector>
#include <Qt>

class DispatcherManager;
class QWidget;

// One row of a profiles table: the check state, the id and the ten text fields, indexed by
// EProfilesData. An e-mail cell accepts only a text that the address check accepts.
class ProfilesItem
{
public:
    ProfilesItem(const QVector<QVariant> &cells, DispatcherManager *dispatcher);

    QVariant data(int column) const;
    bool setData(int column, const QVariant &value);
    void setSort(EProfilesData column, Qt::SortOrder order);
    bool operator<(const ProfilesItem &other) const;

    // Whether the address check (38103) accepts text as the e-mail of a profile.
    static bool acceptsEmail(DispatcherManager *dispatcher, const QString &text);
    // The refusal of an e-mail address, window-modal on parent.
    static void showEmailRefused(QWidget *parent);

private:
    QVector<QVariant> m_cells;
    EProfilesData m_sortColumn = ProfileChecked;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    DispatcherManager *m_dispatcher;
};
