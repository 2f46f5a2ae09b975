/*
 * Fits the stack to one page by fixing and hiding the others, then sizing itself from that page.
 */
#include "ResizableStackedWidget.h"

namespace {
const int kExtraHeight = 20;
}

ResizableStackedWidget::ResizableStackedWidget(QWidget *parent)
    : QStackedWidget(parent)
{ }

void ResizableStackedWidget::onCurrentChanged(int index)
{
    for (int i = 0; i < count(); ++i) {
        if (i == index)
            continue;
        QWidget *other = widget(i);
        Q_ASSERT(other);
        other->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        other->hide();
    }
    QWidget *page = widget(index);
    Q_ASSERT(page);
    page->show();
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    page->adjustSize();
    // Needs the size set by adjustSize(): a 300 by 200 page gives 300 by 220.
    setFixedSize(page->width(), page->height() + kExtraHeight);
}
