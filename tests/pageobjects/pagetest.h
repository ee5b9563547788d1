#pragma once

// Shared set-up of the editing layer's tests: a document on a graphics scene
// whose container is 800 x 600 pixels, the text and calendar kinds known to
// the factory, and a session with a product of the test's own when a test
// needs the product.

#include "errorof.h"
#include "sessiontest.h"
#include "templatedroppage.h"

#include "textcalendarkinds.h"
#include "ubasedocument.h"
#include "ubasefmxdtp.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "uwebacabado.h"
#include "uwebproduct.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

// The part area of the page (its layout's pixels) as the scene draws it.
inline QImage renderPageArea(TDtpPage *p, const QRectF &area)
{
    QGraphicsRectItem *layout = p->GetLayout();
    QImage bm(qRound(area.width()), qRound(area.height()), QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::transparent);
    QPainter painter(&bm);
    layout->scene()->render(&painter, QRectF(0, 0, bm.width(), bm.height()), layout->mapRectToScene(area),
                            Qt::IgnoreAspectRatio);
    return bm;
}

// The view's own background behind the pages in renderPageOnView.
constexpr QRgb kViewBackground = 0xFF6E6E6Eu;

// The page as the designer's view shows it: the scene drawn over the view's
// background onto an opaque RGB32 surface, as the view's viewport is.
inline QImage renderPageOnView(TDtpPage *p)
{
    QGraphicsRectItem *layout = p->GetLayout();
    const QRectF area = layout->rect();
    QImage bm(qRound(area.width()), qRound(area.height()), QImage::Format_RGB32);
    bm.fill(kViewBackground);
    QPainter painter(&bm);
    layout->scene()->render(&painter, QRectF(0, 0, bm.width(), bm.height()), layout->mapRectToScene(area),
                            Qt::IgnoreAspectRatio);
    return bm;
}

class PageTest : public ::testing::Test
{
protected:
    PageTest() { registerTextCalendarKinds(); }

    // A page of the document with the given size (millimetres).
    TDtpPage *newPage(float w, float h, TPageEditable editable = pe_all, bool istapa = false)
    {
        TDtpPage *p = doc->NewPage(editable, istapa);
        p->SetSize(w, h, false);
        return p;
    }

    // A listed object of the page, made by the factory and wired as the
    // page wires its own.
    template<class T = TDtpShape>
    T *addShape(TDtpPage *p, const QString &classe, float x, float y, float w, float h, float a = 0)
    {
        return addListedShape<T>(p, classe, x, y, w, h, a);
    }

    // Changes what the page's model records, for a change left open
    // around it to have something to keep: a change after which the page
    // is as its snapshot holds it is no step.
    static void changeModel(TDtpPage *p) { p->xmldata()->name += QLatin1Char('x'); }

    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 800, 600, Qt::NoPen);
    std::unique_ptr<TdtpDocument> doc = std::make_unique<TdtpDocument>(container);
};

// The session with a product that the test shapes. Declared before the
// document it serves, so the document goes first.
class ProductSession
{
public:
    ProductSession() : s(TSession::instance()) { s->prod = &prod; }
    ~ProductSession() { s->prod = nullptr; }
    ProductSession(const ProductSession &) = delete;
    ProductSession &operator=(const ProductSession &) = delete;

    // A finish of the product whose chosen option has the returned settings.
    TSubprodAcabado *addChosenFinish()
    {
        const QString option = QStringLiteral("OPT%1").arg(options.size());
        auto *finish = new TprodAcabado;
        auto *sub = new TSubprodAcabado;
        sub->id = option;
        finish->L.append(sub);
        options.push_back(std::make_unique<TWebAcabadoOption>(option, nullptr));
        finish->selected = options.back().get();
        prod.Lacabados.append(finish);
        return sub;
    }

    SessionEnvironment env;
    TSession *s;
    TWebproduct prod;
    std::vector<std::unique_ptr<TWebAcabadoOption>> options;
};

// A mouse event of type t at the control's own point local, sent as the
// scene would send it.
inline void sendMouseEvent(QGraphicsScene &scene, TBaseFMXDtp *c, QEvent::Type t, QPointF local, Qt::MouseButton b,
                           Qt::MouseButtons bs)
{
    QGraphicsSceneMouseEvent ev(t);
    ev.setPos(local);
    ev.setScenePos(c->mapToScene(local));
    ev.setButton(b);
    ev.setButtons(bs);
    scene.sendEvent(c, &ev);
}

// A crop of the given fractions, angle and mirrors.
inline Tbasecrop cropOf(float x, float y, float w, float h, int angle = 0, bool flip = false, bool flop = false)
{
    Tbasecrop c;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.angle = angle;
    c.flip = flip;
    c.flop = flop;
    return c;
}

// Bounds of an object as (left, top, width, height).
inline std::array<float, 4> boundsOf(const TDtpShape *s)
{
    return {s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight()};
}

#define EXPECT_BOUNDS(s, l, t, w, h)                                                                                   \
    do {                                                                                                               \
        const std::array<float, 4> b_ = boundsOf(s);                                                                   \
        EXPECT_NEAR(b_[0], (l), 0.005) << "left";                                                                      \
        EXPECT_NEAR(b_[1], (t), 0.005) << "top";                                                                       \
        EXPECT_NEAR(b_[2], (w), 0.005) << "width";                                                                     \
        EXPECT_NEAR(b_[3], (h), 0.005) << "height";                                                                    \
    } while (false)
