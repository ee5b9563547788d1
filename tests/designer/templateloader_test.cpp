// A template put onto the first page of a document as the wizard and the
// order window put it: a new cover when there is none, the logo switches of
// the finishes, the theme's overrides, the customer's photos carried over,
// and the loading state left on every way out.
#include "designerscenes.h"

#include "templateloader.h"
#include "ubaseffect.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "uprojdata.h"
#include "uwebacabado.h"

#include <QDir>
#include <QFile>

using namespace designertest;

namespace {

// It derives from TbaseImage so that it fits in a page's LShapes like a real object, and only the
// class name it reports differs. The last test counts on that name making the load throw.
class UnknownLoaderShape : public TbaseImage
{
public:
    QString ClassName() const override { return QStringLiteral("TbaseUnknownLoaderKind"); }
};

// A cover page: a photo with a mask, a photo with a border, a text.
TWebtemplate *effectsCover(bool modificable)
{
    // The order of the three shapes is part of the contract: the overrides test reads the loaded
    // cover by index, 0 for the masked photo, 1 for the bordered one and 2 for the text, because
    // the ids given here do not survive the load.
    TWebtemplate *t = makeTemplate(QStringLiteral("EFFECTS"), QStringLiteral("1"),
                                   {{430, 300,
                                     {{ShapeSpec::slot, 20, 20, 100, 80, 1, {}, QStringLiteral("MASKED")},
                                      {ShapeSpec::slot, 240, 20, 100, 80, 1, {}, QStringLiteral("BORDERED")},
                                      {ShapeSpec::text, 240, 200, 160, 40, 1, {}, QStringLiteral("TITLE")}}}});
    TBasePage *page = t->L.first();
    page->modificable = modificable;
    page->findshapebyid(QStringLiteral("MASKED"))->LEffects.append(new TBaseMaskEffect);
    auto *filet = new TBaseFiletEffect;
    // A size of 1 differs from the forced 3 of the overrides test, so the size found after loading
    // tells whose border it is.
    filet->fdim = 1;
    page->findshapebyid(QStringLiteral("BORDERED"))->LEffects.append(filet);
    return t;
}

// Adds to the product a finish whose chosen option is a new one. The finish belongs to the
// product's list, but the option is handed back and the caller has to free it, after the finish
// that points to it is gone.
TWebAcabadoOption *selectedOption(TWebproduct *p, const char *id)
{
    auto *o = new TWebAcabadoOption(QString::fromLatin1(id), nullptr);
    auto *pa = new TprodAcabado;
    pa->id = QString::fromLatin1(id);
    pa->selected = o;
    p->Lacabados.append(pa);
    return o;
}

} // namespace

TEST(TemplateLoader, ANewCoverTakesTheTemplateWithTheFinishesLogoSwitches)
{
    DesignerEnvironment env;
    TWebproduct *p = env.product(0);
    TWebTheme *theme = env.theme();
    std::unique_ptr<TWebtemplate> t(effectsCover(true));
    const struct
    {
        const char *name;
        bool logo, logoandlomo;
        // disable_logoandlomo turns off the logo of the cover alone, while disable_logo turns off
        // both the cover's and the spine's, so the third row is the only one with cosOff.
        bool tapaOff, cosOff;
    } rows[] = {
        {"none", false, false, false, false},
        {"logo and spine", false, true, true, false},
        {"logo", true, false, true, true},
    };
    // Declared outside the loop so that an option outlives the finish pointing to it, which is
    // deleted at the start of the next row or after the loop.
    std::vector<std::unique_ptr<TWebAcabadoOption>> options;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        qDeleteAll(p->Lacabados);
        p->Lacabados.clear();
        TWebAcabadoOption *o = selectedOption(p, "A1");
        options.emplace_back(o);
        o->disable_logo = r.logo;
        o->disable_logoandlomo = r.logoandlomo;
        // A finish without a choice counts as neither.
        p->Lacabados.append(new TprodAcabado);
        // A fresh document for each row, so the single page counted below can only be the cover
        // made by this call.
        TdtpDocument doc(nullptr);
        ApplyTemplateToFirstPage(&doc, t.get(), t->L.first(), &theme->LConstants, true);
        ASSERT_EQ(doc.PageCount(), 1);
        EXPECT_TRUE(doc.GetPage(0)->istapa());
        EXPECT_EQ(doc.GetPage(0)->ShapeCount(), 3);
        EXPECT_EQ(doc.tapa_disable_logo(), r.tapaOff);
        EXPECT_EQ(doc.cos_disable_logo(), r.cosOff);
        EXPECT_FALSE(doc.loading());
    }
    // The product would otherwise keep finishes pointing to options that are freed when the test
    // ends, before env is.
    qDeleteAll(p->Lacabados);
    p->Lacabados.clear();
}

TEST(TemplateLoader, TheThemeOverridesApplyUnlessAHandMadeProjectUsesTheProductsTemplates)
{
    DesignerEnvironment env;
    TWebproduct *p = plainBook(env, 0, 20);
    TWebTheme *theme = env.theme();
    theme->tapa->override_text_color = true;
    // The field is a signed int, so the opaque colour is stored as a negative number with the same
    // 32 bits; the check below compares it as unsigned.
    theme->tapa->override_text_color_value = int(0xFFAA0000);
    theme->tapa->force_filet = true;
    theme->tapa->force_filet_value = 3;
    ASSERT_TRUE(env.enterDesigner());
    TdtpDocument *doc = env.designer->doc.get();
    std::unique_ptr<TWebtemplate> t(effectsCover(true));
    const struct
    {
        const char *name;
        // The overrides are left out only when both conditions meet, a project not made
        // automatically and a product that uses its own templates: overridden equals automatic or
        // not usefromprod.
        bool automatic, usefromprod, overridden;
    } rows[] = {
        {"by hand, product templates", false, true, false},
        {"automatic, product templates", true, true, true},
        {"by hand, theme templates", false, false, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        env.session()->currentproj->fromautomatic = r.automatic;
        p->manual_info.usetemplatesfromprod = r.usefromprod;
        // The same document is loaded again in each row, so the count of 3 also shows that the new
        // shapes replace the earlier ones; added to them, they would make 6 in the second row.
        ApplyTemplateToFirstPage(doc, t.get(), t->L.first(), &theme->LConstants, true);
        TDtpPage *cover = doc->GetPage(0);
        // The template's objects in its order (they take new ids).
        ASSERT_EQ(cover->ShapeCount(), 3);
        auto *masked = cover->getshape(0);
        auto *bordered = cover->getshape(1);
        auto *title = dynamic_cast<TDtpMemo *>(cover->getshape(2));
        ASSERT_TRUE(title && bordered && masked);
        EXPECT_EQ(title->FontColor(), r.overridden ? 0xFFAA0000u : 0xFF203040u);
        ASSERT_TRUE(bordered->FindDtpEffect<TFiletEffect>());
        EXPECT_FLOAT_EQ(bordered->FindDtpEffect<TFiletEffect>()->size(), r.overridden ? 3.0f : 1.0f);
        // A masked photo never gets a forced border.
        EXPECT_FALSE(masked->FindDtpEffect<TFiletEffect>());
        EXPECT_FALSE(doc->loading());
    }
}

TEST(TemplateLoader, TheCustomersPhotosStayOnlyOnAModifiablePageAndAFailureLeavesTheLoadingState)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    ASSERT_TRUE(env.enterDesigner());
    TdtpDocument *doc = env.designer->doc.get();
    TWebTheme *theme = env.theme();
    const QString imas = env.session()->GetDirImas();
    QDir().mkpath(imas);
    {
        // The file name is joined straight to imas, so GetDirImas has to end in a separator.
        QFile f(imas + QStringLiteral("holiday.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpegOf(Qt::red));
    }
    for (bool modificable : {true, false}) {
        SCOPED_TRACE(modificable ? "modificable" : "fixed");
        // The customer's photo in the cover's photo box.
        TDtpPage *cover = doc->GetPage(0);
        // Looked up again in each pass, because the first load has replaced the cover's objects.
        // On a page without photos the pointer stays null and the assertion below stops the test.
        TDtpImage *photo = nullptr;
        for (TDtpShape *s : cover->GetDtpShapes())
            if ((photo = dynamic_cast<TDtpImage *>(s)))
                break;
        ASSERT_TRUE(photo);
        auto *model = static_cast<TbaseImage *>(photo->xmldata());
        model->ffilename = QStringLiteral("holiday.jpg");
        // The photo is marked as the customer's in two places, the origin in the model and the one
        // of the shape on the page.
        model->FImaInfo->origin = ro_user;
        photo->setOrigin(fo_locallow);
        std::unique_ptr<TWebtemplate> t(effectsCover(modificable));
        ApplyTemplateToFirstPage(doc, t.get(), t->L.first(), &theme->LConstants, true);
        QStringList files;
        for (TDtpShape *s : doc->GetPage(0)->GetDtpShapes())
            if (auto *im = dynamic_cast<TbaseImage *>(s->xmldata()))
                files << im->ffilename;
        EXPECT_EQ(files.contains(QStringLiteral("holiday.jpg")), modificable) << files.join(',').toStdString();
    }

    // A template page that cannot be read: the failure reaches the caller
    // and the document leaves its loading state.
    std::unique_ptr<TWebtemplate> broken(effectsCover(true));
    // The unreadable object comes after three good ones, so the page is not refused for its first
    // object.
    broken->L.first()->LShapes.append(new UnknownLoaderShape);
    EXPECT_THROW(ApplyTemplateToFirstPage(doc, broken.get(), broken->L.first(), &theme->LConstants, true),
                 std::exception);
    EXPECT_FALSE(doc->loading());
}
