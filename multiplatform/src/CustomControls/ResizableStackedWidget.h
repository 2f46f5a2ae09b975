#pragma once

#include <QStackedWidget>

// A stacked widget that takes the size of its current page (plus 20 pixels of height), so a
// window holding it shrinks and grows with the page shown.
class ResizableStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ResizableStackedWidget(QWidget *parent = nullptr);

public slots:
    void onCurrentChanged(int index);
};
