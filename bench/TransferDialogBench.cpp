// Rows added to the transfer dialog's table on the GUI thread, as a publish adds one per file:
// the dialog as it is (texts wrapped, each row as tall as its text) against the same dialog's
// table set up without wrapping (one line per row, elided, rows never fitted), the plain table
// doing the same work. Each row is followed by a turn of the event loop, as each arrives as its
// own message. Prints the times at 250 and 1000 rows, the ratio ours / plain, and how each
// grows with the number of rows (the exponent of the growth; 1 is linear).
#include "BenchSupport.h"
#include "PublishTransferDelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using BenchSupport::Clock;
using BenchSupport::Side;

namespace {

const int kRepeats = 5;
const int kSizes[] = {250, 1000};

// What a publish shows: a line per file, now and then a failure text longer than a row.
std::string notification(int row)
{
    if (row % 100 == 99)
        return "There was a problem connecting to your host or proxy. Please check your server "
               "settings and try again. If you are sure you have entered the correct "
               "information, please contact your network administrator or the server "
               "administrator.";
    return "Uploading images/photo-" + std::to_string(row) + ".png (" + std::to_string(row % 7)
            + "0 KB)";
}

// The table as it was before texts were wrapped: one line per row, elided, rows never fitted.
void addPlainRow(QTableWidget *table, const std::string &text)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto *item = new QTableWidgetItem(QString::fromStdString(text));
    item->setToolTip(item->text());
    table->setItem(row, 0, item);
}

BenchSupport::Run addRows(PublishTransferDelegate &dialog, bool plain, int rows)
{
    QTableWidget *table = dialog.form().tableMessages;
    dialog.startTransfer(0);
    QApplication::processEvents();
    const auto start = Clock::now();
    for (int row = 0; row < rows; ++row) {
        if (plain)
            addPlainRow(table, notification(row));
        else
            dialog.setNotification(notification(row));
        QApplication::processEvents();
    }
    BenchSupport::Run run;
    run.seconds = table->rowCount() == rows ? BenchSupport::seconds(start) : -1;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    PublishTransferDelegate ours(nullptr, nullptr, nullptr, nullptr);
    PublishTransferDelegate plain(nullptr, nullptr, nullptr, nullptr);
    QTableWidget *plainTable = plain.form().tableMessages;
    plainTable->setWordWrap(false);
    plainTable->setTextElideMode(Qt::ElideRight);
    // Rows never fitted: not when added, not when the column's width changes.
    plainTable->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QObject::disconnect(plainTable->horizontalHeader(), &QHeaderView::sectionResized, nullptr,
                        nullptr);
    ours.show();
    plain.show();
    QApplication::processEvents();

    std::printf("bench_transfer_dialog: rows added to the transfer dialog's table, each followed "
                "by a turn of the event loop, %d interleaved pairs\n",
                kRepeats);
    std::printf("%8s %14s %14s %8s %8s\n", "rows", "wrapped s", "plain s", "ratio", "median");
    std::vector<double> counts, oursTimes, plainTimes;
    for (const int rows : kSizes) {
        Side wrapped, single;
        for (int i = 0; i < kRepeats; ++i) {
            if (!wrapped.add(addRows(ours, false, rows))
                || !single.add(addRows(plain, true, rows))) {
                std::fprintf(stderr, "bench_transfer_dialog: a run failed\n");
                return 1;
            }
        }
        std::printf("%8d %14.3f %14.3f %8.2f %8.2f\n", rows, wrapped.best(), single.best(),
                    wrapped.best() / single.best(), BenchSupport::medianRatio(wrapped, single));
        counts.push_back(rows);
        oursTimes.push_back(wrapped.best());
        plainTimes.push_back(single.best());
    }
    const double span = std::log(counts.back() / counts.front());
    std::printf("growth with the number of rows (exponent, 1 is linear): wrapped %.2f, plain "
                "%.2f\n",
                std::log(oursTimes.back() / oursTimes.front()) / span,
                std::log(plainTimes.back() / plainTimes.front()) / span);
    std::printf("goal: ratio at 1000 rows <= 1.2\n");
    return 0;
}
