// What an option does to the cover, checked against the state the order
// window remembers: the spine text, the cover's size and the forced cover
// designs.
#include "orderscene.h"

#include "exceptions.h"
#include "gallerywindows.h"
#include "uhttputil.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "uwebtemplate.h"
#include "wizardhooks.h"

using namespace ordertest;

namespace {

// FA: A1 the book as it is, A2 without spine, A3 20 mm wider, A4 forcing
// the cover templates, A5 forcing cliparts.
void coverBook(OrderEnvironment &env)
{
    catalogueFinish(QStringLiteral("FA"), {{QStringLiteral("KA"),
                                            {{QStringLiteral("A1"), 0, true},
                                             {QStringLiteral("A2")},
                                             {QStringLiteral("A3")},
                                             {QStringLiteral("A4")},
                                             {QStringLiteral("A5")}}}});
    TprodAcabado *fa = productFinish(QStringLiteral("FA"), true, false, {"A1", "A2", "A3", "A4", "A5"});
    fa->Find(QStringLiteral("A2"))->eliminalomo = true;
    fa->Find(QStringLiteral("A3"))->modifanchotapa = true;
    fa->Find(QStringLiteral("A3"))->anchotapa = 20;
    option("A4")->tapa_templates_force = true;
    option("A5")->tapa_cliparts_force = true;
    env.session()->prod->Lomo_visible = true;
}

TDtpMemo *spine(OrderEnvironment &env)
{
    return dynamic_cast<TDtpMemo *>(env.designer->doc->GetPage(0)->llom());
}

// The window's current state becomes the book with A1.
void backToPlain(TWNDEncargar *w)
{
    prodFinish("FA")->selected = option("A1");
    w->CheckOptionEffects(false, 2, false);
}

} // namespace

TEST(OptionEffects, SpineTextAndSize)
{
    OrderEnvironment env;
    coverBook(env);
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    ASSERT_TRUE(spine(env));
    const QString removed = QStringLiteral("La opción seleccionada elimina el texto en el lomo introducido\r\n");
    const QString allowed = QStringLiteral("La opción seleccionada permite ahora introducir un texto en el lomo.\r\n"
                                           "Puedes introducirlo retrocediendo a la ventana anterior\r\n");
    const QString resized = QStringLiteral("La opción seleccionada ha modificado las dimensiones de la tapa\r\n"
                                           "Puedes comprobar el aspecto final retrocediendo a la ventana anterior\r\n");
    struct Case
    {
        const char *name;
        QString text;     // the spine's text before
        bool deftext;     // the text is the template's own
        bool apply;
        bool result;
        QString message;
        QString textAfter;
    };
    const QList<Case> cases = {
        {"typed, kept", QStringLiteral("Mi lomo"), false, false, true, removed, QStringLiteral("Mi lomo")},
        {"typed, emptied", QStringLiteral("Mi lomo"), false, true, true, removed, QString()},
        {"template's own", QStringLiteral("Título"), true, true, false, QString(), QString()},
        {"empty", QString(), false, true, false, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backToPlain(w);
        spine(env)->setText(c.text);
        spine(env)->getxmlData()->forigtext = c.deftext ? c.text : QStringLiteral("Otro");
        prodFinish("FA")->selected = option("A2");
        EXPECT_EQ(w->CheckOptionEffects(c.apply, 2, true), c.result);
        EXPECT_EQ(w->PMsg()->isVisible(), c.result);
        if (c.result) {
            EXPECT_EQ(w->LMsg()->text(), c.message);
        }
        EXPECT_EQ(spine(env)->Text(), c.textAfter);
    }
    // The spine comes back alone: told, but nothing to see.
    prodFinish("FA")->selected = option("A1");
    EXPECT_FALSE(w->CheckOptionEffects(false, 2, true));
    EXPECT_FALSE(w->PMsg()->isVisible());
    EXPECT_TRUE(w->WNDCistell->Bpreu()->Enabled());
    // The spine comes back with a wider cover: both texts.
    prodFinish("FA")->selected = option("A2");
    w->CheckOptionEffects(false, 2, false);
    prodFinish("FA")->selected = option("A3");
    EXPECT_TRUE(w->CheckOptionEffects(false, 2, true));
    EXPECT_EQ(w->LMsg()->text(), allowed + resized);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("panel"));

    // A size change against the current state scales the cover's objects;
    // against the initial state it never moves them.
    backToPlain(w);
    backToPlain(w);
    TDtpPage *cover = env.designer->doc->GetPage(0);
    const float x = cover->GetDtpShapes().last()->DocLeft();
    prodFinish("FA")->selected = option("A3");
    EXPECT_TRUE(w->CheckOptionEffects(false, 2, false));
    EXPECT_NE(cover->GetDtpShapes().last()->DocLeft(), x);
    const float wide = cover->GetDtpShapes().last()->DocLeft();
    EXPECT_TRUE(w->CheckOptionEffects(true, 1, false));
    EXPECT_FLOAT_EQ(cover->GetDtpShapes().last()->DocLeft(), wide);

    // A document without pages.
    env.designer->doc->ClearPages();
    try {
        w->CheckOptionEffects(false, 2, false);
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(exceptionMessage(e), QStringLiteral("doc.getpage(0)=nil"));
    }
}

TEST(OptionEffects, ForcedCoverTemplates)
{
    OrderEnvironment env;
    coverBook(env);
    TSession *s = env.session();
    s->prod->LTapaText = words(QStringLiteral("Nuestro viaje"));
    s->prod->LLomoText = words(QStringLiteral("2026"));
    s->genconfig->autocrop = true;
    designertest::PageSpec forced{430, 300, {{designertest::ShapeSpec::slot, 20, 20, 100, 100},
                                             {designertest::ShapeSpec::text, 20, 200, 200, 40},
                                             {designertest::ShapeSpec::text, 240, 200, 160, 40}}};
    bool fetched = true;
    int fetches = 0;
    WizardHooks hooks;
    hooks.GetTemplatesFromAcabados = [&] {
        ++fetches;
        return fetched;
    };
    WizardHooksGuard guard(hooks);
    ASSERT_TRUE(env.openOrder([&] {
        s->LTapaTemplates.fromacabados.LDobles.append(
            designertest::makeTemplate(QStringLiteral("FORCED"), QStringLiteral("1"), {forced}));
    }));
    fetches = 0;
    TWNDEncargar *w = env.order;
    TDtpPage *cover = env.designer->doc->GetPage(0);

    // Forced cliparts that cannot be had: told, and the cover's clipart
    // gallery is made again all the same.
    env.server().addRule({{"action", "GetClipArtColecs"}, {"status", 500}, {"times", 0}});
    env.designer->frmclipartsshowTapa->tapa = false;
    prodFinish("FA")->selected = option("A5");
    EXPECT_FALSE(w->CheckOptionEffects(false, 2, false));
    EXPECT_EQ(env.mainMessage(), QStringLiteral("Error al instalar los cliparts"));
    EXPECT_TRUE(env.designer->frmclipartsshowTapa->tapa);
    wndscreencontroller()->hidemessage();
    THttpUtil::instance()->Online = true;

    // Applied: the template's objects, autocrop, the product's cover and
    // spine texts, and the single message.
    prodFinish("FA")->selected = option("A3");
    w->CheckOptionEffects(false, 2, false);
    prodFinish("FA")->selected = option("A4");
    EXPECT_TRUE(w->CheckOptionEffects(false, 2, true));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(w->LMsg()->text(), QStringLiteral("La opción seleccionada requiere que edites de nuevo la tapa"));
    int texts = 0;
    for (TDtpShape *sh : cover->GetDtpShapes()) {
        if (auto *image = dynamic_cast<TDtpImage *>(sh)) {
            EXPECT_TRUE(image->autocrop());
        }
        if (typeid(*sh) == typeid(TDtpMemo)) {
            ++texts;
            EXPECT_EQ(static_cast<TDtpMemo *>(sh)->Text(), QStringLiteral("Nuestro viaje"));
            EXPECT_TRUE(sh->NoModifNoPrint());
        }
    }
    EXPECT_EQ(texts, 2);
    ASSERT_TRUE(spine(env));
    EXPECT_EQ(spine(env)->Text(), QStringLiteral("2026"));
    EXPECT_TRUE(spine(env)->GetisDeftext());
    const int shapes = cover->ShapeCount();

    // Forcing ends and the product names no cover templates: the cover
    // stays as it is, and the log says so.
    prodFinish("FA")->selected = option("A1");
    EXPECT_TRUE(w->CheckOptionEffects(false, 2, false));
    EXPECT_EQ(cover->ShapeCount(), shapes);
    EXPECT_TRUE(logLine(QStringLiteral("WNDEncargar: sin plantilla de tapa")).found);

    // A fetch that fails goes back once; going back checks again without
    // fetching again.
    fetched = false;
    fetches = 0;
    prodFinish("FA")->selected = option("A4");
    EXPECT_TRUE(w->CheckOptionEffects(false, 2, true));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(wndscreencontroller()->currentform, env.designer);
    EXPECT_TRUE(logLine(QStringLiteral("WNDEncargar: plantillas de acabado no instaladas")).error);
}
