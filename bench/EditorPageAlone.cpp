// The start-up bench's anchor: QtWebKit alone loading the application's editor page (the
// shipped copy, with its folder as base, as the application loads its work copy) in a shown
// web view. Prints one line when the page has loaded and ends.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebView>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <editor index.html>\n", argv[0]);
        return 2;
    }
    const QString page = QString::fromLocal8Bit(argv[1]);
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString html = QString::fromUtf8(file.readAll());

    QWebView view;
    view.resize(1175, 725);
    view.show();
    QObject::connect(&view, &QWebView::loadFinished, &app, [&app](bool ok) {
        std::fprintf(stderr, ok ? "editor page loaded\n" : "editor page failed to load\n");
        std::fflush(stderr);
        app.exit(ok ? 0 : 1);
    });
    view.setHtml(html, QUrl::fromLocalFile(QFileInfo(page).absolutePath() + "/"));
    return app.exec();
}
