#pragma once

#include <QMenu>

// The sub-menu of a page entry in the main window's pages menu: it lists the page's
// variations, and a click on the page's own entry still opens the page.
class PagesMenu : public QMenu
{
    Q_OBJECT

public:
    explicit PagesMenu(QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
