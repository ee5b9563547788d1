// Moving a project to another product from the designer's product panel:
// the buttons as the customer presses them, the theme kept by code or name,
// every page resized with its objects in proportion, the page limits of the
// new product, and the failures that change nothing.
#include "designerscenes.h"

#include "hookguards.h"
#include "pagelayout.h"
#include "testsupport.h"
#include "udtpimage.h"
#include "waitfor.h"
#include "uimagecontrols.h"
#include "ufrmproducts.h"
#include "uprojdata.h"
#include "uwebresource.h"
#include "uwebtemplate.h"
#include "uwndconfirmproductchange.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QScopeGuard>

using namespace designertest;

namespace {

// The wizard's template reply with every page scaled: covers and spreads
// 800 x 400, single pages 400 x 400.
QByteArray largerTemplates()
{
    QFile f(testsupport::dataPath(QStringLiteral("wizard/GetTemplates.xml")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray b = f.readAll();
    b.replace("<size width=\"600\" height=\"300\"/>", "<size width=\"800\" height=\"400\"/>");
    b.replace("<size width=\"300\" height=\"300\"/>", "<size width=\"400\" height=\"400\"/>");
    return b;
}

TWebTheme *addTheme(TWebMainTheme *main, const QString &id, const QString &code)
{
    auto *t = new TWebTheme;
    t->id = id;
    t->code = code;
    t->pare = main;
    main->L.append(t);
    return t;
}

TWebMainTheme *addMainTheme(TSession *s, const QString &id)
{
    auto *main = new TWebMainTheme([] { return QStringLiteral("ES"); });
    main->id = id;
    s->LMainThemes->append(main);
    return main;
}

// A second product in the current product's category.
TWebproduct *largerBook(DesignerEnvironment &env, const QStringList &themes)
{
    TWebproduct *current = env.product(0);
    auto *cat = static_cast<TWebproductcat *>(current->pare);
    auto *p = new TWebproduct;
    p->id = QStringLiteral("P2");
    p->pare = cat;
    p->Lname.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Libro grande")));
    p->minpag = 20;
    p->maxpag = 100;
    p->incpag = 2;
    p->LThemes = themes;
    cat->L.append(p);
    return p;
}

// The cover picture of the new templates is on disk already.
void coverPictureOnDisk()
{
    QDir().mkpath(TSession::GetAppDir() + QStringLiteral("TEMPLATES/demo_portada"));
    QFile pic(TSession::GetAppDir() + QStringLiteral("TEMPLATES/demo_portada/demo_fondo.jpg"));
    ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
    pic.write(jpegOf(Qt::white));
}

TBitmapSpeedButton *buttonOf(const QList<TBitmapSpeedButton *> &L, const TObject *o)
{
    for (TBitmapSpeedButton *b : L)
        if (b->TagObject == o)
            return b;
    return nullptr;
}

// The designer looked at: the fixture's laboratory answers the galleries'
// pictures and the project's thumbnails with 404, and each such error
// opens an administrator's log a second later; the administrator closes
// it, as its log button does, before looking at the page.
void lookAt(const QString &name)
{
    Twndscreencontroller *w = wndscreencontroller();
    ASSERT_TRUE(waitFor([w] { return !w->TShowLog->isActive(); }));
    if (w->findChild<QWidget *>(QStringLiteral("MLog"))->isVisible())
        w->BLogClick();
    WindowTestEnvironment::screenshot(w, name);
}

// The confirmation as the program registers it (the environment frees it).
Twndconfirmproductchange *confirmDialog()
{
    if (!programWindow(QStringLiteral("Twndconfirmproductchange")))
        setProgramWindow(QStringLiteral("Twndconfirmproductchange"), new Twndconfirmproductchange);
    return programWindowAs<Twndconfirmproductchange>(QStringLiteral("Twndconfirmproductchange"));
}

// The designer at rest: the photos shown are read (their delivery may
// bring a note or a relayout) and the notes on screen are read and closed.
void settle()
{
    ASSERT_TRUE(waitFor([] { return TSession::instance()->LoadImageCount() == 0; }));
    QCoreApplication::processEvents();
    closeShownMessage();
}

// The customer clicks control once nothing lies over it: a note that the
// designer's queued work shows (the template gallery tells again that a
// collection has no thumbnails whenever it is filtered for the page shown)
// is read and closed first, however late it comes.
void clickWhenReachable(const QWidget *control)
{
    ASSERT_TRUE(waitFor([control] {
        closeShownMessage();
        return WindowTestEnvironment::reachable(control);
    })) << control->objectName().toStdString() << " stays covered";
    WindowTestEnvironment::clickOver(control);
}

// The product panel's lists are laid out: each product button takes the
// list's width.
bool productListLaidOut(TFrmProducts *panel)
{
    for (TBitmapSpeedButton *b : panel->productButtons())
        if (!b->isVisible() || b->width() != b->parentWidget()->parentWidget()->width())
            return false;
    return !panel->productButtons().isEmpty();
}

// The product panel, which the designer offers to administrators; its
// button's note is read and closed, and the panel is laid out.
void showProductPanel(TWNDMaquetador *d)
{
    confirmDialog();
    settle();
    clickWhenReachable(d->button(QStringLiteral("BFormatExchange")));
    ASSERT_TRUE(waitFor([d] {
        closeShownMessage();
        return productListLaidOut(d->FrmProducts);
    })) << "the product panel is not laid out";
}

// A single-page body template whose page takes eight photos (owned by the
// caller).
TWebtemplate *roomyBodyTemplate(const QString &id)
{
    PageSpec roomy{300, 300, {}};
    for (int i = 0; i < 8; ++i)
        roomy.shapes.append({ShapeSpec::slot, 10.0f + 35 * float(i), 10, 30, 30});
    return makeTemplate(id, QStringLiteral("1"), {roomy});
}

// The customer picks the product in the panel and confirms. A body
// template, when given, is offered among the product's while the
// confirmation weighs the pages (it lets a product with fewer pages pass).
void pickAndConfirm(TWNDMaquetador *d, TWebproduct *p, bool offerBody = false)
{
    std::unique_ptr<TWebtemplate> body;
    QList<TWebtemplate *> &bodies = TSession::instance()->Lcostemplates.fromprod.Lsimples;
    if (offerBody) {
        body.reset(roomyBodyTemplate(QStringLiteral("BODY")));
        bodies.append(body.get());
    }
    const auto offered = qScopeGuard([&] { bodies.removeAll(body.get()); });
    showProductPanel(d);
    TBitmapSpeedButton *b = buttonOf(d->FrmProducts->productButtons(), p);
    ASSERT_TRUE(b);
    clickWhenReachable(b);
    ASSERT_TRUE(confirmDialog()->rootLayout()->isVisible());
    ASSERT_TRUE(confirmDialog()->Bok()->Enabled())
        << confirmDialog()->label(QStringLiteral("MDesc"))->text().toStdString();
    bodies.removeAll(body.get());
    clickWhenReachable(confirmDialog()->Bok());
}

} // namespace

TEST(ProductChange, ThePanelPressesTheCurrentProductAndCancellingPressesItAgain)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    TWebproduct *larger = largerBook(env, {QStringLiteral("M1")});
    env.session()->isadmin = true;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TWebproduct *current = env.session()->prod;
    showProductPanel(d);
    TFrmProducts *panel = d->FrmProducts;
    ASSERT_EQ(panel->categoryButtons().size(), 1);
    ASSERT_EQ(panel->productButtons().size(), 2);
    EXPECT_TRUE(panel->categoryButtons().first()->IsPressed());
    TBitmapSpeedButton *bCurrent = buttonOf(panel->productButtons(), current);
    TBitmapSpeedButton *bLarger = buttonOf(panel->productButtons(), larger);
    ASSERT_TRUE(bCurrent && bLarger);
    EXPECT_TRUE(bCurrent->IsPressed());
    EXPECT_FALSE(bLarger->IsPressed());
    // Once the panel is laid out each product takes the list's width and
    // shows its name whole.
    waitFor([panel] {
        for (TBitmapSpeedButton *b : panel->productButtons()) {
            const auto *caption = b->findChild<ButtonCaption *>();
            if (!caption || !caption->showsWhole())
                return false;
        }
        return true;
    });
    for (TBitmapSpeedButton *b : panel->productButtons()) {
        EXPECT_EQ(b->width(), b->parentWidget()->parentWidget()->width());
        const auto *caption = b->findChild<ButtonCaption *>();
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(caption->showsWhole()) << caption->shownText().toStdString();
    }
    lookAt(QStringLiteral("panel"));

    // The current product: nothing to confirm.
    clickWhenReachable(bCurrent);
    EXPECT_FALSE(confirmDialog()->rootLayout()->isVisible());

    // Another one asks; cancelling presses the current one again.
    clickWhenReachable(bLarger);
    ASSERT_TRUE(confirmDialog()->rootLayout()->isVisible());
    EXPECT_EQ(confirmDialog()->LProduct()->text(), "Libro grande");
    EXPECT_TRUE(bLarger->IsPressed());
    lookAt(QStringLiteral("confirm"));
    clickWhenReachable(confirmDialog()->BCancel());
    EXPECT_FALSE(confirmDialog()->rootLayout()->isVisible());
    EXPECT_TRUE(bCurrent->IsPressed());
    EXPECT_FALSE(bLarger->IsPressed());
    EXPECT_EQ(env.session()->prod, current);
}

TEST(ProductChange, TheThemeIsKeptByCodeThenByNameElseARandomOne)
{
    DesignerEnvironment env;
    env.product(0);
    TWebTheme *current = env.theme();
    TSession *s = env.session();
    current->code = QStringLiteral("CLASSIC");
    current->Lname.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Clásico")));
    TWebMainTheme *m2 = addMainTheme(s, QStringLiteral("M2"));
    addTheme(m2, QStringLiteral("T2a"), QStringLiteral("OTHER"));
    TWebTheme *byCode = addTheme(m2, QStringLiteral("T2b"), QStringLiteral("CLASSIC"));
    TWebMainTheme *m3 = addMainTheme(s, QStringLiteral("M3"));
    TWebTheme *byName = addTheme(m3, QStringLiteral("T3"), QString());
    byName->Lname.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Clásico")));
    TWebMainTheme *m4 = addMainTheme(s, QStringLiteral("M4"));
    addTheme(m4, QStringLiteral("T4a"), QStringLiteral("X"));
    TWebTheme *last = addTheme(m4, QStringLiteral("T4b"), QStringLiteral("Y"));
    RandomHookGuard random([](quint32 bound) { return bound - 1; });
    const struct
    {
        const char *name;
        QStringList mains;
        TWebTheme *chosen;
        bool kept;
    } rows[] = {
        {"by code", {"M3", "M2"}, byCode, true},
        {"by name", {"M4", "M3"}, byName, true},
        {"random", {"M4"}, last, false},
        {"none", {"M9"}, nullptr, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        TWebproduct p;
        p.LThemes = r.mains;
        bool kept = !r.kept;
        EXPECT_EQ(TFrmProducts::chooseTheme(&p, current, kept), r.chosen);
        EXPECT_EQ(kept, r.kept);
    }
}

TEST(ProductChange, PagesTakeTheNewSizeWithTheirObjectsInProportionAndExtraPagesGoFirstToLast)
{
    DesignerEnvironment env({{QStringLiteral("GetTemplates.xml"), largerTemplates()}});
    plainBook(env, 0, 20);
    TWebTheme *theme = env.theme();
    theme->code = QStringLiteral("CLASSIC");
    TWebMainTheme *m2 = addMainTheme(env.session(), QStringLiteral("M2"));
    TWebTheme *kept = addTheme(m2, QStringLiteral("T2"), QStringLiteral("CLASSIC"));
    TWebproduct *larger = largerBook(env, {QStringLiteral("M2")});
    larger->maxpag = 16;
    env.session()->isadmin = true;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    coverPictureOnDisk();
    // Pages 1 and 3 show a photo of the customer: pages 2 and 4 go.
    const int before = doc->PageCount();
    ASSERT_EQ(before, 11);
    QStringList kept_ids;
    for (int i = 0; i < before; ++i)
        kept_ids << doc->GetPage(i)->id();
    for (int i : {1, 3}) {
        for (TDtpShape *s : doc->GetPage(i)->GetDtpShapes())
            if (auto *im = dynamic_cast<TDtpImage *>(s)) {
                im->setOrigin(fo_locallow);
                static_cast<TbaseImage *>(im->xmldata())->FImaInfo->origin = ro_user;
                break;
            }
    }
    for (int i : {4, 2})
        kept_ids.removeAt(i);
    TDtpPage *spread = doc->GetPage(6);
    TDtpShape *left = spread->getshape(0);   // 30, 40, 240 x 180 on 600 x 300
    TDtpShape *right = spread->getshape(2);  // 330, 240, 200 x 30

    // A body template of the product lets the confirmation pass it on.
    pickAndConfirm(d, larger, true);

    TSession *s = env.session();
    EXPECT_EQ(s->prod, larger);
    EXPECT_EQ(s->theme, kept);
    EXPECT_FALSE(doc->loading());
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_FLOAT_EQ(spread->DocWidth(), 800);
    EXPECT_FLOAT_EQ(spread->DocHeight(), 400);
    EXPECT_FLOAT_EQ(doc->GetPage(0)->DocWidth(), 800);
    // Each half scales with its half.
    const float k = 400.0f / 300.0f;
    EXPECT_NEAR(left->DocLeft(), 30 * k, 0.01);
    EXPECT_NEAR(left->DocTop(), 40 * k, 0.01);
    EXPECT_NEAR(left->DocWidth(), 240 * k, 0.01);
    EXPECT_NEAR(right->DocLeft(), 400 + 30 * k, 0.01);
    EXPECT_NEAR(right->DocWidth(), 200 * k, 0.01);
    // At most 16 pages: the first pages without photos went.
    EXPECT_EQ(doc->NumFisicalPages(), 16);
    QStringList ids;
    for (int i = 0; i < doc->PageCount(); ++i)
        ids << doc->GetPage(i)->id();
    EXPECT_EQ(ids, kept_ids);
    EXPECT_EQ(s->Lcostemplates.fromprod.LDobles.size(), 1);
    // The page on screen is laid out at its new size.
    const double dpi = doc->DocDpi();
    int laidOut = 0;
    for (TDtpShape *o : doc->currentpage()->GetDtpShapes()) {
        if (!o->HasControl() || !o->Visible())
            continue;
        ++laidOut;
        EXPECT_NEAR(o->control()->Position().x(), o->DocLeft() / 25.4 * dpi, 1.0);
        EXPECT_NEAR(o->control()->Width(), o->DocWidth() / 25.4 * dpi, 1.0);
        EXPECT_NEAR(o->control()->Height(), o->DocHeight() / 25.4 * dpi, 1.0);
    }
    EXPECT_GT(laidOut, 0);
    // The product line names the new product.
    EXPECT_TRUE(WindowTestEnvironment::wholeText(d->LCurrent()).contains(larger->name())) << WindowTestEnvironment::wholeText(d->LCurrent()).toStdString();
    lookAt(QStringLiteral("changed"));
}

TEST(ProductChange, FailuresChangeNothing)
{
    DesignerEnvironment env({{QStringLiteral("GetTemplates.xml"), largerTemplates()}});
    plainBook(env, 0, 20);
    TWebTheme *theme = env.theme();
    TWebproduct *larger = largerBook(env, {QStringLiteral("M1")});
    env.session()->isadmin = true;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    TSession *s = env.session();
    TWebproduct *current = s->prod;
    coverPictureOnDisk();
    const float width = doc->GetPage(1)->DocWidth();
    const auto unchanged = [&] {
        EXPECT_EQ(s->prod, current);
        EXPECT_EQ(s->theme, theme);
        EXPECT_FALSE(doc->loading());
        EXPECT_TRUE(doc->UndosEnabled());
        EXPECT_FLOAT_EQ(doc->GetPage(1)->DocWidth(), width);
        EXPECT_TRUE(buttonOf(d->FrmProducts->productButtons(), current)->IsPressed());
    };

    // Every page shows a photo: a maximum of 10 cannot be reached.
    for (int i = 1; i < doc->PageCount(); ++i)
        for (TDtpShape *sh : doc->GetPage(i)->GetDtpShapes())
            if (auto *im = dynamic_cast<TDtpImage *>(sh)) {
                im->setOrigin(fo_locallow);
                static_cast<TbaseImage *>(im->xmldata())->FImaInfo->origin = ro_user;
                break;
            }
    larger->maxpag = 10;
    const auto templateRequests = env.server().requests(QStringLiteral("GetTemplates")).size();
    // A body template of the product lets the confirmation pass it on.
    pickAndConfirm(d, larger, true);
    {
        SCOPED_TRACE("too many pages");
        unchanged();
        EXPECT_EQ(wndscreencontroller()->LMessage()->text(),
                  "No es posible cambiar a este producto: el proyecto tiene demasiadas páginas con fotos");
        EXPECT_EQ(env.server().requests(QStringLiteral("GetTemplates")).size(), templateRequests);
    }
    larger->maxpag = 100;

    // The templates cannot be read: offline, nothing changed.
    env.server().addRule({{"action", "GetTemplates"}, {"status", 500}, {"times", 0}});
    pickAndConfirm(d, larger);
    {
        SCOPED_TRACE("templates");
        unchanged();
        EXPECT_TRUE(logLine(QStringLiteral("GetTemplates:")).found);
        EXPECT_FALSE(THttpUtil::instance()->Online);
    }
    THttpUtil::instance()->Online = true;
    env.server().reset();

    // A failure while the pages change: product, theme, states, template
    // lists and page sizes back, every object where it was.
    d->FrmProducts->FOnRequireCreaPages = [](int, bool) { throw Exception(QStringLiteral("no pages")); };
    larger->minpag = 40;
    const QList<QList<TWebtemplate *>> listsBefore = {
        s->LTapaTemplates.fromprod.LDobles,  s->Lcostemplates.fromprod.Lsimples,
        s->Lcostemplates.fromprod.LDobles,   s->LTapaTemplates.fromtheme.LDobles,
        s->Lcostemplates.fromtheme.Lsimples, s->Lcostemplates.fromtheme.LDobles};
    const QList<TWebtemplate *> chosenBefore = s->selectionscos.template_dobles;
    TDtpShape *object = doc->GetPage(1)->GetDtpShapes().first();
    const QRectF placed(object->DocLeft(), object->DocTop(), object->DocWidth(), object->DocHeight());
    const float height = doc->GetPage(1)->DocHeight();
    pickAndConfirm(d, larger);
    {
        SCOPED_TRACE("pages");
        EXPECT_EQ(s->prod, current);
        EXPECT_EQ(s->theme, theme);
        EXPECT_FALSE(doc->loading());
        EXPECT_TRUE(doc->UndosEnabled());
        EXPECT_FLOAT_EQ(doc->GetPage(1)->DocWidth(), width);
        EXPECT_FLOAT_EQ(doc->GetPage(1)->DocHeight(), height);
        EXPECT_NEAR(object->DocLeft(), placed.left(), 0.01);
        EXPECT_NEAR(object->DocTop(), placed.top(), 0.01);
        EXPECT_NEAR(object->DocWidth(), placed.width(), 0.01);
        EXPECT_NEAR(object->DocHeight(), placed.height(), 0.01);
        EXPECT_EQ((QList<QList<TWebtemplate *>>{
                      s->LTapaTemplates.fromprod.LDobles, s->Lcostemplates.fromprod.Lsimples,
                      s->Lcostemplates.fromprod.LDobles, s->LTapaTemplates.fromtheme.LDobles,
                      s->Lcostemplates.fromtheme.Lsimples, s->Lcostemplates.fromtheme.LDobles}),
                  listsBefore);
        EXPECT_EQ(s->selectionscos.template_dobles, chosenBefore);
        EXPECT_TRUE(logLine(QStringLiteral("ConfirmProductChange:no pages")).error);
        EXPECT_EQ(wndscreencontroller()->LMessage()->text(), "no pages");
    }
}

// A product change cannot be undone: the history taken before it goes with
// it, whether the change fails and is put back or goes through, so undo
// never lays a page of the other product's size over the page shown.
TEST(ProductChange, TheHistoryOfBeforeGoesWithTheChange)
{
    DesignerEnvironment env({{QStringLiteral("GetTemplates.xml"), largerTemplates()}});
    plainBook(env, 0, 20);
    TWebproduct *larger = largerBook(env, {QStringLiteral("M1")});
    env.session()->isadmin = true;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    coverPictureOnDisk();
    TDtpPage *spread = toFirstSpread(d);
    TBitmapSpeedButton *undo = d->button(QStringLiteral("BUndo"));
    const auto addRectangle = [&] {
        const int undos = doc->UndosCount();
        pressTool(d, "BAddRectangle");
        ASSERT_EQ(doc->UndosCount(), undos + 1);
        ASSERT_TRUE(undo->Enabled());
    };

    // A failure while the pages change puts the old product back.
    const auto requireCreaPages = d->FrmProducts->FOnRequireCreaPages;
    d->FrmProducts->FOnRequireCreaPages = [](int, bool) { throw Exception(QStringLiteral("no pages")); };
    larger->minpag = 40;
    addRectangle();
    const int shapes = spread->ShapeCount();
    pickAndConfirm(d, larger);
    {
        SCOPED_TRACE("failed");
        ASSERT_EQ(env.session()->prod, env.product(0));
        EXPECT_EQ(doc->UndosCount(), 0);
        EXPECT_EQ(doc->RedosCount(), 0);
        EXPECT_FALSE(undo->Enabled());
        closeShownMessage();
        clickWhenReachable(undo);
        EXPECT_FLOAT_EQ(spread->DocWidth(), 600);
        EXPECT_FLOAT_EQ(spread->DocHeight(), 300);
        EXPECT_EQ(spread->ShapeCount(), shapes);
    }
    d->FrmProducts->FOnRequireCreaPages = requireCreaPages;
    larger->minpag = 20;

    // Through: the page keeps its new size.
    addRectangle();
    pickAndConfirm(d, larger);
    {
        SCOPED_TRACE("changed");
        ASSERT_EQ(env.session()->prod, larger);
        ASSERT_EQ(doc->currentpage(), spread);
        EXPECT_FLOAT_EQ(spread->DocWidth(), 800);
        EXPECT_FLOAT_EQ(spread->DocHeight(), 400);
        EXPECT_EQ(doc->UndosCount(), 0);
        EXPECT_FALSE(undo->Enabled());
        // The designer at rest, its notes read, as the customer looks at it.
        settle();
        lookAt(QStringLiteral("changed"));
        clickWhenReachable(undo);
        EXPECT_FLOAT_EQ(spread->DocWidth(), 800);
        EXPECT_FLOAT_EQ(spread->DocHeight(), 400);
        EXPECT_EQ(spread->ShapeCount(), shapes + 1);
    }
}

// The project's chosen inner templates point into the template lists that
// the change replaces: they follow their collections into the new lists,
// and the inner gallery is built from live collections.
TEST(ProductChange, TheChosenInnerTemplatesFollowTheirCollectionsIntoTheNewLists)
{
    DesignerEnvironment env({{QStringLiteral("GetTemplates.xml"), largerTemplates()}});
    plainBook(env, 0, 20);
    TWebproduct *larger = largerBook(env, {QStringLiteral("M1")});
    env.session()->isadmin = true;
    TSession *s = env.session();
    // As the wizard leaves them: the theme's collections, named as the
    // server names them.
    ASSERT_FALSE(s->Lcostemplates.fromtheme.LDobles.isEmpty());
    ASSERT_FALSE(s->Lcostemplates.fromtheme.Lsimples.isEmpty());
    s->Lcostemplates.fromtheme.LDobles.first()->id = QStringLiteral("demo_dobles");
    s->Lcostemplates.fromtheme.Lsimples.first()->id = QStringLiteral("demo_simples");
    s->selectionscos.template_dobles = {s->Lcostemplates.fromtheme.LDobles.first()};
    s->selectionscos.template_simples = {s->Lcostemplates.fromtheme.Lsimples.first()};
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    coverPictureOnDisk();
    const auto idsOf = [](const QList<TWebtemplate *> &L) {
        QStringList ids;
        for (const TWebtemplate *t : L)
            ids << t->id;
        return ids;
    };
    const QStringList dobles = idsOf(s->selectionscos.template_dobles);
    const QStringList simples = idsOf(s->selectionscos.template_simples);
    ASSERT_FALSE(dobles.isEmpty());

    // The inner gallery tells that the chosen collections have no
    // thumbnails here, each time it is filtered: read and closed.
    showProductPanel(d);
    TBitmapSpeedButton *b = buttonOf(d->FrmProducts->productButtons(), larger);
    ASSERT_TRUE(b);
    clickWhenReachable(b);
    ASSERT_TRUE(confirmDialog()->rootLayout()->isVisible());
    clickWhenReachable(confirmDialog()->Bok());

    ASSERT_EQ(s->prod, larger);
    const auto live = [s](const TWebtemplate *t) {
        for (const QList<TWebtemplate *> *L : {&s->Lcostemplates.fromtheme.LDobles, &s->Lcostemplates.fromtheme.Lsimples,
                                                &s->Lcostemplates.fromprod.LDobles, &s->Lcostemplates.fromprod.Lsimples})
            if (L->contains(t))
                return true;
        return false;
    };
    for (const QList<TWebtemplate *> *L : {&s->selectionscos.template_dobles, &s->selectionscos.template_simples})
        for (const TWebtemplate *t : *L)
            EXPECT_TRUE(live(t));
    EXPECT_EQ(idsOf(s->selectionscos.template_dobles), dobles);
    EXPECT_EQ(idsOf(s->selectionscos.template_simples), simples);
}

// The confirmation weighs the document's pages (the cover aside, two per
// spread) against the limits of the product picked.
TEST(ProductChange, TheConfirmationWeighsTheDocumentsPagesAgainstTheNewProduct)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    TWebproduct *larger = largerBook(env, {QStringLiteral("M1")});
    env.session()->isadmin = true;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    const int pages = 2 * (d->doc->PageCount() - 1);
    ASSERT_GT(pages, 4);
    QList<TWebtemplate *> &bodies = env.session()->Lcostemplates.fromprod.Lsimples;
    TSession::ClearTemplates(bodies);
    TWebtemplate *oneSlot = roomyBodyTemplate(QStringLiteral("ROOMY"));
    const QString p = QString::number(pages);
    const struct
    {
        const char *label;
        int minpag, maxpag;
        bool withBody;
        QString message;
        bool ok;
    } rows[] = {
        {"equal to the minimum", pages, pages + 10, false,
         QStringLiteral("El nuevo producto elegido es totalmente compatible con tu producto actual"), true},
        {"equal to the maximum", 2, pages, false,
         QStringLiteral("El nuevo producto elegido es totalmente compatible con tu producto actual"), true},
        {"too few", pages + 2, 100, false,
         QStringLiteral("Tu documento actual tiene ") + p + QStringLiteral(" páginas y el nuevo producto necesita un "
                                                                           "mínimo de ") +
             QString::number(pages + 2) +
             QStringLiteral(".\r\nPor este motivo se añadirán páginas extras en blanco al final del documento que "
                            "deberás rellenar"),
         true},
        {"too many, no body template", 2, pages - 2, false,
         QStringLiteral("Tu documento actual tiene ") + p + QStringLiteral(" páginas y el nuevo producto admite un "
                                                                           "máximo de ") +
             QString::number(pages - 2) +
             QStringLiteral(".\r\nEste producto no admite recolocar todas las imágenes actuales en estas ") +
             QString::number(pages - 2) + QStringLiteral(" páginas"),
         false},
        {"too many, with a body template", 2, pages - 2, true,
         QStringLiteral("Tu documento actual tiene ") + p + QStringLiteral(" páginas y el nuevo producto admite un "
                                                                           "máximo de ") +
             QString::number(pages - 2) +
             QStringLiteral(".\r\nPor este motivo se suprimiran páginas y se reorganizarán las imágenes añadidas "
                            "para hacerlas caber en el nuevo espacio disponible.\r\nTODOS LOS TEXTOS Y DEMÁS "
                            "OBJETOS SERÁN SUPRIMIDOS."),
         true},
    };
    int shot = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        larger->minpag = r.minpag;
        larger->maxpag = r.maxpag;
        bodies.removeAll(oneSlot);
        if (r.withBody)
            bodies.append(oneSlot);
        showProductPanel(d);
        TBitmapSpeedButton *b = buttonOf(d->FrmProducts->productButtons(), larger);
        ASSERT_TRUE(b);
        clickWhenReachable(b);
        Twndconfirmproductchange *dialog = confirmDialog();
        ASSERT_TRUE(dialog->rootLayout()->isVisible());
        EXPECT_EQ(dialog->label(QStringLiteral("MDesc"))->text(), r.message);
        EXPECT_EQ(dialog->Bok()->Enabled(), r.ok);
        EXPECT_EQ(dialog->LProduct()->text(), "Libro grande");
        EXPECT_EQ(dialog->label(QStringLiteral("LNomActual"))->text(), env.session()->prod->name());
        if (r.message.startsWith(QStringLiteral("Tu")) || shot == 0)
            lookAt(QStringLiteral("weighed%1").arg(shot++));
        clickWhenReachable(dialog->BCancel());
    }
    if (!bodies.contains(oneSlot))
        delete oneSlot;
}

TEST(ProductChange, TheConfirmationShowsBothPicturesAndDescriptionsWhole)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    TWebproduct *larger = largerBook(env, {QStringLiteral("M1")});
    env.session()->isadmin = true;
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    TWebproduct *current = env.session()->prod;
    // Both pictures kept already, both descriptions several lines long.
    QDir().mkpath(TSession::GetAppDir() + QStringLiteral("PRODUCTS"));
    const struct
    {
        TWebproduct *product;
        const char *file;
        QColor colour;
    } products[] = {{current, "current.png", QColor(200, 60, 40)}, {larger, "larger.png", QColor(40, 120, 200)}};
    for (const auto &p : products) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(p.colour);
        ASSERT_TRUE(picture.save(TSession::GetAppDir() + QStringLiteral("PRODUCTS/") + QLatin1String(p.file)));
        p.product->image = QLatin1String(p.file);
        p.product->Ldesc.append(TWebWord(
            QStringLiteral("ES"),
            QStringLiteral("Tapa dura con acabado mate, papel fotográfico de 200 gramos y encuadernación cosida "
                           "que se abre por completo sobre la mesa. Cada página a todo color, impresa en alta "
                           "resolución sobre papel de archivo.")));
    }
    // The longest message: pages go and the photos are placed again.
    const int pages = 2 * (d->doc->PageCount() - 1);
    larger->minpag = 2;
    larger->maxpag = pages - 2;
    QList<TWebtemplate *> &bodies = env.session()->Lcostemplates.fromprod.Lsimples;
    std::unique_ptr<TWebtemplate> body(roomyBodyTemplate(QStringLiteral("ROOMY")));
    bodies.append(body.get());
    const auto offered = qScopeGuard([&] { bodies.removeAll(body.get()); });

    showProductPanel(d);
    TBitmapSpeedButton *b = buttonOf(d->FrmProducts->productButtons(), larger);
    ASSERT_TRUE(b);
    clickWhenReachable(b);
    Twndconfirmproductchange *dialog = confirmDialog();
    QWidget *root = dialog->rootLayout();
    ASSERT_TRUE(root->isVisible());
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->label(QStringLiteral("MDesc"))->text().contains(QStringLiteral("SUPRIMIDOS")));
    lookAt(QStringLiteral("whole"));

    const auto inRoot = [root](const QWidget *w) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); };
    const QRect message = inRoot(root->findChild<QWidget *>(QStringLiteral("Panel4")));
    const QRect buttons = inRoot(root->findChild<QWidget *>(QStringLiteral("POkCancel")));
    EXPECT_TRUE(root->rect().contains(message));
    EXPECT_TRUE(root->rect().contains(buttons));
    EXPECT_TRUE(root->parentWidget()->rect().contains(root->geometry())) << "the dialog stays inside the designer";
    for (const char *frame : {"Rectangle1", "Panel5"}) {
        SCOPED_TRACE(frame);
        const QWidget *pictureFrame = root->findChild<QWidget *>(QLatin1String(frame));
        ASSERT_TRUE(pictureFrame);
        const QRect r = inRoot(pictureFrame);
        EXPECT_GE(r.height(), 150);
        EXPECT_TRUE(root->rect().contains(r));
        EXPECT_FALSE(r.intersects(message)) << "the message covers no picture";
    }
    for (const char *picture : {"ICactual", "ICNOu"}) {
        SCOPED_TRACE(picture);
        const TImageAbsoluteOpacity *shown = dialog->picture(QLatin1String(picture));
        EXPECT_FALSE(shown->Bitmap().isNull());
        EXPECT_GE(shown->height(), 140);
    }
    for (const char *memo : {"MDescActual", "MDescNou"}) {
        SCOPED_TRACE(memo);
        const QPlainTextEdit *m = dialog->memo(QLatin1String(memo));
        EXPECT_FALSE(m->toPlainText().isEmpty());
        EXPECT_EQ(m->verticalScrollBar()->maximum(), 0) << "the whole description shows";
        EXPECT_TRUE(root->rect().contains(inRoot(m)));
    }
    clickWhenReachable(dialog->BCancel());
    for (const auto &p : products)
        p.product->image.clear();
}

TEST(ProductChange, ABodyTemplateTakesThePhotosWhenAPageHasSlotsEnough)
{
    PageSpec three{300, 300,
                   {{ShapeSpec::slot, 0, 0, 90, 90}, {ShapeSpec::slot, 100, 0, 90, 90},
                    {ShapeSpec::featuredSlot, 200, 0, 90, 90}, {ShapeSpec::fixedImage, 0, 100, 90, 90}}};
    std::unique_ptr<TWebtemplate> one(makeTemplate(QStringLiteral("ONE"), QStringLiteral("1"), {bookSingle()}));
    std::unique_ptr<TWebtemplate> threeSlots(makeTemplate(QStringLiteral("THREE"), QStringLiteral("1"), {three}));
    const QList<TWebtemplate *> list{threeSlots.get(), one.get()};
    const struct
    {
        int n;
        TWebtemplate *expected;
    } rows[] = {{0, one.get()}, {1, one.get()}, {2, threeSlots.get()}, {3, threeSlots.get()}, {4, nullptr}};
    for (const auto &r : rows)
        EXPECT_EQ(templateForPhotos(list, r.n), r.expected) << r.n;
}

TEST(ProductChange, APictureThatArrivesShowsInEveryPanelOfItsProduct)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    TSession *s = env.session();
    TWebproduct *current = s->prod;
    current->image = QStringLiteral("current.png");
    QDir(TSession::GetAppDir() + QStringLiteral("PRODUCTS")).removeRecursively();
    Twndconfirmproductchange *dialog = confirmDialog();
    dialog->resize(640, 480);
    dialog->rootLayout()->setGeometry(0, 0, 640, 480);
    // The same product on both sides: both wait for the one picture, which
    // is on its way.
    current->image_stream = std::make_shared<TWebResource>(QStringLiteral("http://127.0.0.1:1/none"), nullptr,
                                                           current, QString());
    dialog->Init(current);
    QLabel *waitActual = dialog->label(QStringLiteral("TImawaitActual"));
    QLabel *waitNew = dialog->label(QStringLiteral("TImawaitNou"));
    EXPECT_FALSE(waitActual->isHidden());
    EXPECT_FALSE(waitNew->isHidden());
    EXPECT_TRUE(dialog->picture(QStringLiteral("ICactual"))->Bitmap().isNull());
    // The product step keeps the file, then hands the job on.
    QDir().mkpath(TSession::GetAppDir() + QStringLiteral("PRODUCTS"));
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(TSession::GetAppDir() + QStringLiteral("PRODUCTS/current.png")));
    TWebResource job(QStringLiteral("http://127.0.0.1/none"), nullptr, current, QString());
    dialog->OnImageprodGetted(&job);
    EXPECT_FALSE(current->image_stream);
    EXPECT_TRUE(waitActual->isHidden());
    EXPECT_TRUE(waitNew->isHidden());
    for (const char *name : {"ICactual", "ICNOu"}) {
        const QImage shown = dialog->picture(QLatin1String(name))->Bitmap();
        ASSERT_FALSE(shown.isNull()) << name;
        EXPECT_EQ(QColor(shown.pixel(10, 10)), QColor(Qt::red)) << name;
    }
    // A job without a product changes nothing.
    TWebResource orphan(QStringLiteral("http://127.0.0.1/none"), nullptr, nullptr, QString());
    dialog->OnImageprodGetted(&orphan);
    // The resources load again for another folder only.
    dialog->LoadRes(QStringLiteral("A"));
    EXPECT_TRUE(dialog->ResLoaded);
    EXPECT_EQ(dialog->lastresdir, "A");
    current->image.clear();
}
