#pragma once

#include <QMessageBox>

class QCheckBox;

// The application's message box: window-modal, titled with the application name, with a
// settable minimum width and an optional "Don't show again" check box.
class CustomMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    explicit CustomMessageBox(QWidget *parent = nullptr);

    // Adds a last grid row holding a w x 0 spacer, so the box is at least w pixels wide.
    void setCustomWidth(int w);
    // Shows the (unchecked) check box in the last row of the grid.
    void showDontShowAgainButton();
    bool getDontShowAgainButtonState() const;

    QCheckBox *dontShowAgainButton() const { return m_dontShowAgain; }

private:
    QCheckBox *m_dontShowAgain;
    int m_spacerRow = -1;
};
