/*
 * Builds one line edit per edited cell and ties each to a shared slot, which has the view store
 * the text and then drop the editor.
 */
#include "CustomLengthDelegate.h"

#include <QLineEdit>

namespace {
const int kMaxLength = 35;
}

CustomLengthDelegate::CustomLengthDelegate(QObject *parent)
    : QItemDelegate(parent)
{ }

QWidget *CustomLengthDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setMaxLength(kMaxLength);
    connect(editor, &QLineEdit::editingFinished, this, &CustomLengthDelegate::commitAndCloseEditor);
    return editor;
}

void CustomLengthDelegate::commitAndCloseEditor()
{
    // sender() is null unless a signal invoked this slot, so a direct call does nothing.
    auto *editor = qobject_cast<QLineEdit *>(sender());
    if (!editor)
        return;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
