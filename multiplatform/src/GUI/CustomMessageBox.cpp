#include "CustomMessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QSpacerItem>

namespace {
// Hi-dpi parents (145 dpi and more) get a wider box so the text is not clipped.
const int kCheckBoxWidth = 175;
const int kCheckBoxWidthHiDpi = 220;
const int kHiDpiThreshold = 145;
} // namespace

CustomMessageBox::CustomMessageBox(QWidget *parent)
    : QMessageBox(parent)
    , m_dontShowAgain(new QCheckBox(tr("Don't show again"), this))
{
    const bool hiDpi = parent && parent->logicalDpiX() >= kHiDpiThreshold;
    m_dontShowAgain->setFixedWidth(hiDpi ? kCheckBoxWidthHiDpi : kCheckBoxWidth);
    m_dontShowAgain->hide();
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("Postwright"));
}

void CustomMessageBox::setCustomWidth(int w)
{
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (!grid)
        return;
    auto *spacer = new QSpacerItem(w, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_spacerRow = grid->rowCount();
    grid->addItem(spacer, m_spacerRow, 0, 1, grid->columnCount());
}

void CustomMessageBox::showDontShowAgainButton()
{
    m_dontShowAgain->setChecked(false);
    m_dontShowAgain->show();
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (!grid)
        return;
    // The spacer's row when there is one; never on top of the buttons otherwise.
    const int row = m_spacerRow >= 0 ? m_spacerRow : grid->rowCount();
    grid->addWidget(m_dontShowAgain, row, 0, 1, grid->columnCount());
}

bool CustomMessageBox::getDontShowAgainButtonState() const
{
    return m_dontShowAgain->isChecked();
}
