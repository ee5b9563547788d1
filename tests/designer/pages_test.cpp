// Adding pages to a book and the cover laid out again around its spine: the
// add dialog as the customer steps it, where the new spreads go and which
// template fills them, and the cover's objects on each panel.
#include "designerscenes.h"

#include "busyindicator.h"
#include "ubasefmxdtp.h"
#include "clock.h"
#include "hookguards.h"
#include "numberbox.h"
#include "pagelayout.h"
#include "designerpanels.h"
#include "ufrmpageshow.h"
#include "udtpshape.h"
#include "uprojdata.h"
#include "uwndaddpages.h"
#include "uwnddelpages.h"
#include "uwndpagethumb.h"
#include "thumbrecords.h"
#include "ufrmtemplatesshow.h"
#include "udtpmemo.h"
#include "uwebacabado.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QLabel>
#include <QScrollBar>

using namespace designertest;

namespace {

struct Bounds
{
    float x, y, w, h;
};

Bounds boundsOf(const TDtpShape *s)
{
    return {s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight()};
}

void expectBounds(const TDtpShape *s, const Bounds &b)
{
    EXPECT_NEAR(s->DocLeft(), b.x, 0.01);
    EXPECT_NEAR(s->DocTop(), b.y, 0.01);
    EXPECT_NEAR(s->DocWidth(), b.w, 0.01);
    EXPECT_NEAR(s->DocHeight(), b.h, 0.01);
}

// A model class that no page knows: a template page holding it cannot load.
class UnknownShape : public TbaseImage
{
public:
    QString ClassName() const override { return QStringLiteral("TbaseUnknownKind"); }
};

TWebtemplate *spreadsWithShapes(const QString &name, const QList<int> &slotsPerPage)
{
    QList<PageSpec> pages;
    for (int n : slotsPerPage) {
        PageSpec p{600, 300, {}};
        for (int i = 0; i < n; ++i)
            p.shapes.append({ShapeSpec::slot, 20.0f + 60 * i, 40, 50, 50});
        pages.append(p);
    }
    return makeTemplate(name, QStringLiteral("1"), pages);
}

// The add dialog as the program registers and skins it (the environment
// frees it).
TWNDAddPages *addDialog()
{
    if (!programWindow(QStringLiteral("TWNDAddPages")))
        designertest::registerWindow<TWNDAddPages>(QStringLiteral("TWNDAddPages"),
                                                   wndscreencontroller()->resourceFolder());
    return programWindowAs<TWNDAddPages>(QStringLiteral("TWNDAddPages"));
}

// The book opened in the designer, the opening's message closed; null when
// it did not open.
TWNDMaquetador *openBook(DesignerEnvironment &env)
{
    if (!env.enterDesigner())
        return nullptr;
    closeShownMessage();
    return env.designer;
}

} // namespace

TEST(DesignerPages, CoverObjectsKeepTheirPlaceOnTheirPanelAroundANewSpine)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TDtpPage *cover = env.designer->doc->GetPage(0);
    ASSERT_TRUE(cover && cover->istapa());
    TDtpShape *s = cover->getshape(0);
    ASSERT_TRUE(s);
    // A cover of 400 mm with a spine of 10 mm (panels of 200, the spine from
    // 200 to 210), then of 30 mm (the front panel from 230).
    const PageFrame before{10, 0, 0, 400, 300};
    const PageFrame after{30, 0, 0, 400, 300};
    const struct
    {
        const char *where;
        Bounds at;
        const char *pos;
        Bounds now;
    } rows[] = {
        {"back panel", {20, 30, 100, 60}, "LEFT", {20, 30, 100, 60}},
        {"front panel", {250, 30, 100, 60}, "RIGHT", {270, 30, 100, 60}},
        {"across the spine", {150, 30, 100, 60}, "BOTH", {150.0f * 430 / 410, 30, 100.0f * 430 / 410, 60}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.where);
        s->setdocbounds(r.at.x, r.at.y, r.at.w, r.at.h, 0, false);
        std::unique_ptr<TDeletePagesInfo> info = recordPageLayout(*cover, before);
        ASSERT_FALSE(info->Lcoords.isEmpty());
        EXPECT_EQ(info->Lcoords.first()->pos, r.pos);
        placeRecordedLayout(*cover, *info, after);
        expectBounds(s, r.now);
    }

    // The designer's own record: a spine that stays as it was moves nothing,
    // even an object moved since.
    s->setdocbounds(20, 30, 100, 60, 0, false);
    std::unique_ptr<TDeletePagesInfo> info = env.designer->DelPagesPrepare();
    ASSERT_TRUE(info);
    s->setdocbounds(40, 50, 100, 60, 0, false);
    env.designer->DelPagesPost(info);
    EXPECT_FALSE(info);
    expectBounds(s, {40, 50, 100, 60});

    // An object that left the cover since its record is skipped and logged;
    // the others are placed.
    TDtpShape *other = cover->getshape(1);
    ASSERT_TRUE(other);
    info = recordPageLayout(*cover, before);
    const QString goneId = s->xmldata()->id;
    cover->RemoveShape(s);
    placeRecordedLayout(*cover, *info, after);
    EXPECT_TRUE(logLine(QStringLiteral("replace layout: object ") + goneId + QStringLiteral(" not found")).error);
}

TEST(DesignerPages, AddDialogStepsByTheIncrementUpToTheMaximumAndOkAddsSpreads)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    p->incpag = 4;
    p->minpag = 20;
    p->maxpag = 24;
    TWNDMaquetador *d = openBook(env);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->doc->NumFisicalPages(), 20);
    const int pagesBefore = d->doc->PageCount();
    TWNDAddPages *dialog = addDialog();
    ASSERT_TRUE(dialog);

    // The strip asks for pages: the dialog shows the rule and the counts.
    d->FrmPageShow->FOnRequestAddPages(d->FrmPageShow);
    ASSERT_TRUE(dialog->rootLayout()->isVisible());
    EXPECT_EQ(dialog->L1()->text(), "Al pulsar añadir se sumarán páginas de 4 en 4 al final de su proyecto, después "
                                    "las podrá reorganizar como le interese");
    EXPECT_EQ(dialog->LNum()->text(), "0 páginas");
    EXPECT_EQ(dialog->Ltotal()->text(), "20 páginas");
    EXPECT_TRUE(dialog->BAdd()->Enabled());
    EXPECT_FALSE(dialog->BDec()->Enabled());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("opened"));

    // Twice "+": the second is refused at the maximum; "-" and "+" again.
    WindowTestEnvironment::clickOver(dialog->BAdd());
    EXPECT_EQ(dialog->LNum()->text(), "4 páginas");
    EXPECT_EQ(dialog->Ltotal()->text(), "24 páginas");
    EXPECT_FALSE(dialog->BAdd()->Enabled());
    WindowTestEnvironment::clickOver(dialog->BAdd());
    EXPECT_EQ(dialog->fnum, 4);
    EXPECT_EQ(dialog->TB()->Value(), 1);
    WindowTestEnvironment::clickOver(dialog->BDec());
    EXPECT_EQ(dialog->fnum, 0);
    EXPECT_EQ(dialog->Ltotal()->text(), "20 páginas");
    WindowTestEnvironment::clickOver(dialog->BAdd());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("at-maximum"));

    // OK adds fnum / 2 spreads after the last page; the first is current.
    WindowTestEnvironment::clickOver(dialog->Bok());
    EXPECT_FALSE(dialog->rootLayout()->isVisible());
    EXPECT_EQ(d->doc->PageCount(), pagesBefore + 2);
    EXPECT_EQ(d->doc->NumFisicalPages(), 24);
    EXPECT_EQ(d->doc->currentpage(), d->doc->GetPage(pagesBefore));
    EXPECT_FALSE(d->doc->loading());
    EXPECT_TRUE(d->doc->UndosEnabled());
    EXPECT_FALSE(wndscreencontroller()->AniIndicator1()->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("added"));

    // OK with nothing added is Cancel.
    d->FrmPageShow->FOnRequestAddPages(d->FrmPageShow);
    EXPECT_EQ(dialog->Ltotal()->text(), "24 páginas");
    EXPECT_FALSE(dialog->BAdd()->Enabled());
    WindowTestEnvironment::clickOver(dialog->Bok());
    EXPECT_FALSE(dialog->rootLayout()->isVisible());
    EXPECT_EQ(d->doc->PageCount(), pagesBefore + 2);
}

TEST(DesignerPages, NewSpreadsGoBeforeASingleLastPageAndTakeATemplateByTheSourceOrder)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 1, 20);
    TSession *s = env.session();
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    // The theme's spreads hold 3 objects (bookSpread); the product's two
    // spread pages 1 and 2 photo slots.
    s->Lcostemplates.fromprod.LDobles.append(spreadsWithShapes(QStringLiteral("PRODSPREADS"), {1, 2}));
    TWNDMaquetador *d = env.designer;
    QList<quint32> bounds;
    RandomHookGuard random([&](quint32 bound) {
        bounds << bound;
        return bound - 1;
    });
    const struct
    {
        const char *name;
        bool force, automatic, usefromprod;
        int shapes;
    } rows[] = {
        {"forced product", true, true, false, 2},
        {"automatic: theme", false, true, true, 3},
        {"by hand, product switch", false, false, true, 2},
        {"by hand: theme", false, false, false, 3},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        s->currentproj->fromautomatic = r.automatic;
        p->manual_info.usetemplatesfromprod = r.usefromprod;
        const int count = d->doc->PageCount();
        TDtpPage *last = d->doc->GetPage(count - 1);
        TDtpPage *added = d->AddPagesBeforeLast(1, r.force);
        ASSERT_TRUE(added);
        EXPECT_EQ(d->doc->PageCount(), count + 1);
        // The single last page stays last.
        EXPECT_EQ(d->doc->GetPage(count), last);
        EXPECT_EQ(d->doc->GetPageIndex(added), count - 1);
        EXPECT_EQ(added->editable(), pe_all);
        EXPECT_EQ(added->ShapeCount(), r.shapes);
    }
    EXPECT_EQ(bounds, (QList<quint32>{2, 1, 2, 1}));
    EXPECT_EQ(d->AddPagesBeforeLast(0, false), nullptr);
}

TEST(DesignerPages, WithoutADownloadedTemplateNewSpreadsAreEmptyPagesOfThePreviousSize)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    TWNDMaquetador *d = openBook(env);
    ASSERT_TRUE(d);
    // No spread template has its pictures on disk.
    for (TWebtemplate *t : env.session()->Lcostemplates.fromtheme.LDobles)
        for (TBasePage *page : t->L) {
            auto *missing = new TbaseImage(nullptr);
            missing->ffilename = QStringLiteral("missing.jpg");
            page->LShapes.append(missing);
        }
    const int count = d->doc->PageCount();
    TDtpPage *previous = d->doc->GetPage(count - 1);
    TDtpPage *added = d->AddPagesBeforeLast(2, false);
    ASSERT_TRUE(added);
    // Appended after the last page.
    EXPECT_EQ(d->doc->GetPageIndex(added), count);
    for (int i = count; i < count + 2; ++i) {
        TDtpPage *page = d->doc->GetPage(i);
        EXPECT_EQ(page->ShapeCount(), 0);
        EXPECT_FLOAT_EQ(page->DocWidth(), previous->DocWidth());
        EXPECT_FLOAT_EQ(page->DocHeight(), previous->DocHeight());
        ASSERT_TRUE(TFrmPageShow::thumbOf(page));
        EXPECT_FALSE(TFrmPageShow::thumbOf(page)->bitmap().isNull());
    }
}

// A spread from a downloaded template shows in the strip the picture of its
// pack, as the file decodes, pixel for pixel.
TEST(DesignerPages, ANewSpreadShowsItsTemplatesPackPictureInTheStrip)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    TWNDMaquetador *d = openBook(env);
    ASSERT_TRUE(d);
    // Shades in both directions: any loss in the conversion would show.
    QImage shades(90, 45, QImage::Format_RGB32);
    for (int y = 0; y < shades.height(); ++y)
        for (int x = 0; x < shades.width(); ++x)
            shades.setPixel(x, y, qRgb(x * 255 / 89, y * 255 / 44, (x * y) % 256));
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        shades.save(&b, "JPG", 85);
    }
    QList<TWebtemplate *> spreads = env.session()->Lcostemplates.fromtheme.LDobles;
    ASSERT_FALSE(spreads.isEmpty());
    for (TWebtemplate *t : spreads) {
        QByteArray pack;
        for (int i = 0; i < t->L.size(); ++i)
            pack += thumbRecord(jpeg);
        QDir().mkpath(TFrmTemplatesShow::colecFolder(t));
        QFile f(TFrmTemplatesShow::colecPack(t));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pack);
    }
    TDtpPage *added = d->AddPagesBeforeLast(2, false);
    ASSERT_TRUE(added);
    const int first = d->doc->GetPageIndex(added);
    for (int i = first; i < first + 2; ++i) {
        TWindowLessPagethumb *thumb = TFrmPageShow::thumbOf(d->doc->GetPage(i));
        ASSERT_TRUE(thumb);
        const QImage expected = QImage::fromData(jpeg).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(thumb->bitmap().format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(thumb->bitmap(), expected) << i;
    }
}

// A template that fails while pages are added: the cover still follows its
// new spine, the document leaves its loading state with undo snapshots on,
// and the customer reads the failure.
TEST(DesignerPages, AFailingTemplateStillLaysTheCoverOutAndRestoresTheStates)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    p->incpag = 2;
    p->maxpag = 40;
    p->gruix_pagina = 10;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    for (TWebtemplate *t : env.session()->Lcostemplates.fromtheme.LDobles)
        for (TBasePage *page : t->L)
            page->LShapes.append(new UnknownShape);
    TWNDMaquetador *d = env.designer;
    TDtpPage *cover = d->doc->GetPage(0);
    TDtpShape *front = cover->getshape(0);
    ASSERT_TRUE(front);
    const float spineBefore = cover->getllomwidth();
    const PageFrame frame = currentPageFrame(*cover);
    // On the front panel, 20 mm after the spine.
    front->setdocbounds(frame.T() / 2 + frame.S / 2 + 20, 30, 60, 40, 0, false);
    const int pagesBefore = d->doc->PageCount();

    TWNDAddPages *dialog = addDialog();
    d->FrmPageShow->FOnRequestAddPages(d->FrmPageShow);
    WindowTestEnvironment::clickOver(dialog->BAdd());
    WindowTestEnvironment::clickOver(dialog->BAdd());
    WindowTestEnvironment::clickOver(dialog->Bok());

    // The spread being filled stays; the cover moved with its spine.
    EXPECT_EQ(d->doc->PageCount(), pagesBefore + 1);
    const float spineAfter = cover->getllomwidth();
    ASSERT_NE(spineAfter, spineBefore);
    const PageFrame now = currentPageFrame(*cover);
    EXPECT_NEAR(front->DocLeft(), now.T() / 2 + now.S / 2 + 20, 0.01);
    EXPECT_FALSE(d->doc->loading());
    EXPECT_TRUE(d->doc->UndosEnabled());
    EXPECT_FALSE(wndscreencontroller()->AniIndicator1()->isVisible());
    EXPECT_TRUE(logLine(QStringLiteral("AddPages:")).error);
    EXPECT_FALSE(wndscreencontroller()->LMessage()->text().isEmpty());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("failed"));
}

// A template that fails while a spread goes in before the single last page,
// with that last page on screen: it stays the current page, so what the
// customer adds next lands on the page shown.
TEST(DesignerPages, AFailingAdditionBeforeTheLastPageKeepsThePageShownCurrent)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 1, 20);
    p->incpag = 2;
    p->maxpag = 40;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    for (TWebtemplate *t : env.session()->Lcostemplates.fromtheme.LDobles)
        for (TBasePage *page : t->L)
            page->LShapes.append(new UnknownShape);
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    TDtpPage *last = doc->GetPage(doc->PageCount() - 1);
    d->MoveToPage(last);
    const int shapes = last->ShapeCount();
    const int pagesBefore = doc->PageCount();

    pressTool(d, "BShowPages");
    TWNDAddPages *dialog = addDialog();
    WindowTestEnvironment::clickOver(d->FrmPageShow->button(QStringLiteral("BAddPage")));
    ASSERT_TRUE(dialog->rootLayout()->isVisible());
    WindowTestEnvironment::clickOver(dialog->BAdd());
    WindowTestEnvironment::clickOver(dialog->Bok());
    ASSERT_TRUE(logLine(QStringLiteral("AddPages:")).error);
    closeShownMessage();

    // The spread being filled went in before the last page.
    ASSERT_EQ(doc->PageCount(), pagesBefore + 1);
    EXPECT_EQ(doc->GetPage(doc->PageCount() - 1), last);
    EXPECT_EQ(doc->currentpage(), last);
    pressTool(d, "BTextAdd");
    EXPECT_EQ(last->ShapeCount(), shapes + 1);
    EXPECT_EQ(doc->GetPage(doc->PageCount() - 2)->ShapeCount(), 0) << "nothing on the hidden new spread";
    ASSERT_TRUE(last->CurrentShape());
    EXPECT_TRUE(last->CurrentShape()->control()->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("failed"));
}

namespace {

TWNDDelPages *delDialog(TWNDMaquetador *d)
{
    return d->WNDDelPages;
}

} // namespace

TEST(DesignerPages, DeleteDialogRefusesWhatCannotGoAndDeletesTheMarkedSpreads)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 1, 20);
    p->incpag = 2;
    TWNDMaquetador *d = openBook(env);
    ASSERT_TRUE(d);
    TdtpDocument *doc = d->doc.get();
    const int count = doc->PageCount();
    // Two spreads may go before the minimum is reached.
    p->minpag = doc->NumFisicalPages() - 4;
    d->FrmPageShow->FOnRequestRemovePages(d->FrmPageShow);
    TWNDDelPages *dialog = delDialog(d);
    ASSERT_TRUE(dialog->rootLayout()->isVisible());
    EXPECT_EQ(dialog->L1()->text(), "Debido a la encuadernación deberá eliminar las páginas de 2 en 2");
    ASSERT_EQ(dialog->thumbCount(), count);
    EXPECT_EQ(dialog->thumbCaption(0), "Tapa");
    EXPECT_EQ(dialog->thumbCaption(1), "Página 1");
    EXPECT_EQ(dialog->thumbCaption(2), "Páginas 2-3");
    EXPECT_EQ(dialog->thumbCaption(count - 1), "Página " + QString::number(2 * count - 4));
    EXPECT_EQ(dialog->columns(), std::max(1, (dialog->SBThumbs()->width() - 10) / 150));
    // The strip's own thumbnails, showing the strip's pictures.
    for (int i : {0, 2}) {
        const TWindowLessPagethumb *strip = TFrmPageShow::thumbOf(doc->GetPage(i));
        ASSERT_TRUE(strip);
        EXPECT_EQ(dialog->thumb(i)->TagObject, doc->GetPage(i));
        EXPECT_EQ(dialog->thumb(i)->text(), dialog->thumbCaption(i));
        if (strip->pictures() > 0)
            EXPECT_EQ(dialog->thumb(i)->bitmap(), strip->bitmap()) << i;
    }
    EXPECT_FALSE(dialog->Bok()->Enabled());

    const struct
    {
        int index;
        const char *refusal; // empty: the mark toggles
        bool marked;
        const char *count;
    } clicks[] = {
        {0, "No puedes eliminar la tapa", false, "Hay 0 páginas para eliminar"},
        {1, "No puedes eliminar la primera o última página", false, "Hay 0 páginas para eliminar"},
        {2, "", true, "Hay 2 páginas para eliminar"},
        {4, "", true, "Hay 4 páginas para eliminar"},
        {3, "No puedes eliminar más páginas", false, "Hay 4 páginas para eliminar"},
        {4, "", false, "Hay 2 páginas para eliminar"},
        {3, "", true, "Hay 4 páginas para eliminar"},
    };
    // The last page, scrolled into sight, is a single page too.
    wndscreencontroller()->LMessage()->clear();
    if (dialog->SB()->isVisible())
        dialog->SB()->setValue(dialog->SB()->maximum());
    WindowTestEnvironment::clickOver(dialog->thumbView(count - 1));
    EXPECT_EQ(wndscreencontroller()->LMessage()->text(), "No puedes eliminar la primera o última página");
    EXPECT_FALSE(dialog->marked(count - 1));
    closeShownMessage();
    dialog->SB()->setValue(0);
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.index);
        wndscreencontroller()->LMessage()->clear();
        WindowTestEnvironment::clickOver(dialog->thumbView(c.index));
        EXPECT_EQ(wndscreencontroller()->LMessage()->text(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(dialog->marked(c.index), c.marked);
        EXPECT_FLOAT_EQ(dialog->thumb(c.index)->bmopacity(), c.marked ? 0.5f : 1.0f);
        EXPECT_EQ(dialog->L3()->text(), QString::fromUtf8(c.count));
        EXPECT_EQ(dialog->Bok()->Enabled(), QString::fromUtf8(c.count) != "Hay 0 páginas para eliminar");
        closeShownMessage();
    }
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("marked"));

    // The current page goes: the cover becomes current.
    TDtpPage *gone2 = doc->GetPage(2), *gone3 = doc->GetPage(3);
    doc->setCurrentpage(gone3);
    const QString keptId = doc->GetPage(4)->id();
    WindowTestEnvironment::clickOver(dialog->Bok());
    EXPECT_FALSE(dialog->rootLayout()->isVisible());
    EXPECT_EQ(doc->PageCount(), count - 2);
    EXPECT_EQ(doc->GetPage(2)->id(), keptId);
    EXPECT_NE(doc->GetPageIndex(gone2), 2);
    EXPECT_EQ(doc->currentpage(), doc->GetPage(0));
    EXPECT_TRUE(doc->UndosEnabled());
}

TEST(DesignerPages, DeleteDialogOkNeedsAPositiveMultipleOfTheIncrementAndLabelsEachKind)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    TWNDMaquetador *d = openBook(env);
    ASSERT_TRUE(d);
    p->minpag = 2;
    const struct
    {
        int incpag;
        bool okAfterOne, okAfterTwo;
    } rows[] = {{4, false, true}, {2, true, true}, {0, false, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.incpag);
        p->incpag = r.incpag;
        d->FrmPageShow->FOnRequestRemovePages(d->FrmPageShow);
        TWNDDelPages *dialog = delDialog(d);
        WindowTestEnvironment::clickOver(dialog->thumbView(1));
        EXPECT_EQ(dialog->Bok()->Enabled(), r.okAfterOne);
        WindowTestEnvironment::clickOver(dialog->thumbView(2));
        EXPECT_EQ(dialog->Bok()->Enabled(), r.okAfterTwo);
        WindowTestEnvironment::clickOver(dialog->BCancel());
        EXPECT_FALSE(dialog->rootLayout()->isVisible());
    }
    TWNDDelPages *dialog = delDialog(d);
    dialog->Init(d->doc.get());
    for (int fls : {0, 2}) {
        p->FirstLastSimple = fls;
        EXPECT_EQ(dialog->PageLabel(3), fls == 0 ? "Páginas 5-6" : "Páginas 6-7");
    }
    dialog->ClearThumbs();
}

// A deletion that fails stays in the designer: logged and shown, the undo
// snapshots on again and the cover laid out around the spine it has now.
TEST(DesignerPages, AFailingDeletionIsShownAndTheCoverFollowsItsSpine)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    p->incpag = 2;
    p->minpag = 2;
    p->gruix_pagina = 10;
    TWNDMaquetador *d = openBook(env);
    ASSERT_TRUE(d);
    TdtpDocument *doc = d->doc.get();
    TDtpPage *cover = doc->GetPage(0);
    TDtpShape *front = cover->getshape(0);
    const PageFrame frame = currentPageFrame(*cover);
    front->setdocbounds(frame.T() / 2 + frame.S / 2 + 20, 30, 60, 40, 0, false);
    const float spineBefore = cover->getllomwidth();
    // The second page deleted fails after leaving the document.
    int deleted = 0;
    TPageDeletedEvent strip = doc->OnPageDeleted;
    doc->OnPageDeleted = [&](TDtpPage *page) {
        if (strip)
            strip(page);
        if (++deleted == 2)
            throw Exception(QStringLiteral("disk full"));
    };
    d->FrmPageShow->FOnRequestRemovePages(d->FrmPageShow);
    TWNDDelPages *dialog = delDialog(d);
    WindowTestEnvironment::clickOver(dialog->thumbView(2));
    WindowTestEnvironment::clickOver(dialog->thumbView(3));
    WindowTestEnvironment::clickOver(dialog->Bok());
    doc->OnPageDeleted = strip;

    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(dialog->rootLayout()->isVisible());
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_TRUE(logLine(QStringLiteral("DelPages:disk full")).error);
    EXPECT_EQ(wndscreencontroller()->LMessage()->text(), "disk full");
    ASSERT_NE(cover->getllomwidth(), spineBefore);
    const PageFrame now = currentPageFrame(*cover);
    EXPECT_NEAR(front->DocLeft(), now.T() / 2 + now.S / 2 + 20, 0.01);
}

// Pages added and deleted through the strip's buttons and the dialogs: the
// strip is told, so the purchase button follows the price of the new count
// and the spine text follows the spine's new width.
TEST(DesignerPages, AddingAndDeletingPagesDecidesThePriceAndTheSpineTextAgain)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    p->incpag = 2;
    p->minpag = 20;
    p->maxpag = 40;
    p->gruix_pagina = 50; // 5 mm per physical page beyond the minimum
    p->Lomo_visible = true;
    p->lomo_var.clear();
    p->LLomoText.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Mi libro")));
    // A finish that removes a spine narrower than 8 mm.
    TSession *s = env.session();
    if (!s->LAcabados)
        s->LAcabados.emplace();
    auto *finish = new TwebAcabado(QStringLiteral("A1"), {});
    TWebAcabadoOption *option = finish->AddCatOption(QStringLiteral("A1C"))->AddOption(QStringLiteral("O1"));
    s->LAcabados->append(finish);
    auto *productFinish = new TprodAcabado;
    productFinish->id = QStringLiteral("A1");
    auto *sub = new TSubprodAcabado;
    sub->id = QStringLiteral("O1");
    sub->eliminalomo = sub->eliminalomo2 = true;
    productFinish->L.append(sub);
    productFinish->selected = option;
    p->Lacabados.append(productFinish);

    TWNDMaquetador *d = openBook(env);
    ASSERT_TRUE(d);
    Twndscreencontroller *main = wndscreencontroller();
    TDtpPage *cover = d->doc->GetPage(0);
    auto *spine = dynamic_cast<TDtpMemo *>(cover->llom());
    ASSERT_TRUE(spine);
    ASSERT_FLOAT_EQ(cover->getllomwidth(), 0);
    EXPECT_EQ(spine->Text(), "");
    EXPECT_TRUE(main->BNext()->Enabled());
    pressTool(d, "BShowPages");
    TFrmPageShow *strip = d->FrmPageShow;

    // Two pages more: the price box refuses the new count, the spine of
    // 10 mm shows the product's text.
    TWNDAddPages *dialog = addDialog();
    WindowTestEnvironment::clickOver(strip->button(QStringLiteral("BAddPage")));
    ASSERT_TRUE(dialog->rootLayout()->isVisible());
    WindowTestEnvironment::clickOver(dialog->BAdd());
    env.priceError = QStringLiteral("sin tarifa");
    WindowTestEnvironment::clickOver(dialog->Bok());
    ASSERT_EQ(d->doc->NumFisicalPages(), 22);
    EXPECT_FLOAT_EQ(cover->getllomwidth(), 10);
    EXPECT_FALSE(main->BNext()->Enabled());
    EXPECT_EQ(spine->Text(), "Mi libro");
    WindowTestEnvironment::screenshot(main, QStringLiteral("added"));

    // The two deleted again: priced, and the removed spine loses its text.
    env.priceError.clear();
    WindowTestEnvironment::clickOver(strip->button(QStringLiteral("BDelpage")));
    TWNDDelPages *del = d->WNDDelPages;
    ASSERT_TRUE(del->rootLayout()->isVisible());
    WindowTestEnvironment::clickOver(del->thumbView(2));
    WindowTestEnvironment::clickOver(del->Bok());
    ASSERT_EQ(d->doc->NumFisicalPages(), 20);
    EXPECT_TRUE(main->BNext()->Enabled());
    EXPECT_EQ(spine->Text(), "");

    // A deletion that fails still decides the price again.
    env.priceError = QStringLiteral("sin tarifa");
    TPageDeletedEvent stripDeleted = d->doc->OnPageDeleted;
    d->doc->OnPageDeleted = [&](TDtpPage *page) {
        if (stripDeleted)
            stripDeleted(page);
        throw Exception(QStringLiteral("disk full"));
    };
    p->minpag = 2;
    WindowTestEnvironment::clickOver(strip->button(QStringLiteral("BDelpage")));
    WindowTestEnvironment::clickOver(del->thumbView(2));
    WindowTestEnvironment::clickOver(del->Bok());
    d->doc->OnPageDeleted = stripDeleted;
    EXPECT_TRUE(logLine(QStringLiteral("DelPages:disk full")).error);
    EXPECT_FALSE(main->BNext()->Enabled());
}
