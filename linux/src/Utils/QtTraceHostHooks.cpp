#include "QtTraceHostHooks.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QThread>

#include <wx/defs.h>

namespace {

QString toQString(const wxString &text)
{
    return QString::fromStdWString(text.ToStdWstring());
}

// The family scripts/install-deps installs; tried first among the installed ones.
const char *const kReliedMonospaceFamily = "DejaVu Sans Mono";

bool reportedFixedPitch(const QFont &font)
{
    return QFontInfo(font).fixedPitch();
}

// The desktop's fixed-pitch font when Qt reports it as fixed pitch. Some usual font sets make
// the generic monospace family a font Qt does not count as fixed pitch (Noto Sans Mono), so
// the installed fixed-pitch families with Latin letters follow, the one the program relies on
// first, until one resolves to a font Qt reports as fixed pitch.
QFont fixedPitchFont()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (reportedFixedPitch(system))
        return system;
    const QFontDatabase database;
    QStringList families {QString::fromLatin1(kReliedMonospaceFamily)};
    for (const QString &family : database.families(QFontDatabase::Latin)) {
        if (database.isFixedPitch(family) && !families.contains(family))
            families.append(family);
    }
    for (const QString &family : families) {
        QFont font(system);
        font.setFamily(family);
        font.setStyleHint(QFont::TypeWriter);
        if (reportedFixedPitch(font))
            return font;
    }
    QFont font(system);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace

QtTraceHostHooks::QtTraceHostHooks(QObject *parent)
    : QObject(parent)
{
    if (onGuiThread())
        refreshScreen();
}

QtTraceHostHooks::~QtTraceHostHooks()
{
    Uninstall(this);
    delete m_window.data();
}

bool QtTraceHostHooks::onGuiThread() const
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void QtTraceHostHooks::refreshScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_width = screen->geometry().width();
    m_height = screen->geometry().height();
    m_depth = screen->depth();
}

bool QtTraceHostHooks::IsKeyDown(int key)
{
    if (!onGuiThread())
        return false;
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    switch (key) {
    case KeyShift:
        return held & Qt::ShiftModifier;
    case KeyAlt:
        return held & Qt::AltModifier;
    case KeyControl:
        return held & Qt::ControlModifier;
    default:
        return false;
    }
}

void QtTraceHostHooks::GetDisplaySize(int &width, int &height)
{
    if (onGuiThread())
        refreshScreen();
    width = m_width;
    height = m_height;
}

int QtTraceHostHooks::GetDisplayDepth()
{
    if (onGuiThread())
        refreshScreen();
    return m_depth;
}

void QtTraceHostHooks::ShowMessageBox(const wxString &text, const wxString &caption, long style)
{
    // Off the GUI thread the caller holds the trace system's lock, which the GUI thread may be
    // waiting for: a blocking call into the GUI could never return, so the text goes to
    // standard error instead.
    if (!onGuiThread() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        TraceHostHooks::ShowMessageBox(text, caption, style);
        return;
    }
    QMessageBox box((style & wxICON_ERROR) ? QMessageBox::Critical : QMessageBox::Information,
                    toQString(caption), toQString(text), QMessageBox::Ok);
    box.exec();
}

void QtTraceHostHooks::BuildLogWindow(const wxString &title, int x, int y, int width, int height)
{
    const QString qtitle = toQString(title);
    const QRect geometry(x, y, width, height);
    if (onGuiThread())
        buildWindow(qtitle, geometry);
    else
        QMetaObject::invokeMethod(
                this, [this, qtitle, geometry] { buildWindow(qtitle, geometry); },
                Qt::QueuedConnection);
}

void QtTraceHostHooks::AppendLogWindowText(const wxString &text)
{
    const QString qtext = toQString(text);
    // Always queued: the writer thread must never wait for the GUI.
    QMetaObject::invokeMethod(
            this, [this, qtext] { appendText(qtext); }, Qt::QueuedConnection);
}

QPlainTextEdit *QtTraceHostHooks::logWindow() const
{
    return m_window.data();
}

void QtTraceHostHooks::buildWindow(const QString &title, const QRect &geometry)
{
    // A rebuilt window shows the text of the one it replaces.
    const QString kept = m_window ? m_window->toPlainText() : QString();
    delete m_window.data();
    m_window = new QPlainTextEdit();
    m_window->setObjectName(QStringLiteral("text"));
    m_window->setReadOnly(true);
    m_window->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_window->setFont(fixedPitchFont());
    m_window->setWindowTitle(title);
    m_window->setGeometry(geometry);
    m_window->setPlainText(kept);
    m_window->show();
}

void QtTraceHostHooks::appendText(const QString &text)
{
    if (!m_window)
        return;
    QTextCursor end(m_window->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    m_window->verticalScrollBar()->setValue(m_window->verticalScrollBar()->maximum());
}
