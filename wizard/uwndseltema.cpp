#include "uwndseltema.h"

#include "busyscope.h"
#include "cataloguepictures.h"
#include "exceptions.h"
#include "networkerrors.h"
#include "placeholdergalleries.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "stephandler.h"
#include "ubitmapspeedbutton.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "wizardforwards.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>

namespace {

TWebresourceEndevent themeHandler(void (Twndseltema::*handler)(TObject *, bool))
{
    return stepHandler(QStringLiteral("Twndseltema"), handler);
}

TWNDMaquetador *themeDesigner()
{
    return programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
}

// An icon kept for an item that has a button here goes into the button's
// normal-state picture.
void showIconOnButton(TObject *data, const QImage &icon)
{
    if (auto *b = dynamic_cast<TBitmapSpeedButton *>(data)) {
        b->SetBitmap(icon);
        b->update();
    }
}

} // namespace

ThemePictureHandlers themePictureHandlers()
{
    return {themeHandler(&Twndseltema::OnMainIcoGetted), themeHandler(&Twndseltema::OnMainImageGetted),
            themeHandler(&Twndseltema::OnIcoGetted), themeHandler(&Twndseltema::OnImageGetted),
            themeHandler(&Twndseltema::OnProdThemeImageGetted)};
}

TWebresourceEndevent themeVoidImaHandler()
{
    return [](TObject *sender, bool cancel) {
        if (TWNDMaquetador *d = themeDesigner())
            d->OnThemeVoidImaGetted(sender, cancel);
    };
}

TWebresourceEndevent themeBackgroundHandler()
{
    return [](TObject *sender, bool cancel) {
        if (TWNDMaquetador *d = themeDesigner())
            d->OnThemeBackgroundGetted(sender, cancel);
    };
}

Twndseltema::Twndseltema(QWidget *parent) : PlaceholderStep(parent)
{
    buildRoot();
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("LTop"));
    m_top->hide();
    auto *row = new QHBoxLayout(m_top);
    m_desc = new QPlainTextEdit(m_top);
    m_desc->setObjectName(QStringLiteral("MDesc"));
    m_desc->setReadOnly(true);
    row->addWidget(m_desc);
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(m_desc);
    RegisterReadyForm(this);
}

Twndseltema::~Twndseltema() = default;

bool Twndseltema::GetTemplates()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    // 1.
    BusyScope busy(main);
    // 2. The choices point into the lists that go next; the lists of
    // choices themselves are the session's.
    s->selectionstapa.template_ = nullptr;
    s->selectionscos.template_dobles.clear();
    s->selectionscos.template_simples.clear();
    // 3.
    TSession::ClearTemplates(s->LTapaTemplates.fromtheme.Lsimples);
    TSession::ClearTemplates(s->LTapaTemplates.fromtheme.LDobles);
    TSession::ClearTemplates(s->Lcostemplates.fromtheme.Lsimples);
    TSession::ClearTemplates(s->Lcostemplates.fromtheme.LDobles);
    // 4.
    if (main)
        main->SetDesc(m_desc, s->Translate(QStringLiteral("Obteniendo la lista de plantillas")));
    const QString themeid = s->theme ? s->theme->id : QString();
    try {
        if (!s->theme)
            throw Exception(QStringLiteral("no theme"));
        // 5. The theme's single cover pages stay empty.
        ServerCallScope call;
        THttpUtil::instance()->GetTemplates(
            ts_tema, themeid, s->storeid, s->LTapaTemplates.fromtheme.LDobles, s->Lcostemplates.fromtheme.Lsimples,
            s->Lcostemplates.fromtheme.LDobles,
            [](TObject *sender, bool cancel) {
                if (const TWebresourceEndevent cover = coverColecThumbHook())
                    cover(sender, cancel);
            },
            [](TObject *sender, bool cancel) {
                if (TWNDMaquetador *d = themeDesigner(); d && d->frmtemplatesshowCos)
                    d->frmtemplatesshowCos->OnColecTemplateThumbGetted(sender, cancel);
            },
            TSession::GetAppDir() + DIR_TEMPLATES + QLatin1Char('/'), true);
    } catch (const std::exception &e) {
        // 7.
        shellLog(QStringLiteral("GetTemplates:") + themeid + QLatin1Char(':') + exceptionMessage(e),
                 IsNonNetworkError(e));
        busy.stop();
        if (main)
            main->SetOffline(nullptr);
        return false;
    }
    // 6.
    return true;
}

void Twndseltema::OnMainIcoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *m = downloadOwner<TWebMainTheme>(sender, &job);
    if (!m)
        return;
    m->ico_stream.reset();
    if (cancel || !m->data)
        return;
    showIconOnButton(m->data, keepDownloadedPicture(*job, themesFolder(), m->ico, QStringLiteral("OnMainIcoGetted")));
}

void Twndseltema::OnMainImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *m = downloadOwner<TWebMainTheme>(sender, &job);
    if (!m)
        return;
    m->image_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, themesFolder(), m->image, QStringLiteral("OnMainImageGetted"));
}

void Twndseltema::OnIcoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *t = downloadOwner<TWebTheme>(sender, &job);
    if (!t)
        return;
    t->ico_stream.reset();
    if (cancel || !t->data)
        return;
    showIconOnButton(t->data, keepDownloadedPicture(*job, themesFolder(), t->ico, QStringLiteral("OnIcoGetted")));
}

void Twndseltema::OnImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *t = downloadOwner<TWebTheme>(sender, &job);
    if (!t)
        return;
    t->image_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, themesFolder(), t->image, QStringLiteral("OnImageGetted"));
}

void Twndseltema::OnProdThemeImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *p = downloadOwner<TWebproduct>(sender, &job);
    if (!p)
        return;
    p->image_theme_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, productsFolder(), p->image_theme, QStringLiteral("OnProdThemeImageGetted"));
}
