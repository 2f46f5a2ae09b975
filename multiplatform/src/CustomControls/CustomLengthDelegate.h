#pragma once

#include <QItemDelegate>

// Item delegate whose line editor takes at most 35 characters and commits and closes as
// soon as editing finishes (page names in the page manager).
class CustomLengthDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit CustomLengthDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private slots:
    void commitAndCloseEditor();
};
