#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Turns the click of a window button into the matching action on a Qt window: close,
// minimise or maximise. Qt-only: the window keeps its own title-bar buttons, and no
// synthetic input events are posted.
class NSWindowButtonProxy : public QObject
{
    Q_OBJECT

public:
    enum ButtonType { Close = 0, Minimise = 1, Maximise = 2 };

    explicit NSWindowButtonProxy(QObject *parent = nullptr);

    void setTarget(QWidget *target);
    void setType(int type);

public slots:
    void handleClick();

private:
    QPointer<QWidget> m_target;
    int m_type = Close;
};
