#include "placeholderwindows.h"

#include "exceptions.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "umagento.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwndscreencontroller.h"
#include "wizardhooks.h"

#include <QDir>

void Twndselprod::Init2()
{
    PlaceholderStep::Init2();
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    TBitmapSpeedButton *next = main->BNext();
    next->settext(TSession::classTranslate(QStringLiteral("Continuar")));
    next->show();
    next->SetEnabled(true);
    next->OnClick = [this](TObject *) { goOn(); };
}

bool Twndselprod::goOn()
{
    Twndscreencontroller *main = wndscreencontroller();
    auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    TSession *s = TSession::instance();
    if (!main || !designer || !s->store)
        return false;
    main->AniWaitStart();
    try {
        ServerCallScope scope;
        THttpUtil *client = THttpUtil::instance();
        // The store's first product.
        TWebproduct *prod = nullptr;
        for (TWebproductEntorno *e : s->store->L)
            for (TWebproductcat *c : e->L)
                for (TWebproduct *p : c->L)
                    if (!prod) {
                        prod = p;
                        s->entorno = e;
                    }
        if (!prod)
            throw Exception(QStringLiteral("The store offers no product"));
        s->prod = prod;
        // Its theme, with the pictures the designer keeps.
        if (!s->LMainThemes) {
            auto themes = client->GetThemes(
                s->storeid, {}, {}, {}, {}, [designer](TObject *o, bool c) { designer->OnThemeVoidImaGetted(o, c); },
                [designer](TObject *o, bool c) { designer->OnThemeBackgroundGetted(o, c); },
                s->genconfig && s->genconfig->data ? s->genconfig->data->downloadinjng : false);
            QList<TWebMainTheme *> owned;
            for (auto &t : themes)
                owned.append(t.release());
            s->LMainThemes = owned;
        }
        s->theme = nullptr;
        for (TWebMainTheme *m : *s->LMainThemes)
            if (!s->theme && !m->L.isEmpty() && (prod->LThemes.isEmpty() || prod->LThemes.contains(m->id)))
                s->theme = m->L.first();
        if (!s->theme)
            throw Exception(QStringLiteral("The product has no theme"));
        for (const WebResourcePtr &job : {s->theme->voidima_stream, s->theme->background_stream})
            if (job)
                s->AddWebResource(job);
        // The theme's templates.
        for (TDuoTemplateList2 *l : {&s->LTapaTemplates.fromtheme, &s->Lcostemplates.fromtheme}) {
            TSession::ClearTemplates(l->Lsimples);
            TSession::ClearTemplates(l->LDobles);
        }
        client->GetTemplates(ts_tema, s->theme->id, s->storeid, s->LTapaTemplates.fromtheme.LDobles,
                             s->Lcostemplates.fromtheme.Lsimples, s->Lcostemplates.fromtheme.LDobles, {}, {},
                             TSession::GetAppDir() + DIR_TEMPLATES + QLatin1Char('/'), true);
        // The first cover page, chosen; the wizard's cover is that page.
        const QList<TWebtemplate *> &covers = s->LTapaTemplates.fromtheme.LDobles;
        if (covers.isEmpty() || covers.first()->L.isEmpty())
            throw Exception(QStringLiteral("The theme has no cover"));
        s->selectionstapa = TTapaSelections();
        s->selectionstapa.template_ = covers.first()->L.first();
        s->initialtapa = std::make_unique<XmlDocument>();
        s->selectionstapa.template_->savetonode(s->initialtapa->createDocumentElement("xml"), false, {}, s->userid);
        s->selectionscos.template_simples = s->Lcostemplates.fromtheme.Lsimples;
        s->selectionscos.template_dobles = s->Lcostemplates.fromtheme.LDobles;
        // The minimum page count.
        qint32 minpag = 0, maxpag = 0;
        prod->findpaginespossibles(minpag, maxpag, nullptr);
        s->initialnumpages = minpag;
        // A new project.
        QDir().mkpath(TSession::GetAppDir() + DIR_PROJECTS);
        s->currentproj->filename = TSession::GetAppDir() + DIR_PROJECTS + NewGuidString() + QStringLiteral(".xml");
        s->currentproj->name = s->Translate(QStringLiteral("Mi fotolibro"));
        s->currentproj->fromautomatic = false;
        designer->InstallFonts();
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("Twndselprod:") + exceptionMessage(e), true);
        main->showmessage(exceptionMessage(e));
        return false;
    }
    main->AniWaitStop();
    ChangeStep(this, designer);
    return main->currentform == designer;
}

float TWNDprice::CalcPreu(int numpages, const QStringList *LPagesIn, bool onserver)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = onserver ? wndscreencontroller() : nullptr;
    // The busy indicator runs for the whole call, whatever way it ends.
    struct Busy
    {
        Twndscreencontroller *main;
        explicit Busy(Twndscreencontroller *m) : main(m)
        {
            if (main)
                main->AniWaitStart();
        }
        ~Busy()
        {
            if (main)
                main->AniWaitStop();
        }
    } busy(main);
    if (!s->LAcabados) {
        ServerCallScope scope;
        const WizardHooks h = wizardHooks();
        auto list = THttpUtil::instance()->GetAcabados(s->storeid, h.OnAcabadoIcoGetted, h.OnAcabadoSubIcoGetted,
                                                      h.OnAcabadoImageGetted, h.OnAcabadoSubImageGetted, true);
        QList<TwebAcabado *> owned;
        for (auto &a : list)
            owned.append(a.release());
        s->LAcabados = owned;
    }
    QStringList options;
    if (s->prod)
        for (const TprodAcabado *a : s->prod->Lacabados)
            if (a->selected)
                options << a->selected->id;
    const QString provincia =
        s->magento && s->magento->provinciapredef ? s->magento->provinciapredef->name : QString();
    float preupes = 0, vat = 0;
    return s->CalculaPreu(numpages, options, LPagesIn, provincia, s->isadmin, onserver,
                          s->prod && s->prod->envio_gratis, preupes, vat);
}
