#pragma once

// What the designer's suites share: pictures and thumbnail packs, the log's
// lines, and the templates of a plain book.

#include "designertest.h"

#include "designerviewport.h"
#include "ubasefmxdtp.h"

#include "thumbrecords.h"
#include "udtpdocument.h"
#include "uwndmaquetador.h"
#include "ubitmapspeedbutton.h"

#include "udtpimage.h"
#include "ufrmtemplatesshow.h"
#include "uwndbasethumb.h"
#include "designerpanels.h"
#include "thumbwidgets.h"
#include "udragaction.h"
#include "waitfor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QDragEnterEvent>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QDropEvent>
#include <QScrollBar>
#include <QTest>

// A small JPEG of one colour.
inline QByteArray jpegOf(QColor c, int w = 60, int h = 40)
{
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(c);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 90);
    return bytes;
}

// A thumbnail pack of one JPEG per colour.
inline QByteArray packOf(const QList<QColor> &colours)
{
    QByteArray out;
    for (const QColor &c : colours)
        out += thumbRecord(jpegOf(c));
    return out;
}

// The log's line with text (exactly) or starting with it, and whether it
// carries the error flag; found false when there is none.
struct LogLine
{
    bool found = false;
    bool error = false;
};
inline LogLine logLine(const QString &start)
{
    bool any = false;
    const QStringList lines = TSession::instance()->GetLog(any).split(QStringLiteral("\r\n"));
    LogLine r;
    for (int i = 0; i < lines.size(); ++i) {
        const int tab = int(lines[i].indexOf(QLatin1String("\t ")));
        if (tab < 0 || !lines[i].mid(tab + 2).startsWith(start))
            continue;
        r.found = true;
        r.error = i > 0 && lines[i - 1] == QLatin1String("****ERROR*****");
    }
    return r;
}

// The room a tool button takes in its bar: 68 when shown, 0 when hidden.
inline int toolRoom(TWNDMaquetador *d, const char *name)
{
    TBitmapSpeedButton *b = d->button(QString::fromLatin1(name));
    return b ? b->maximumWidth() : -1;
}

// Closes the main window's message panel when it shows, as the customer
// does with its "Aceptar" (the opening leaves one when a template has no
// thumbnail pack).
inline void closeShownMessage()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (main && main->PMessage()->isVisible())
        WindowTestEnvironment::clickOver(main->Bok());
}

namespace designertest {

// Stands in for the drag of a gallery thumbnail while it lives.
class ThumbDragScope
{
public:
    explicit ThumbDragScope(ThumbDragHook hook) { setThumbDragHook(std::move(hook)); }
    ~ThumbDragScope() { setThumbDragHook(nullptr); }
};

// A tool button as the customer reaches it: clicked where it is shown, else
// through the program (the add buttons below the tool bar).
inline void pressTool(TWNDMaquetador *d, const char *name)
{
    TBitmapSpeedButton *b = d->button(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    if (b->isVisible())
        WindowTestEnvironment::clickOver(b);
    else
        b->OnClick(b);
}

// The first spread made current.
inline TDtpPage *toFirstSpread(TWNDMaquetador *d)
{
    d->MoveToPage(d->doc->GetPage(1));
    return d->doc->currentpage();
}

// The templates of a plain book: a cover with a photo and a title, spreads
// of two photos and a caption, single pages of one photo.
inline PageSpec bookCover()
{
    return {430, 300, {{ShapeSpec::slot, 240, 40, 160, 120}, {ShapeSpec::text, 240, 200, 160, 40}}};
}
inline PageSpec bookSpread()
{
    return {600, 300,
            {{ShapeSpec::slot, 30, 40, 240, 180}, {ShapeSpec::slot, 330, 40, 240, 180},
             {ShapeSpec::text, 330, 240, 200, 30}}};
}
inline PageSpec bookSingle()
{
    return {300, 300, {{ShapeSpec::slot, 30, 30, 240, 180}}};
}

// A book product of the store with those templates chosen; the project is
// new, its page count wanted.
inline TWebproduct *plainBook(DesignerEnvironment &env, int firstLastSimple, int pages)
{
    TWebproduct *p = env.product(0);
    p->FirstLastSimple = firstLastSimple;
    p->VoidImaTransp = 80;
    env.theme();
    env.chooseCover(makeTemplate(QStringLiteral("COVER"), QStringLiteral("1"), {bookCover()}));
    env.chooseInner(makeTemplate(QStringLiteral("SINGLES"), QStringLiteral("1"), {bookSingle()}),
                    makeTemplate(QStringLiteral("SPREADS"), QStringLiteral("1"), {bookSpread()}));
    env.session()->initialnumpages = pages;
    env.useNewProject(QStringLiteral("NEW1"));
    return p;
}

// A collection of spread pages with these numbers of photo slots; page i's
// id is "<name>_<i>".
inline TWebtemplate *slotsTemplate(const QString &name, const QString &date, const QList<int> &slotCounts)
{
    QList<PageSpec> pages;
    for (int i = 0; i < slotCounts.size(); ++i) {
        PageSpec p{600, 300, {}, name + QLatin1Char('_') + QString::number(i)};
        for (int k = 0; k < slotCounts[i]; ++k)
            p.shapes.append({ShapeSpec::slot, 20.0f + 100 * k, 40, 80, 80});
        pages.append(p);
    }
    return makeTemplate(name, date, pages);
}

// The designer offers its template button: the theme (or the product)
// names spread templates.
inline void offerTemplates(DesignerEnvironment &env, TWebproduct *p, bool fromTheme = true)
{
    if (fromTheme) {
        p->manual_info.templatesfromtheme_cos = true;
        env.theme()->cos->LTemplatesDobles << QStringLiteral("SPREADS");
    } else {
        p->manual_info.templatesfromprod_cos = true;
        p->cos->LTemplatesDobles << QStringLiteral("PRODUCT");
    }
}

// The designer with the product's spread collection offered in the inner
// gallery, built again as a product change builds it.
inline TFrmTemplatesShow *innerGallery(DesignerEnvironment &env, TWebtemplate *t)
{
    env.session()->Lcostemplates.fromprod.LDobles.append(t);
    TFrmTemplatesShow *g = env.designer->frmtemplatesshowCos;
    g->Init(false, env.designer->doc.get());
    return g;
}

// The collection's thumbnail pack of one record, as downloaded and unpacked.
inline bool unpackOneThumbnail(TWebtemplate *t)
{
    QDir().mkpath(TFrmTemplatesShow::colecFolder(t) + "THUMBS");
    for (const auto &[file, bytes] : {std::pair{TFrmTemplatesShow::colecPack(t), packOf({Qt::darkCyan})},
                                      std::pair{TFrmTemplatesShow::colecThumb(t, 0), jpegOf(Qt::darkCyan)}}) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// The photo boxes of a page (objects of the plain image kind).
inline QList<TDtpImage *> photoBoxes(TDtpPage *page)
{
    QList<TDtpImage *> L;
    for (TDtpShape *s : page->GetDtpShapes())
        if (auto *box = dynamic_cast<TDtpImage *>(s); box && typeid(*s) == typeid(TDtpImage))
            L << box;
    return L;
}

// A drag as the platform hands it to the view's viewport: it enters at the
// road's first point, moves to every point, and is dropped on the last one
// or leaves the view. Whether the drop was taken.
inline bool dragAlong(DesignerViewport *view, QMimeData *data, const QList<QPointF> &road, bool drop)
{
    QWidget *port = view->viewport();
    const auto at = [view](QPointF scene) { return view->mapFromScene(scene); };
    QDragEnterEvent enter(at(road.first()), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &enter);
    bool accepted = false;
    for (const QPointF &p : road) {
        QDragMoveEvent move(at(p), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &move);
        accepted = move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    }
    if (!drop) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(port, &leave);
        return false;
    }
    QDropEvent dropped(QPointF(at(road.last())), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &dropped);
    return accepted && dropped.isAccepted();
}

// The centre of the object on the scene.
inline QPointF centreOf(TDtpShape *s)
{
    return s->control()->mapToScene(s->control()->boundingRect().center());
}

// A spot of the spread's background that no object covers: below the
// boxes and the caption, at fraction x of the width.
inline QPointF freeSpot(TDtpPage *page, double x)
{
    TBaseFMXDtp *c = page->backgroundL()->control();
    QRectF r = c->mapRectToScene(c->boundingRect());
    if (TDtpBackGround *right = page->backgroundR(); right && right->Visible() && right->control())
        r |= right->control()->mapRectToScene(right->control()->boundingRect());
    return {r.left() + r.width() * x, r.top() + r.height() * 0.95};
}

// The centre of the thumbnail in the strip.
inline QPoint centreOf(TWindowLessPagethumb *t)
{
    return TFrmPageShow::thumbRect(t).center().toPoint();
}

// The strip at rest: no thumbnail moving to its place.
inline bool stripSettled(TFrmPageShow *strip)
{
    for (TWindowLessPagethumb *t : strip->thumbs())
        if (t->animating())
            return false;
    return true;
}

// The customer presses the thumbnail of page and, while the platform's
// drag runs, moves over each page of road in turn (resting until the strip
// settles) and lets go over the last: the drag's events posted to the strip
// as the drag delivers them. False when the drag did not start.
inline bool dragThumbOver(TFrmPageShow *strip, TDtpPage *page, const QList<TDtpPage *> &road)
{
    QWidget *area = strip->SBThumbs();
    bool dropped = false;
    designertest::ThumbDragScope drag([&](TWindowLessbasethumb *dragged, const QImage &) {
        TDragSourceMime mime(dragged);
        const auto post = [&](QEvent *e) {
            QCoreApplication::postEvent(area, e);
            QCoreApplication::processEvents();
            EXPECT_TRUE(waitFor([strip] { return stripSettled(strip); }));
        };
        QPoint at = centreOf(TFrmPageShow::thumbOf(page));
        post(new QDragEnterEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, {}));
        post(new QDragMoveEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, {}));
        for (TDtpPage *q : road) {
            at = centreOf(TFrmPageShow::thumbOf(q));
            post(new QDragMoveEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, {}));
        }
        post(new QDropEvent(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {}));
        dropped = true;
    });
    if (!waitFor([strip] { return stripSettled(strip); })) {
        ADD_FAILURE() << "the strip does not settle";
        return false;
    }
    // The column scrolled down with its scroll bar until the thumbnail shows.
    QWidget *pressed = TFrmPageShow::thumbOf(page)->getdraggablecontrol();
    auto *bar = qobject_cast<QScrollBar *>(strip->control(QStringLiteral("SB")));
    for (int i = 0; i < 20 && bar && bar->isVisible() && !WindowTestEnvironment::reachable(pressed); ++i) {
        QTest::mouseClick(bar->window()->windowHandle(), Qt::LeftButton, {},
                          bar->mapTo(bar->window(), QPoint(bar->width() / 2, bar->height() * 3 / 4)));
        QCoreApplication::processEvents();
    }
    if (!WindowTestEnvironment::reachable(pressed)) {
        WindowTestEnvironment::screenshot(pressed->window(), QStringLiteral("unreachable"));
        ADD_FAILURE() << "the thumbnail cannot be reached";
        return false;
    }
    QTest::mousePress(pressed->window()->windowHandle(), Qt::LeftButton, {},
                      WindowTestEnvironment::centreInWindow(pressed));
    return waitFor([&dropped] { return dropped; });
}

} // namespace designertest
