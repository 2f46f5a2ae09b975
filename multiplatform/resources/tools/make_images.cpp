// Draws the application's own pictures (toolbar icons, small icons, splash and About
// pictures) into multiplatform/resources/images. Run once after changing a drawing:
//   g++ -std=c++17 -fPIC make_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o make_images
//   QT_QPA_PLATFORM=offscreen ./make_images ../images
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <cmath>
#include <functional>

namespace {

// The glyphs share this palette: ink for outlines and solid shapes, accent for the highlighted
// part, paper for fills that hide what lies beneath. appMark, banner and closeButton spell out
// their own colours, so a change here does not reach them.
const QColor kInk(75, 75, 78);
const QColor kAccent(218, 35, 0);
const QColor kPaper(250, 250, 250);
const QColor kGreen(46, 160, 67);

// Output folder, set by main before the first drawing. The saving functions join it to their file
// name with a slash, so it needs none at its end.
QString g_root;

// Renders draw() in a size x size unit square onto a pixels x pixels transparent image.
void icon(const QString &name, int size, int pixels, const std::function<void(QPainter &)> &draw)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill leftovers in memory would show
    // around the glyph.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps drawing units to pixels, pen widths included: 32 units on 64 pixels gives a factor of
    // 2, so a pen of width 2 comes out 4 pixels wide. The cast matters for the small arrows, where
    // 6 / 16 in integers would be 0.
    p.scale(double(pixels) / size, double(pixels) / size);
    draw(p);
    p.end();
    // Names carry a subfolder such as "toolbar/", and QImage::save does not create folders. mkpath
    // makes the missing ones and accepts those already there.
    QDir().mkpath(QFileInfo(g_root + "/" + name).path());
    image.save(g_root + "/" + name);
}

// Width is in the drawing's own units. Round caps reach half the width past each end point, so
// strokes that share an end point join without a notch, but a glyph needs that much room at its
// edges.
QPen pen(const QColor &c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// 32-unit toolbar glyphs -----------------------------------------------------------------

void gear(QPainter &p, QPointF c, double r, const QColor &col)
{
    // Walks round the outline in 16 steps of pi/8 (0.393 rad), alternating between a tooth at r
    // and a gap at 0.78 r; for r = 12 these are 12 and 9.36. Each step adds a flat from a to b
    // that spans 0.34 rad, and the remaining 0.053 rad becomes the slanted flank to the next flat.
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        double a0 = (i * M_PI) / teeth;
        double rr = (i % 2 == 0) ? r : r * 0.78;
        QPointF a(c.x() + rr * std::cos(a0 - 0.17), c.y() + rr * std::sin(a0 - 0.17));
        QPointF b(c.x() + rr * std::cos(a0 + 0.17), c.y() + rr * std::sin(a0 + 0.17));
        // The first point has to be a moveTo: a lineTo on an empty path would start from (0, 0)
        // and drag a spike to the origin.
        if (i == 0)
            path.moveTo(a);
        else
            path.lineTo(a);
        path.lineTo(b);
    }
    path.closeSubpath();
    // The hub is a second outline in the same path. Under the odd-even rule the area inside both
    // outlines is left unpainted, so the hole is transparent rather than painted in some
    // background colour.
    path.addEllipse(c, r * 0.34, r * 0.34);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawPath(path);
}

void settings(QPainter &p)
{
    // Sliders: three lines with knobs.
    p.setPen(pen(kInk, 2.2));
    // Tracks lie at y = 9, 16 and 23, the centre heights of the three knobs below. They are drawn
    // first so that the filled knobs cover the line running through them.
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(5, 9 + i * 7), QPointF(27, 9 + i * 7));
    p.setBrush(kPaper);
    p.setPen(pen(kInk, 2));
    p.drawEllipse(QPointF(11, 9), 3, 3);
    p.setBrush(kAccent);
    p.setPen(pen(kAccent, 2));
    p.drawEllipse(QPointF(21, 16), 3, 3);
    p.setBrush(kPaper);
    p.setPen(pen(kInk, 2));
    p.drawEllipse(QPointF(14, 23), 3, 3);
}

void images(QPainter &p)
{
    p.setPen(pen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 7, 24, 19), 2.5, 2.5);
    QPainterPath hills;
    // The base stops at y = 24 because the frame's lower edge at 26 is stroked 2 wide and reaches
    // up to 25, which leaves a gap of one unit.
    hills.moveTo(6, 24);
    hills.lineTo(13, 15);
    hills.lineTo(18, 20);
    hills.lineTo(21, 17);
    hills.lineTo(26, 24);
    hills.closeSubpath();
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawPath(hills);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(22, 12), 2.2, 2.2);
}

void pages(QPainter &p)
{
    p.setPen(pen(kInk, 2));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(11, 4, 15, 19), 1.5, 1.5);
    // Drawn second so that its paper fill hides the overlapped corner of the other sheet and this
    // one reads as the front page. The text lines below are placed for this sheet.
    p.drawRoundedRect(QRectF(6, 9, 15, 19), 1.5, 1.5);
    p.setPen(pen(kInk, 1.6));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(9, 15 + i * 4), QPointF(18, 15 + i * 4));
}

void eye(QPainter &p, const QColor &pupil)
{
    QPainterPath lid;
    // A quadratic curve goes only halfway towards its control point: with ends at y = 16 and
    // controls at 4 and 28, the lids peak at y = 10 and 22. The pupil, from 11.5 to 20.5,
    // therefore fits between them.
    lid.moveTo(3, 16);
    lid.quadTo(16, 4, 29, 16);
    lid.quadTo(16, 28, 3, 16);
    p.setPen(pen(kInk, 2));
    p.setBrush(kPaper);
    p.drawPath(lid);
    p.setBrush(pupil);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
}

void previewOn(QPainter &p)
{
    p.setPen(pen(kInk, 2));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(3, 5, 26, 18), 2, 2);
    p.drawLine(QPointF(12, 27), QPointF(20, 27));
    p.drawLine(QPointF(16, 23), QPointF(16, 27));
    // Comes after the frame so that the accent line lies over its side strokes at x = 3 and 29.
    p.setPen(pen(kAccent, 2));
    p.drawLine(QPointF(3, 10), QPointF(29, 10));
}

void exportGlyph(QPainter &p)
{
    p.setPen(pen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(5, 18);
    tray.lineTo(5, 27);
    tray.lineTo(27, 27);
    tray.lineTo(27, 18);
    p.drawPath(tray);
    p.setPen(pen(kAccent, 2.4));
    // The shaft and both barbs share the end point (16, 4), where the round caps merge into one
    // tip. Moving the tip means changing all three lines.
    p.drawLine(QPointF(16, 21), QPointF(16, 4));
    p.drawLine(QPointF(10, 10), QPointF(16, 4));
    p.drawLine(QPointF(22, 10), QPointF(16, 4));
}

void send(QPainter &p)
{
    QPainterPath plane;
    plane.moveTo(3, 15);
    plane.lineTo(29, 4);
    plane.lineTo(21, 28);
    plane.lineTo(15, 19);
    plane.closeSubpath();
    p.setPen(pen(kInk, 2));
    p.setBrush(kPaper);
    p.drawPath(plane);
    p.setPen(pen(kAccent, 2));
    // The fold joins two corners of the outline, the notch and the nose, and is drawn after the
    // plane because the paper fill would cover it.
    p.drawLine(QPointF(15, 19), QPointF(29, 4));
}

void user(QPainter &p)
{
    p.setPen(pen(kInk, 2));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(16, 11), 6, 6);
    QPainterPath body;
    body.moveTo(5, 28);
    // The shoulders rise three quarters of the way from y = 28 to the controls at 18, so they peak
    // at 20.5. The head ends at 17, which keeps the two shapes apart even with their 2-unit
    // strokes.
    body.cubicTo(5, 18, 27, 18, 27, 28);
    body.closeSubpath();
    p.drawPath(body);
}

void list(QPainter &p)
{
    for (int i = 0; i < 4; ++i) {
        // Rows fall at y = 7, 13, 19 and 25. The bullet is filled without a pen and the line needs
        // one, so the pen is switched twice in each pass.
        double y = 7 + i * 6;
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? kAccent : kInk);
        p.drawEllipse(QPointF(7, y), 2, 2);
        p.setPen(pen(kInk, 2));
        p.drawLine(QPointF(12, y), QPointF(27, y));
    }
}

void tools(QPainter &p)
{
    gear(p, QPointF(16, 16), 12, kInk);
}

void testGlyph(QPainter &p)
{
    p.setPen(pen(kInk, 2));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(3, 7, 26, 19), 2, 2);
    QPainterPath flap;
    flap.moveTo(3, 8);
    flap.lineTo(16, 18);
    flap.lineTo(29, 8);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    // The badge is painted over the envelope's lower right corner, so it has to follow the
    // envelope. Its right edge is at 30.5, just inside the 32-unit square.
    p.drawEllipse(QPointF(25, 24), 5.5, 5.5);
    p.setPen(pen(Qt::white, 1.8));
    p.drawLine(QPointF(22.5, 24), QPointF(24.5, 26));
    p.drawLine(QPointF(24.5, 26), QPointF(28, 22));
}

void upload(QPainter &p)
{
    QPainterPath cloud;
    cloud.moveTo(9, 25);
    cloud.cubicTo(2, 25, 2, 15, 9, 15);
    cloud.cubicTo(10, 7, 21, 6, 23, 13);
    cloud.cubicTo(31, 13, 31, 25, 24, 25);
    cloud.closeSubpath();
    p.setPen(pen(kInk, 2));
    p.setBrush(kPaper);
    p.drawPath(cloud);
    p.setPen(pen(kAccent, 2.2));
    // The arrow starts at y = 28, below the cloud's base at 25, and runs up into it; drawn
    // earlier, its upper part would vanish under the cloud's fill.
    p.drawLine(QPointF(16, 28), QPointF(16, 15));
    p.drawLine(QPointF(12, 19), QPointF(16, 15));
    p.drawLine(QPointF(20, 19), QPointF(16, 15));
}

// The application mark: an envelope whose flap is a responsive column grid.
void appMark(QPainter &p, QRectF r)
{
    // Every measure, the gradient's ends included, derives from r, so the mark looks the same at
    // any size and place; callers use sides of 28, 76 and 170.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(236, 64, 30));
    g.setColorAt(1, QColor(196, 30, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.18, r.width() * 0.18);
    // Side margins of 0.17 centre the envelope horizontally. For the banner's 170-unit square at
    // (60, 50) it starts at (88.9, 97.6) and measures 112.2 by 78.2, with the flap's tip at about
    // y = 143.
    QRectF env(r.x() + r.width() * 0.17, r.y() + r.height() * 0.28, r.width() * 0.66,
               r.height() * 0.46);
    p.setBrush(Qt::white);
    p.drawRoundedRect(env, r.width() * 0.03, r.width() * 0.03);
    QPainterPath flap;
    flap.moveTo(env.topLeft());
    flap.lineTo(env.center().x(), env.y() + env.height() * 0.58);
    flap.lineTo(env.topRight());
    p.setPen(QPen(QColor(196, 30, 0), r.width() * 0.045, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

void appIcon(QPainter &p)
{
    // Leaves a margin of 2 units on each side; at the 256 pixels main asks for, that is a
    // 224-pixel tile with 16 pixels around it.
    appMark(p, QRectF(2, 2, 28, 28));
}

void toolbarAppIcon()
{
    // 71 x 60 label, drawn at twice the size.
    QImage image(142, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates are real pixels here, as no scale is set. The 76-pixel mark shows as 38 on the
    // label, with 22 pixels above and below it.
    appMark(p, QRectF(36, 22, 76, 76));
    p.end();
    // Unlike icon(), this creates no folder: it relies on the toolbar glyphs having been written
    // first, which makes "toolbar/".
    image.save(g_root + "/toolbar/toolbar-app-icon.png");
}

// Small 16-unit icons ---------------------------------------------------------------------

void plus(QPainter &p, QPointF c, double r, const QColor &col)
{
    // r is the length of one arm without its cap: r = 5 around 8 draws from 3 to 13, and the caps
    // of the 1.8-wide pen add 0.9 at each end.
    p.setPen(pen(col, 1.8));
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

// Draws in a 16-unit square. The tick colour has no effect when ticked is false, though callers
// still have to pass one.
void check(QPainter &p, const QColor &box, bool ticked, const QColor &tick)
{
    p.setPen(pen(box, 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    if (ticked) {
        p.setPen(pen(tick, 1.8));
        p.drawLine(QPointF(5, 8), QPointF(7.2, 10.5));
        p.drawLine(QPointF(7.2, 10.5), QPointF(11.5, 5));
    }
}

void arrowDown(QPainter &p, double s)
{
    QPainterPath tri;
    // The corners are fractions of s: for 16 the base runs from 1.6 to 14.4 at y = 4.8 and the tip
    // is at (8, 12.48). The callers below pass 16 and get smaller arrows through icon()'s pixel
    // count instead.
    tri.moveTo(s * 0.1, s * 0.3);
    tri.lineTo(s * 0.9, s * 0.3);
    tri.lineTo(s * 0.5, s * 0.78);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(tri);
}

void serviceBadge(QPainter &p, const QColor &c, const QString &letter, double s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.2, s * 0.2);
    QFont f("DejaVu Sans");
    f.setBold(true);
    // The pixel size counts in the painter's units, so icon()'s scale enlarges the letter along
    // with the badge. For s = 48 it is int(26.4) = 26 units, which is 52 pixels in the 96-pixel
    // picture; for s = 16 it is 8.
    f.setPixelSize(int(s * 0.55));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, letter);
}

// Large pictures ----------------------------------------------------------------------------

void banner(const QString &name, bool about)
{
    QImage image(800, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 800, 400);
    g.setColorAt(0, QColor(58, 58, 62));
    g.setColorAt(1, QColor(102, 102, 102));
    // The opaque gradient covers the whole picture, which is why this image needs no transparent
    // fill beforehand.
    p.fillRect(image.rect(), g);
    // A faint column grid: the responsive layout the program designs.
    p.setPen(Qt::NoPen);
    // Each column starts 52 further right and grows 8 at the top and 8 at the bottom, so all stay
    // centred on y = 250. The last spans x = 730 to 770 and y = 110 to 390, within the 800 x 400
    // picture; alpha climbs from 14 to 29.
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor(255, 255, 255, 14 + i * 3));
        p.drawRoundedRect(QRectF(470 + i * 52, 150 - i * 8, 40, 200 + i * 16), 4, 4);
    }
    appMark(p, QRectF(60, 50, 170, 170));
    QFont title("DejaVu Sans");
    title.setPixelSize(58);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(255, 100, 520, 80), Qt::AlignLeft | Qt::AlignVCenter, "Postwright");
    QFont sub("DejaVu Sans");
    sub.setPixelSize(20);
    p.setFont(sub);
    p.setPen(QColor(225, 225, 228));
    p.drawText(QRectF(258, 180, 520, 30), Qt::AlignLeft | Qt::AlignVCenter,
               "Responsive e-mail newsletters, designed and sent.");
    p.setPen(QColor(236, 64, 30));
    p.setBrush(Qt::NoBrush);
    QPen line(QColor(236, 64, 30), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(line);
    p.drawLine(QPointF(258, 225), QPointF(360, 225));
    QFont small("DejaVu Sans");
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(200, 200, 204));
    // This footer is the one part that differs between the splash and the About picture.
    p.drawText(QRectF(60, 350, 600, 24), Qt::AlignLeft | Qt::AlignVCenter,
               about ? QString::fromUtf8("\u00a9 Brightfen Software. All rights reserved.")
                     : QString("Starting..."));
    p.end();
    // Opaque, so stored without alpha: decoding it then costs a fraction (shown at start-up).
    image.convertToFormat(QImage::Format_RGB32).save(g_root + "/" + name);
}

void closeButton()
{
    QImage image(134, 62, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(218, 35, 0));
    // The tile is inset by 2 pixels on each side, so it shares its centre with the full-size
    // rectangle the caption is centred in.
    p.drawRoundedRect(QRectF(2, 2, 130, 58), 8, 8);
    QFont f("DejaVu Sans");
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 134, 62), Qt::AlignCenter, "Thanks");
    p.end();
    image.save(g_root + "/thanks_close_button.png");
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before text is drawn, since Qt's font handling depends on the application
    // object.
    QGuiApplication app(argc, argv);
    g_root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("images");
    // The banners and the close button save straight into this folder without creating it, so it
    // is made before anything is drawn.
    QDir().mkpath(g_root);

    // Pairs a path below g_root with its drawing. std::function lets plain functions and lambdas
    // share a table; the unit square is not stored, so each table must hold drawings made for the
    // size its loop passes to icon().
    struct Glyph
    {
        const char *name;
        std::function<void(QPainter &)> draw;
    };
    const Glyph toolbar[] = {
            {"toolbar/toolbar-settings-selected.png", settings},
            {"toolbar/toolbar-images-selected.png", images},
            {"toolbar/toolbar-pages.png", pages},
            {"toolbar/toolbar-preview-selected.png", [](QPainter &p) { eye(p, kAccent); }},
            {"toolbar/toolbar-preview-on-selected.png", previewOn},
            {"toolbar/toolbar-export.png", exportGlyph},
            {"toolbar/toolbar-send-selected.png", send},
            {"toolbar/toolbar-user-selected.png", user},
            {"toolbar/toolbar-list-selected.png", list},
            {"toolbar/toolbar-tools-32.png", tools},
            {"toolbar/toolbar-test-selected.png", testGlyph},
            {"toolbar/toolbar-upload-selected.png", upload},
            {"actions/screen_osx_e_32.png", previewOn},
            {"actions/cog_osx_e_32.png", tools},
    };
    // Twice as many pixels as units, giving pictures of double density for 32-unit places.
    for (const Glyph &g : toolbar)
        icon(g.name, 32, 64, g.draw);
    icon("app-icon.png", 32, 256, appIcon);
    toolbarAppIcon();

    // These drawings use a 16-unit square, so a 32-unit glyph needs its own scaling before it can
    // be used here.
    const Glyph small[] = {
            {"icons/add-16.png",
             [](QPainter &p) {
                 plus(p, {8, 8}, 5, kInk);
             }},
            {"icons/add-list-16.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.5));
                 for (int i = 0; i < 3; ++i)
                     p.drawLine(QPointF(2, 4 + i * 4), QPointF(9, 4 + i * 4));
                 plus(p, {12, 11}, 3, kAccent);
             }},
            {"icons/add-to-list-16.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.5));
                 for (int i = 0; i < 3; ++i)
                     p.drawLine(QPointF(7, 4 + i * 4), QPointF(14, 4 + i * 4));
                 p.setPen(pen(kAccent, 1.6));
                 p.drawLine(QPointF(1.5, 8), QPointF(5.5, 8));
                 p.drawLine(QPointF(3.5, 6), QPointF(5.5, 8));
                 p.drawLine(QPointF(3.5, 10), QPointF(5.5, 8));
             }},
            {"icons/add-user-16.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.3));
                 p.setBrush(kPaper);
                 p.drawEllipse(QPointF(6.5, 5.5), 3, 3);
                 QPainterPath b;
                 b.moveTo(1.5, 14.5);
                 b.cubicTo(1.5, 9, 11.5, 9, 11.5, 14.5);
                 b.closeSubpath();
                 p.drawPath(b);
                 plus(p, {12.5, 4.5}, 2.5, kAccent);
             }},
            {"icons/check-all-16.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.6));
                 p.drawLine(QPointF(1.5, 8.5), QPointF(4.5, 11.5));
                 p.drawLine(QPointF(4.5, 11.5), QPointF(10, 4.5));
                 // The second tick has only its long stroke; a short arm would run into the first
                 // tick.
                 p.drawLine(QPointF(7, 11.5), QPointF(14.5, 4.5));
             }},
            {"icons/check-dissabled-16.png",
             [](QPainter &p) { check(p, QColor(193, 193, 194), false, kInk); }},
            {"icons/check-enabled-16.png", [](QPainter &p) { check(p, kInk, true, kAccent); }},
            {"icons/delete-16.png",
             [](QPainter &p) {
                 p.setPen(pen(kAccent, 1.8));
                 p.drawLine(QPointF(4, 4), QPointF(12, 12));
                 p.drawLine(QPointF(12, 4), QPointF(4, 12));
             }},
            {"icons/disk.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.3));
                 p.setBrush(kPaper);
                 p.drawRoundedRect(QRectF(2, 2, 12, 12), 1.5, 1.5);
                 p.setBrush(kInk);
                 p.drawRect(QRectF(5, 2, 6, 4));
                 p.setBrush(Qt::white);
                 p.drawRect(QRectF(4.5, 9, 7, 5));
             }},
            {"icons/popup-arrow-16.png", [](QPainter &p) { arrowDown(p, 16); }},
            {"icons/radio-off-16.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.2));
                 p.setBrush(Qt::white);
                 p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
             }},
            {"icons/radio-on-16.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.2));
                 p.setBrush(Qt::white);
                 p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
                 p.setPen(Qt::NoPen);
                 p.setBrush(kAccent);
                 p.drawEllipse(QPointF(8, 8), 2.8, 2.8);
             }},
            {"icons/resources-folder.png",
             [](QPainter &p) {
                 QPainterPath f;
                 f.moveTo(1.5, 4);
                 f.lineTo(6, 4);
                 f.lineTo(7.5, 5.5);
                 f.lineTo(14.5, 5.5);
                 f.lineTo(14.5, 13);
                 f.lineTo(1.5, 13);
                 f.closeSubpath();
                 p.setPen(pen(QColor(150, 120, 40), 1));
                 p.setBrush(QColor(240, 200, 90));
                 p.drawPath(f);
             }},
            {"icons/search-magnifier-16.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.6));
                 p.setBrush(Qt::NoBrush);
                 p.drawEllipse(QPointF(6.5, 6.5), 4, 4);
                 p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
             }},
            {"icons/settings-16.png", [](QPainter &p) { gear(p, QPointF(8, 8), 6.5, kInk); }},
            {"icons/export-images-test.png",
             [](QPainter &p) {
                 // testGlyph is laid out for 32 units, so it is halved to fit: its right edge at
                 // 29 lands on 14.5. The scale multiplies the one icon() has already set.
                 p.scale(0.5, 0.5);
                 testGlyph(p);
             }},
            {"icons/export-images-copy-code.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.3));
                 p.setBrush(kPaper);
                 p.drawRoundedRect(QRectF(5, 1.5, 9, 10), 1, 1);
                 p.drawRoundedRect(QRectF(2, 4.5, 9, 10), 1, 1);
             }},
            {"icons/export-images-copied-code.png",
             [](QPainter &p) { check(p, kGreen, true, kGreen); }},
            {"icons/export-images--download-code.png",
             [](QPainter &p) {
                 p.setPen(pen(kInk, 1.6));
                 p.drawLine(QPointF(8, 2), QPointF(8, 11));
                 p.drawLine(QPointF(4.5, 7.5), QPointF(8, 11));
                 p.drawLine(QPointF(11.5, 7.5), QPointF(8, 11));
                 p.drawLine(QPointF(2.5, 14), QPointF(13.5, 14));
             }},
            {"dialogs/help_16.png",
             [](QPainter &p) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(kInk);
                 p.drawEllipse(QPointF(8, 8), 7, 7);
                 QFont f("DejaVu Sans");
                 f.setBold(true);
                 f.setPixelSize(11);
                 p.setFont(f);
                 p.setPen(Qt::white);
                 p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, "?");
             }},
    };
    // Style sheets draw background images unscaled: those two are made at their natural size.
    const QStringList natural = {"icons/popup-arrow-16.png", "icons/search-magnifier-16.png"};
    // The match is by exact name: a picture renamed in the table but not in the list would come
    // out at 32 pixels, and a style sheet would show it twice as large.
    for (const Glyph &g : small)
        icon(g.name, 16, natural.contains(g.name) ? 16 : 32, g.draw);
    // Arrows are used at their natural size (style sheet images): 8 and 6 pixels.
    icon("icons/arrow-down-8.png", 16, 8, [](QPainter &p) { arrowDown(p, 16); });
    icon("icons/arrow-down-6.png", 16, 6, [](QPainter &p) { arrowDown(p, 16); });
    icon("icons/arrow-up-6.png", 16, 6, [](QPainter &p) {
        // Together these map y to 16 - y, turning the arrow over: the tip moves from 12.48 to 3.52
        // and the base from 4.8 to 11.2. In the opposite order the arrow would land above the
        // image and nothing would show.
        p.translate(0, 16);
        p.scale(1, -1);
        arrowDown(p, 16);
    });

    struct Service
    {
        // Becomes part of the file names: "gmail" yields icons/email-service-gmail.png and
        // icons/email-service-gmail-small.png.
        const char *id;
        QColor colour;
        const char *letter;
    };
    const Service services[] = {
            {"aol", QColor(0, 0, 0), "A"},         {"gmail", QColor(219, 68, 55), "G"},
            {"icloud", QColor(52, 140, 235), "i"}, {"others", QColor(120, 120, 124), "@"},
            {"outlook", QColor(0, 114, 198), "O"}, {"yahoo", QColor(96, 1, 210), "Y"},
    };
    for (const Service &s : services) {
        QString big = QString("icons/email-service-%1.png").arg(s.id);
        QString little = QString("icons/email-service-%1-small.png").arg(s.id);
        // Capturing by reference is fine because icon() calls the drawing before it returns and
        // keeps no copy, so s is still alive.
        icon(big, 48, 96, [&](QPainter &p) { serviceBadge(p, s.colour, s.letter, 48); });
        icon(little, 16, 32, [&](QPainter &p) { serviceBadge(p, s.colour, s.letter, 16); });
    }

    banner("splash.png", false);
    banner("about.png", true);
    closeButton();
    return 0;
}
