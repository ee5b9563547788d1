// Opening a project by product type: the designer's Init, the building of a
// new document from the chosen templates, and the thumbnails of pages built
// from templates.
#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "autopagechoice.h"
#include "clock.h"
#include "datetime.h"
#include "designerfiles.h"
#include "designerviewport.h"
#include "exceptions.h"
#include "holidayfill.h"
#include "networkerrors.h"
#include "designerpanels.h"
#include "gallerywindows.h"
#include "ufrmimasshow.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"
#include "propertypanels.h"
#include "upospanel.h"
#include "uwndimaprops.h"
#include "uwndtextprops.h"
#include "projectheader.h"
#include "rounding.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "thumbrecords.h"
#include "ubasecalendar.h"
#include "ubasefmxdtp.h"
#include "ubasememo.h"
#include "ubitmapspeedbutton.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndscreencontroller.h"
#include "wizardhooks.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The thumbnail packs unpacked into their THUMBS folder in this run, by
// path, with the size and time they had then: pages added in a row from one
// template unpack its pack once.
struct UnpackedThumbPack
{
    // Both values are compared with the file on disk in SetTemplatePageThumb, and a difference in
    // either makes the pack be unpacked again.
    qint64 size = 0;
    QDateTime modified;
};

// The table lives as long as the process and is shared by all openings. It has no lock, so its use
// must stay on one thread.
QHash<QString, UnpackedThumbPack> &unpackedThumbPacks()
{
    static QHash<QString, UnpackedThumbPack> packs;
    return packs;
}

// Marks the administrator's session when compared with userid, and is also the user name under
// which template thumbnail packs are requested.
const QString kAdmin = QStringLiteral("ADMIN");

Twndscreencontroller *openingMain()
{
    return wndscreencontroller();
}

void openingBusy(bool on)
{
    if (Twndscreencontroller *main = openingMain()) {
        if (on)
            main->AniWaitStart();
        else
            main->AniWaitStop();
    }
}

// p is a percentage from 0 to 100. Without a main window the call does nothing.
void openingProgress(float p)
{
    if (Twndscreencontroller *main = openingMain())
        main->progress(p, false);
}

QPointF pointOf(const PointSingle &p)
{
    return QPointF(p.x, p.y);
}

// The pag element of the wizard's initial cover.
XmlNode initialCoverNode(const TSession *s)
{
    // Accepts a document whose root is the pag element itself or one that holds it as a child.
    // Without a cover, or with an empty document, the node returned is null, and callers test for
    // that.
    if (!s->initialtapa)
        return XmlNode();
    const XmlNode root = s->initialtapa->documentElement();
    if (root.isNull())
        return XmlNode();
    return root.name() == QLatin1String("pag") ? root : root.firstChild("pag");
}

// Without a session the text is returned untranslated, so messages still appear.
QString mqTranslateOpening(const QString &s)
{
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

// The live object of the page's model object with that id.
template<class T>
T *dynamicLiveObject(const TDtpPage *page, const QString &id)
{
    // The way goes from the id to the model object and through its data pointer to the live one.
    // The result is null if the id is unknown, no live object is attached, or it is of another
    // class.
    const TBaseshape *m = page->xmldata()->findshapebyid(id);
    return m ? dynamic_cast<T *>(m->data) : nullptr;
}

QString productName(const TSession *s)
{
    return s->prod ? s->prod->name() : QString();
}

} // namespace

// ------------------------------------------------------------------ Init

bool TWNDMaquetador::Init()
{
    // Opens the current project, either by keeping the document in memory or by reading or
    // building one. False means the opening was refused or failed. Some failures leave as
    // exceptions instead, such as a missing theme or product, so the caller has to expect both.
    TSession *s = TSession::instance();
    if (!openingStart())
        return false;

    // 7. A document in memory is reused.
    m_openedByInit = reloaddoc;
    // The kept document is not read or built again. What may have changed in the steps before is
    // brought up to date: the finishes' logo flags, the cover templates panel and the page asked
    // for.
    if (!reloaddoc) {
        SetLogoFlagsFromFinishes();
        frmtemplatesshowTapa->Init(true, doc.get());
        // -1 means that no page was asked for. The value is cleared after use, so it does not act
        // on a later opening.
        if (s->forcemovetopageOnDocShow != -1) {
            // The page count is tested first because clamp needs an upper bound not below the
            // lower one. A request for page 30 in a document of 12 pages goes to index 11.
            if (doc->PageCount() > 0)
                MoveToPage(doc->GetPage(std::clamp(s->forcemovetopageOnDocShow, 0, doc->PageCount() - 1)));
            s->forcemovetopageOnDocShow = -1;
            BTemplatesClick();
        }
        PageIndexChanged();
        closingSteps();
        return !m_errorFlag;
    }

    const bool admin = s->userid == kAdmin;
    // Window background and empty-box picture.
    // 1.
    QImage voidima;
    // A customer's session must have a theme, and its absence ends the opening with an exception.
    // The administrator goes on with the plain picture below.
    if (!admin) {
        if (!s->theme)
            throw Exception(QStringLiteral("Current theme=nil"));
        const QString file = themeFile(s->theme->voidima);
        if (!file.isEmpty() && QFileInfo::exists(file))
            voidima = loadKeptPicture(file);
    }
    // Reached for the administrator, for a theme without the file, and for a file that gave no
    // picture. The substitute is a translucent grey square, so empty photo boxes have something to
    // show in each case.
    if (voidima.isNull()) {
        voidima = QImage(500, 500, QImage::Format_ARGB32_Premultiplied);
        voidima.fill(QColor::fromRgba(0xAAAAAAAA));
    }
    setVoidImaPicture(voidima);
    // 2.
    if (s->LFontsPredef) {
        logLine(QStringLiteral("WNDTextProps.setfonts:") + QString::number(s->LFontsPredef->size()), false);
        WNDTextProps->SetFonts(*s->LFontsPredef);
    }
    // 3.
    loadViewBackground();
    // 4.
    ui->LWND->hide();

    // This comes before ResetDoc, so a failed request ends the opening with the former document
    // still in place.
    if (!admin && !fetchCatalogueLists())
        return false;

    // Common preparation.
    // 1.
    paleteinfo->LPaletes.clear();
    paleteinfo->FCurrentTool = nullptr;
    // The page strip stays disabled while pages are read or built; buildSidePanels enables it
    // again and realigns it.
    FrmPageShow->FEnabled = false;
    // 2.
    ResetDoc();
    doc->setClickAndPut(false);
    // 3.
    attachPanel(FrmPageShow, QStringLiteral("LThumbContainer"), false);
    // The strip gets a raw pointer. It stays valid across openings because ResetDoc empties the
    // document object and does not replace it.
    FrmPageShow->Init(doc.get());
    FrmPageShow->FonNeedHide = [this](TObject *sender) { HideToolPanel(sender); };
    FrmPageShow->FOnPageIndexChange = [this](TObject *sender) { PageIndexChanged(sender); };
    FrmPageShow->FOnUserPageNumChanged = [this](TObject *sender) { RefreshSpineText(sender); };
    FrmPageShow->FOnRequestAddPages = [this](TObject *sender) { RequestAddPages(sender); };
    FrmPageShow->FOnRequestRemovePages = [this](TObject *sender) { RequestRemovePages(sender); };
    // 4.
    doc->setUndosEnabled(false);
    // Must come before the pages are built: ApplyCoverSelection adds gruix_minim to the spine
    // width when it decides whether the spine keeps its text.
    SetPageThickness();
    // 5.
    const QString file = s->currentproj->filename;
    // A project counts as saved when it has a file name and the file is there. A name whose file
    // does not exist leads to a new document.
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        // The failing step has emptied the document and reported or logged the reason, so the
        // finishing steps are left out.
        if (!readSavedProject())
            return false;
    } else {
        // Reports failure in two ways: an exception, which leaves Init, or m_errorFlag. With the
        // flag the closing steps still run, and Init returns false at the end.
        buildNewDocument();
    }
    keepEventsList();
    keepEventsShown();
    commonFinish();
    closingSteps();
    return !m_errorFlag;
}

// Prepares the window for either way of opening: error flag, edit buttons, heading, zoom, and the
// handles drawn by page objects. It touches no document, because none need exist yet.
bool TWNDMaquetador::openingStart()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = openingMain();
    // 1.
    logLine(QStringLiteral("Maquetador"), false);
    // This button goes by isadmin, while the rest of the opening tests userid against ADMIN.
    if (s->isadmin)
        ShowToolButton(ui->BFormatExchange);
    else
        HideToolButton(ui->BFormatExchange);
    // 2.
    TDtpImage::Set_OnCannotLoadDraggedImage([this](TObject *sender, bool nospace) {
        OnDroppedImageUnreadable(sender, nospace);
    });
    // Both handlers are set on the class, not on an object, so they serve image and calendar boxes
    // of any page, including pages made later.
    TDtpCalendar::Set_OnCannotLoadDraggedCalImage([this](TObject *sender, bool nospace) {
        OnDroppedImageUnreadable(sender, nospace);
    });
    // Cleared once here; the later steps only raise it, so an error from any of them lasts until
    // Init returns.
    m_errorFlag = false;
    // 3.
    ui->BPaste->hide();
    ui->BCopy->hide();
    ui->BCut->hide();
    ShowProjectTitle();
    if (main)
        main->SetTop(ui->LTop);
    // 4. The photo location view has no effect here.
    wndcalendarprops->FOnShowMyCalendars = [this](TObject *s) { ShowMyCalendars(s); };
    WNDImaprops->FOnShowRedEyeEditor = [this](TObject *s) { ShowRetouchEditor(s); };
    WNDImaprops->FOnShowGPSEditor = [](TObject *) {};
    // 5.
    ui->PAddObjects->hide();
    FZoom = 1;
    // While this is set, Qt delivers no mouse events to the viewport or its children.
    ui->Viewport2D->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // 6. The handles the page objects draw.
    const QImage warning = picture(QStringLiteral("IWarning"));
    // The same warning picture goes to two classes, since calendars keep one of their own beside
    // the common base's.
    TDtpCalendar::setbmwarning(warning);
    TBaseFMXDtp::setbmwarning(warning);
    TBaseFMXDtp::setbmrotate(picture(QStringLiteral("IRotate")));
    TBaseFMXDtp::setbmarrows(picture(QStringLiteral("IMove")));
    TBaseFMXDtp::setbmscale1(picture(QStringLiteral("IScale1")));
    TBaseFMXDtp::setbmscale2(picture(QStringLiteral("IScale2")));
    TBaseFMXDtp::setbmtransfer(picture(QStringLiteral("ITransfer")));
    return true;
}

// Shows the theme's background, or else the one the general configuration names in the products
// folder. The administrator skips the theme's.
void TWNDMaquetador::loadViewBackground()
{
    TSession *s = TSession::instance();
    const bool admin = s->userid == kAdmin;
    const QString themes = TSession::GetAppDir() + DIR_THEMES;
    const QString background = s->theme ? s->theme->background : QString();
    logLine(QStringLiteral("loadbacktheme:") + themes + QLatin1Char('/') + background, false);
    const QString file = admin ? QString() : themeFile(background);
    const bool exists = !file.isEmpty() && QFileInfo::exists(file);
    logLine(QStringLiteral("loadbacktheme:fileexists=") + (exists ? QStringLiteral("True") : QStringLiteral("False")),
            false);
    QImage bm;
    // The choice goes by whether the theme's file exists, so the configured background is
    // considered just when there is no such file.
    if (exists) {
        bm = loadKeptPicture(file);
    } else if (s->genconfig && s->genconfig->backgrounds) {
        // The name comes from the server and is joined to a local folder, so it passes
        // acceptedServerName first. An empty result means no background.
        const QString name =
            acceptedServerName(QStringLiteral("designer background"), s->genconfig->backgrounds->maquetador);
        const QString product = name.isEmpty() ? QString() : safeJoin(TSession::GetAppDir() + DIR_PRODUCTS, name);
        if (!product.isEmpty() && QFileInfo::exists(product))
            bm = loadKeptPicture(product);
    }
    // Set even when no picture was found, so a background from the project opened before does not
    // stay.
    ui->IViewPortBack->setBitmap(bm);
}

// ------------------------------------------------------------------ catalogue lists

bool TWNDMaquetador::fetchCatalogueLists()
{
    // Asks the server for the lists the side panels offer, one kind after another, and stops at
    // the first failure. Each kind is emptied before its request, so a failed one leaves none of
    // the former theme's entries.
    TSession *s = TSession::instance();
    THttpUtil *client = THttpUtil::instance();
    const QString themeid = s->theme ? s->theme->id : QString();
    // Runs one request: shows its status, and on an exception logs it, puts the main window
    // offline with a handler for the reconnection, and returns false. flagNetwork says whether a
    // network failure is flagged in the log like other errors.
    const auto step = [&](const QString &status, const QString &prefix, bool flagNetwork,
                          const std::function<void()> &fetch) {
        setStatus(status);
        try {
            ServerCallScope scope;
            fetch();
            return true;
        } catch (const std::exception &e) {
            logLine(prefix + exceptionMessage(e), flagNetwork || IsNonNetworkError(e));
            if (Twndscreencontroller *main = openingMain())
                main->SetOffline([this](TObject *sender) { OnReconnectedPrice(sender); });
            return false;
        }
    };
    // 1.
    TSession::ClearClipArts(s->LTapasClipartColec.fromtheme.L);
    TSession::ClearClipArts(s->LCosClipartColec.fromtheme.L);
    // The two callbacks pass each thumbnail that arrives to the panel it belongs to, cover or
    // inner pages. The masks, frames, templates and backgrounds below follow the same pattern.
    if (!step(QStringLiteral("Instalando la lista de cliparts"), QStringLiteral("getcliparts:"), true, [&] {
            client->GetClipArts(
                cs_tema, themeid, s->storeid, s->LTapasClipartColec.fromtheme.L, s->LCosClipartColec.fromtheme.L,
                [this](TObject *o, bool c) { frmclipartsshowTapa->OnClipArtTapaColecGetted(o, c); },
                [this](TObject *o, bool c) { frmclipartsshowCos->OnClipArtCosColecGetted(o, c); });
        }))
        return false;
    // 2.
    TSession::ClearMasks(s->LTapasMaskColec);
    TSession::ClearMasks(s->LCosMaskColec);
    if (!step(QStringLiteral("Instalando la lista de máscaras"), QStringLiteral("getmasks:"), true, [&] {
            client->GetMasks(
                themeid, s->storeid, s->LTapasMaskColec, s->LCosMaskColec,
                [this](TObject *o, bool c) { frmmasksshowTapa->OnMaskTapaColecGetted(o, c); },
                [this](TObject *o, bool c) { frmmasksshowCos->OnMaskCosColecGetted(o, c); });
        }))
        return false;
    // 3.
    TSession::ClearFrames(s->LTapasFrameColec);
    TSession::ClearFrames(s->LCosFrameColec);
    if (!step(QStringLiteral("Instalando la lista de marcos"), QStringLiteral("getframes:"), true, [&] {
            client->GetFrames(
                themeid, s->storeid, s->LTapasFrameColec, s->LCosFrameColec,
                [this](TObject *o, bool c) { frmframesshowTapa->OnFrameTapaColecGetted(o, c); },
                [this](TObject *o, bool c) { frmframesshowCos->OnFrameCosColecGetted(o, c); });
        }))
        return false;
    // 4.
    const bool saved = !s->currentproj->filename.isEmpty() && QFileInfo::exists(s->currentproj->filename);
    // The case left out is a new manual project with covers from the product. Its lists are kept
    // as they are, and buildNewDocument goes on to read from them.
    if (s->currentproj->fromautomatic || !(s->prod && s->prod->manual_info.usetemplatesfromprod_cover) || saved) {
        TSession::ClearTemplates(s->LTapaTemplates.fromprod.Lsimples);
        TSession::ClearTemplates(s->LTapaTemplates.fromprod.LDobles);
        TSession::ClearTemplates(s->Lcostemplates.fromprod.Lsimples);
        TSession::ClearTemplates(s->Lcostemplates.fromprod.LDobles);
        if (!step(QStringLiteral("Instalando la lista de plantillas"), QStringLiteral("gettemplatesfrom prod:"), true,
                  [&] {
                      // The request fills the covers' LDobles and both inner lists. The covers'
                      // Lsimples, emptied above, gets nothing from it.
                      client->GetTemplates(
                          ts_prod, s->prod ? s->prod->id : QString(), s->storeid, s->LTapaTemplates.fromprod.LDobles,
                          s->Lcostemplates.fromprod.Lsimples, s->Lcostemplates.fromprod.LDobles,
                          [this](TObject *o, bool c) { frmtemplatesshowTapa->OnColecTemplateThumbGetted(o, c); },
                          [this](TObject *o, bool c) { frmtemplatesshowCos->OnColecTemplateThumbGetted(o, c); },
                          TSession::GetAppDir() + DIR_TEMPLATES + QLatin1Char('/'), true);
                  }))
            return false;
    }
    // 5. A network failure of the backgrounds is no error of the program.
    TSession::ClearFondos(s->LTapasBckColec);
    TSession::ClearFondos(s->LCosBckColecSimples);
    TSession::ClearFondos(s->LCosBckColecDobles);
    if (!step(QStringLiteral("Instalando la lista de fondos"), QStringLiteral("getfondos:"), false, [&] {
            client->GetFondos(
                themeid, s->storeid, s->LTapasBckColec, s->LCosBckColecSimples, s->LCosBckColecDobles,
                [this](TObject *o, bool c) { frmbcksshowTapa->OnBckTapaColecGetted(o, c); },
                [this](TObject *o, bool c) { frmbcksshowCos->OnBckCosColecGetted(o, c); });
        }))
        return false;
    return true;
}

// ------------------------------------------------------------------ a saved project

namespace {

// A refused opening leaves the designer unshown, and its own overlay with
// it: the main window tells the customer why.
void showRefusal(const QString &text)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showmessage(TSession::InstanceIsNull() ? text : TSession::instance()->Translate(text));
}

} // namespace

// Common end of a refused opening: the document is emptied but kept, and the main window goes
// offline with a handler for the reconnection. Callers reset DocPageCount and return false
// themselves.
void TWNDMaquetador::failOpening()
{
    if (doc) {
        doc->ClearPages();
        doc->ClearUndos();
    }
    if (Twndscreencontroller *main = openingMain())
        main->SetOffline([this](TObject *sender) { OnReconnectedPrice(sender); });
}

// Opens the project's file in a fixed order: finish catalogue, document, textures, templates,
// cliparts, thumbnails, photos. A failure up to the cliparts empties the document and returns
// false. A failed thumbnail pack is merely reported by LoadThumbsZip.
bool TWNDMaquetador::readSavedProject()
{
    TSession *s = TSession::instance();
    // 1.
    FObertProjecteGuardat = true;
    // Takes the page count from the file ahead of the full reading. A failure here is not yet a
    // refusal: the count becomes 0 and LoadProjectFromFile meets the same file below.
    try {
        DocPageCount = GetDocInfo(s->currentproj->filename).getpagecount;
    } catch (const std::exception &) {
        // The reader reports the damaged file below.
        DocPageCount = 0;
    }
    // 2.
    if (!s->LAcabados) {
        // The catalogue has to be there before the project is read, because LoadProjectFromFile
        // looks up each finish in it to restore the chosen option. One the session already holds
        // is used again.
        try {
            ServerCallScope scope;
            const WizardHooks h = wizardHooks();
            auto list = THttpUtil::instance()->GetAcabados(s->storeid, h.OnAcabadoIcoGetted, h.OnAcabadoSubIcoGetted,
                                                          h.OnAcabadoImageGetted, h.OnAcabadoSubImageGetted, true);
            // The session's list holds raw pointers, so each object is released to it. The list is
            // assigned once complete, which leaves LAcabados unset if the request throws.
            QList<TwebAcabado *> owned;
            for (auto &a : list)
                owned.append(a.release());
            s->LAcabados = owned;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("GetAcabados:") + exceptionMessage(e), true);
            failOpening();
            DocPageCount = 0;
            return false;
        }
    }
    // 3.
    try {
        // Throws for an unreadable file, possibly after some pages were loaded. failOpening clears
        // those, so no half-read project stays in the designer.
        LoadProjectFromFile();
    } catch (const std::exception &e) {
        showRefusal(QStringLiteral("Error al leer el proyecto"));
        logLine(QStringLiteral("LoadDoc:") + exceptionMessage(e), true);
        failOpening();
        DocPageCount = 0;
        return false;
    }
    // 4. The textures of the options the book holds: one the order left
    // without an option (the pages' templates rule it out) has none.
    if (!InstallTexturesOfChoice()) {
        failOpening();
        showRefusal(QStringLiteral("Error al instalar las texturas"));
        logLine(QStringLiteral("textures acabados error"), true);
        DocPageCount = 0;
        return false;
    }
    // 5.
    bool templates = false;
    // A false result and an exception both end as templates == false, so the refusal below is
    // written once for the two.
    try {
        ServerCallScope scope;
        templates = GetTemplatesFromAcabados();
        if (templates) {
            setStatus(QStringLiteral("Instalando las plantillas"));
            s->InstallTemplatesFromCurrentThemeAndProdAndAcabados(
                false, [this](int i) { ShowInstallProgress(i); }, false, false, true);
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("InstallTemplates:") + exceptionMessage(e), true);
        templates = false;
    }
    if (!templates) {
        failOpening();
        showRefusal(QStringLiteral("Error al instalar las plantillas"));
        logLine(QStringLiteral("templates acabados error"), true);
        DocPageCount = 0;
        return false;
    }
    // 6. A project whose finish cliparts cannot be had is not left loaded
    // behind the refused step.
    if (!GetClipartsFromAcabados()) {
        showRefusal(QStringLiteral("Error al instalar los cliparts"));
        logLine(QStringLiteral("cliparts acabados error"), true);
        // This branch empties the document itself and does not call failOpening, so the main
        // window is not put offline here.
        m_errorFlag = true;
        doc->ClearPages();
        doc->ClearUndos();
        DocPageCount = 0;
        return false;
    }
    // The page options follow this project's product, as when it was made,
    // not the project opened before it.
    followPageOptionsOf(s->prod);
    // 7.
    if (doc->PageCount() > 0)
        LoadThumbsZip();
    // The gallery is attached after LoadProjectFromFile has given the session its photo
    // directories and use records.
    setStatus(QStringLiteral("Leyendo las imágenes del usuario"));
    AttachPhotoGallery();
    setStatus(QString());
    return true;
}

// ------------------------------------------------------------------ a new document

void TWNDMaquetador::buildNewDocument()
{
    // Builds in three passes: empty pages in the number the product needs, their content from the
    // templates, then the theme's colours. Each pass is skipped once m_errorFlag is set. A missing
    // product throws before anything is created.
    TSession *s = TSession::instance();
    TWebproduct *prod = s->prod;
    if (!prod)
        throw Exception(QStringLiteral("Current product=nil"));
    const int type = prod->apptype;
    const bool book = type == 0;
    // The type decides how pages arise. Books and the sheet types get a cover plus pages counted
    // from n; the others get their pages from the templates, with type 2 counting months as well.
    const bool sheet = type == 5 || type == 6 || type == 7;
    const bool fromauto = s->currentproj->fromautomatic;
    const bool useprod = prod->manual_info.usetemplatesfromprod;
    // 1.
    FObertProjecteGuardat = false;
    setStatus(QStringLiteral("Leyendo las imágenes del usuario"));
    AttachPhotoGallery();
    setStatus(QString());
    s->currentproj->webavailable = false;

    // The template lists of the product's type.
    QList<TWebtemplate *> spreads = useprod ? s->Lcostemplates.fromprod.LDobles : s->selectionscos.template_dobles;
    const QList<TWebtemplate *> singles =
        useprod ? s->Lcostemplates.fromprod.Lsimples : s->selectionscos.template_simples;
    // Sheets have a separate setting for the source of their covers; other products use one
    // setting for covers and inner pages.
    const bool coverFromProd = sheet ? prod->manual_info.usetemplatesfromprod_cover : useprod;
    const QList<TWebtemplate *> covers =
        coverFromProd ? s->LTapaTemplates.fromprod.LDobles : s->LTapaTemplates.fromtheme.LDobles;
    // fillBookOrSheet takes the inner pages of sheets from spreads, so for these two types that
    // list is replaced by the single pages.
    if (type == 5 || type == 7)
        spreads = singles;

    // 2. The wanted page count.
    int n = 1;
    // n counts single pages. A manual book with FirstLastSimple 2 starts from two fewer: 20
    // becomes 18.
    if (book) {
        if (fromauto) {
            qint32 minpag = 0, maxpag = 0;
            QStringList allowed;
            prod->findpaginespossibles(minpag, maxpag, &allowed);
            // The wizard's count is kept if the product allows it. Otherwise an adjusted count is
            // stored back in the session, and n is taken from there.
            if (!allowed.contains(QString::number(s->initialnumpages))) {
                if (!s->LAutoPagesInfo.LTemplates)
                    s->LAutoPagesInfo.LTemplates.emplace();
                // LTemplates was made present just above because it is dereferenced here.
                s->initialnumpages = AdjustAutoPagesToAllowedCount(
                    prod->FirstLastSimple, minpag, maxpag, allowed, s->initialnumpages, s->selectionscos.template_dobles,
                    *s->LAutoPagesInfo.LTemplates, s->LAutoPagesInfo.Lused, prod->IMAS_PER_PAGE_OPTIMUS);
            }
            n = s->initialnumpages;
        } else {
            n = s->initialnumpages - (prod->FirstLastSimple == 2 ? 2 : 0);
        }
    } else if (type == 6) {
        n = 2;
    } else if (type == 7) {
        n = prod->targeta1cara ? 1 : 2;
    } else if (type == 5) {
        n = 1;
    }
    // 3.
    DocPageCount = book ? n / 2 : 1;
    openingBusy(true);
    setStatus(QStringLiteral("Creando el documento"));
    // Loading mode has to end on every way out: the catch below resets it before passing the
    // exception on, and the last line does so otherwise.
    doc->setLoading(true);
    TDtpPage *cover = nullptr;
    try {
        // 4. and 5.
        if (book || sheet) {
            cover = doc->NewPage(pe_all, true);
            // With FirstLastSimple 1 the first and last inner pages are halves. For n = 20 that
            // gives a cover, a right page, 9 spreads and a left page, 12 document pages; with 0 it
            // gives a cover and 10 spreads, 11 pages.
            const bool firstLast = book && prod->FirstLastSimple == 1;
            const int m = n - (firstLast ? 2 : 0);
            if (firstLast)
                doc->NewPage(pe_right, false);
            // For sheets the same division gives the inner pages: n = 2 makes one beside the
            // cover, n = 1 makes none.
            const int spreadsCount = m / 2;
            for (int i = 1; i <= spreadsCount; ++i) {
                doc->NewPage(pe_all, false);
                openingProgress(float(i) / spreadsCount * 100);
            }
            if (firstLast)
                doc->NewPage(pe_left, false);
        } else if (singles.isEmpty() || singles.first()->L.isEmpty()) {
            // A template without pages builds nothing either.
            doc->ClearPages();
            // Reported by flag and not by exception, so the passes below are skipped and Init
            // still reaches its closing steps.
            logLine(QStringLiteral("No hay plantillas en ") + productName(s), true);
            m_errorFlag = true;
        } else {
            const QList<TBasePage *> Cp = covers.isEmpty() ? QList<TBasePage *>() : covers.first()->L;
            if (type == 2) {
                // Half of the cover template's pages, rounded up, go in front and the rest behind
                // the months: 3 cover pages give 2 in front and 1 at the end. fillFromTemplates
                // repeats this split, so the two must change together.
                const int h = int((Cp.size() + 1) / 2);
                for (int i = 0; i < h; ++i)
                    cover = doc->NewPage(pe_all, true);
                const TCalendarConfig &c = *s->Calendar;
                const QDate first(c.firstyear, c.firstmonth, 1);
                const QDate last(c.lastyear, c.lastmonth, 3);
                // Invalid configured dates count as 0 days, which still makes one inner page
                // because the loop below includes k.
                const qint64 days = first.isValid() && last.isValid() ? first.daysTo(last) : 0;
                const int k = int(std::floor(double(days) / 30.4375));
                for (int i = 0; i <= k; ++i)
                    doc->NewPage(pe_all, false);
                for (int i = h; i < Cp.size(); ++i)
                    cover = doc->NewPage(pe_all, true);
            } else {
                // Here all cover pages come first, followed by one document page for each page of
                // the first inner template.
                for (int i = 0; i < Cp.size(); ++i)
                    cover = doc->NewPage(pe_all, true);
                for (int i = 0; i < singles.first()->L.size(); ++i)
                    doc->NewPage(pe_all, false);
            }
        }
        // 6.
        openingBusy(false);
        if (!m_errorFlag) {
            openingBusy(true);
            setStatus(QStringLiteral("Maquetando el documento"));
        }
        // 7.
        if (!m_errorFlag) {
            // fillBookOrSheet catches its own errors and raises the flag, while an exception from
            // fillFromTemplates passes through the catch below. The flag is therefore tested again
            // before the colours.
            if (book || sheet)
                fillBookOrSheet(spreads, singles, covers);
            else
                fillFromTemplates(singles, covers);
        }
        // 8.
        if (!m_errorFlag) {
            openingBusy(false);
            openingBusy(true);
            setStatus(QStringLiteral("Finalizando el documento"));
            // The theme's colours are applied to manual projects built from theme templates.
            // Automatic projects and product templates are left out here, as is a session without
            // a theme.
            const bool themed = !fromauto && !useprod && s->theme;
            if (themed && cover && themePartOverridesColour(s->theme->tapa.get()))
                ApplyThemePartOverrides(cover, s->theme->tapa.get());
            if (book && cover && cover->llom()) {
                // The spine takes colour and font from the text object found on the cover, so the
                // two match. A cover without text leaves the spine as its template made it.
                if (auto *text = cover->xmldata()->findshapebytype<TbaseMemo>()) {
                    auto *spine = static_cast<TDtpMemo *>(cover->llom());
                    spine->setFontColor(text->ffontcolor);
                    spine->setFontName(text->ffontname);
                }
            }
            // Starts at 1 because page 0 is the cover and follows the cover part of the theme.
            if (themed && themePartOverridesColour(s->theme->cos.get()))
                for (int i = 1; i < doc->PageCount(); ++i) {
                    ApplyThemePartOverrides(doc->GetPage(i), s->theme->cos.get());
                    openingProgress(float(i) * 100 / doc->PageCount());
                }
            openingBusy(false);
        }
    } catch (...) {
        doc->setLoading(false);
        openingBusy(false);
        throw;
    }
    // 9.
    doc->setLoading(false);
}

// Copies a template page into a document page by writing the source to XML and loading that into
// the page. The template itself is not handed over, so one source can fill several pages, as
// happens when there are fewer templates than pages.
void TWNDMaquetador::loadTemplatePage(TDtpPage *page, TBasePage *source, TPagePart part, QPointF forcesize,
                                      bool loadresources, QList<TDtpImage *> *photoSlots, QList<TDtpShape *> *texts)
{
    TSession *s = TSession::instance();
    // The page's data pointer leads to its template, which names the folder for its files. Without
    // a template the cast gives null, and templateFolder receives that.
    const auto *t = dynamic_cast<const TWebtemplate *>(source->data);
    const QString folder = templateFolder(t);
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    XmlDocument x;
    // The node belongs to x, so x has to live until the load below is done.
    const XmlNode pag = source->savetonode(x.createDocumentElement("xml"), false, {}, s->userid);
    // The page is loaded with the requested part and forced size. The theme's constants go along
    // when there is a theme, and null otherwise.
    page->loadfromnode(pag, true, loadresources, true, true, photoSlots, texts, part, true, false, true, forcesize, false,
                       s->theme ? &s->theme->LConstants : nullptr, true, folder);
}

// Fills the pages made by buildNewDocument for products that are neither books nor sheets. Page i
// finds its source by position, so the order of creation there and the ranges here must agree. For
// type 2 the calendars are also dated and the thumbnails drawn anew.
void TWNDMaquetador::fillFromTemplates(const QList<TWebtemplate *> &inner, const QList<TWebtemplate *> &covers)
{
    TSession *s = TSession::instance();
    TWebproduct *prod = s->prod;
    const int type = prod->apptype;
    // 1.
    ui->LNavigator->setVisible(doc->PageCount() > 1);
    if (doc->PageCount() >= 2)
        ShowToolButton(ui->BShowPages);
    else
        HideToolButton(ui->BShowPages);
    HideToolButton(ui->BPageOptions);
    // 2.
    if (inner.isEmpty() || inner.first()->L.isEmpty()) {
        // The empty pages already made are removed, so no blank document stays. Past this test the
        // template has at least one page, which the divisions by nT below depend on.
        doc->ClearPages();
        logLine(QStringLiteral("No hay plantillas en ") + productName(s), true);
        m_errorFlag = true;
        return;
    }
    const TWebtemplate *T = inner.first();
    const QList<TBasePage *> &TL = T->L;
    const int nT = int(TL.size());
    doc->vistaenabled = T->view_prod_enabled;
    const QList<TBasePage *> Cp = covers.isEmpty() ? QList<TBasePage *>() : covers.first()->L;
    const int nC = int(Cp.size());
    // The calendar settings are dereferenced for every type handled here, not just type 2, so the
    // session must hold them.
    const TCalendarConfig &cal = *s->Calendar;
    // 3.
    int coverYear = cal.firstyear, coverMonth = cal.firstmonth;
    // Covers and inner pages count months separately, both from the first configured month. A
    // calendar on the front cover thus does not use up the first inner month.
    int innerYear = cal.firstyear, innerMonth = cal.firstmonth;
    // The first inner template for type 2. With January to December in order and September as
    // first month, start is 8. If some template page has no calendar, the search starts one page
    // before the month, so a picture page in front of it is used; a month not found gives 0.
    int start = 0;
    if (type == 2)
        start = HasPageWithoutCalendar(TL) ? std::max(0, FindPageWithMonth(TL, cal.firstmonth) - 1)
                                            : std::max(0, cal.firstmonth - 1);
    const QList<HolidayCalendar> holidays =
        cal.LCalendars ? holidayCalendarsOf(*cal.LCalendars) : QList<HolidayCalendar>();
    // Types 1 and 2 have single pages and take the single size; the others take the double one.
    const QPointF forced = pointOf(type == 1 || type == 2 ? prod->ForceTemplateSizes.simple
                                                           : prod->ForceTemplateSizes.doble);
    const int count = doc->PageCount();
    // The same split as in buildNewDocument: h cover pages in front, nC - h at the end.
    const int h = (nC + 1) / 2;
    // 4.
    for (int i = 0; i < count; ++i) {
        TBasePage *source = nullptr;
        // Without cover templates the inner ones are simply repeated in turn over all pages.
        if (nC == 0) {
            source = TL[i % nT];
        } else if (type == 2) {
            if (i < h) {
                source = Cp[i];
            } else if (i < count - (nC - h)) {
                // The index wraps round the year: with start 8, 12 templates and the fifth inner
                // page, (8 + 4) % 12 = 0, January's page.
                source = TL[(start + i - h) % nT];
                if (auto *main = static_cast<TbaseCalendar *>(findmainshapebytype(source, typeid(TbaseCalendar)))) {
                    // Position is a first guess. If the page's main calendar shows another month
                    // than the one due, a template made for that month replaces it; if there is
                    // none, the guess stays and is dated below.
                    if (main->fmes != innerMonth)
                        if (TBasePage *withMonth = FindTemplateWithCalWithMonth(TL, innerMonth))
                            source = withMonth;
                    // A page with twelve calendars covers a whole year and not one month, so the
                    // template's first page takes its place.
                    if (source->numshapesbytype<TbaseCalendar>() == 12)
                        source = TL.first();
                }
            } else {
                // Cover pages behind the months: with nC = 3, h = 2 and 15 pages, i = 14 gives
                // Cp[2].
                source = Cp[nC + i - count];
            }
        } else {
            source = i < nC ? Cp[i] : TL[(i - nC) % nT];
        }
        TDtpPage *page = doc->GetPage(i);
        // 5.
        setStatus(QStringLiteral("Leyendo las plantillas"));
        // Loaded without resources; PrepareTemplateImages then deals with the page's images.
        loadTemplatePage(page, source, pp_both, forced, false, nullptr, nullptr);
        PrepareTemplateImages(page);
        // 6.
        if (type == 2) {
            const bool onCover = page->istapa();
            // References, so advance() moves the cover's or the inner pages' own counter, and the
            // new value holds for the next page of that kind.
            int &year = onCover ? coverYear : innerYear;
            int &month = onCover ? coverMonth : innerMonth;
            QList<TBaseshape *> models;
            page->xmldata()->findshapesbytype(typeid(TbaseCalendar), models);
            QList<TbaseCalendar *> cals;
            for (TBaseshape *m : models)
                cals.append(static_cast<TbaseCalendar *>(m));
            const auto set = [&](TbaseCalendar *c, int y, int mo) {
                c->fdiclang = cal.currentlang;
                c->fany = y;
                c->fmes = mo;
            };
            const auto advance = [&] {
                // December is followed by January of the next year.
                if (++month > 12) {
                    month = 1;
                    ++year;
                }
            };
            // Expects the calendar's date to be set already. A template with ffixedmode keeps its
            // own notes mode. The model is changed directly, so the live object, if there is one,
            // has to be regenerated to show it.
            const auto fill = [&](TbaseCalendar *c) {
                FillCalendarHolidays(*c, holidays, true);
                c->fshowmoon = cal.showmoon;
                c->fanglosax = cal.anglosax;
                if (!c->ffixedmode)
                    c->fnotesmode = cal.notesmode;
                if (auto *live = dynamic_cast<TDtpCalendar *>(c->data))
                    live->Regenerate();
            };
            // Months count from 1 and the names from 0.
            const auto monthName = [](const TbaseCalendar *c) { return c->monthNames.value(c->fmes - 1); };
            const auto byDate = [](const TbaseCalendar *a, const TbaseCalendar *b) {
                return CompareCalendarsByDate(a, b) < 0;
            };
            // advance() may come before fill() here because the calendar already holds its own
            // year and month; the counter is ready for the next page.
            if (cals.size() == 1) {
                set(cals[0], year, month);
                advance();
                fill(cals[0]);
                page->xmldata()->name = monthName(cals[0]);
            } else if (cals.size() == 3) {
                // Sorted by the dates the template gave them, the three become previous, current
                // and next month: for January 2024 they show 12/2023, 1/2024 and 2/2024. The page
                // is named after the middle one.
                std::stable_sort(cals.begin(), cals.end(), byDate);
                set(cals[0], month == 1 ? year - 1 : year, month == 1 ? 12 : month - 1);
                fill(cals[0]);
                set(cals[1], year, month);
                page->xmldata()->name = monthName(cals[1]);
                fill(cals[1]);
                set(cals[2], month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1);
                // One step for the whole page, since the outer two are mere neighbours. It comes
                // after the third calendar was dated, which still reads the current month.
                advance();
                fill(cals[2]);
            } else {
                // Any other number shows consecutive months: twelve calendars use up a year. A
                // page without calendars passes through the empty loop and uses no month.
                std::stable_sort(cals.begin(), cals.end(), byDate);
                for (TbaseCalendar *c : cals) {
                    set(c, year, month);
                    advance();
                    fill(c);
                }
            }
            if (TWindowLessPagethumb *t = TFrmPageShow::thumbOf(page))
                t->caption = page->xmldata()->name;
        }
        // 7.
        if (type == 2) {
            // The calendars no longer show the template's dates, so the thumbnail is drawn from
            // the page and not taken from the template's pack.
            page->activate();
            page->refresh();
            // The argument is the ratio of page width to the wanted width: a page 1000 wide gives
            // 5 for a picture 200 wide.
            const QImage bm = page->getthumb(float(page->GetLayout()->rect().width() / 200.0));
            setStripThumb(page, bm);
        } else {
            SetTemplatePageThumb(source, page, pp_both);
        }
    }
}

// Fills books and sheets, by BuildAutomatic or page by page from the wizard's manual choices.
// Exceptions derived from std::exception end here: the customer gets a message, the document is
// emptied and m_errorFlag tells buildNewDocument to stop.
void TWNDMaquetador::fillBookOrSheet(const QList<TWebtemplate *> &spreads, const QList<TWebtemplate *> &singles,
                                     const QList<TWebtemplate *> &covers)
{
    TSession *s = TSession::instance();
    TWebproduct *prod = s->prod;
    const int type = prod->apptype;
    // 1.
    doc->vistaenabled = false;
    try {
        if (s->currentproj->fromautomatic) {
            // 2.
            const XmlNode coverNode = initialCoverNode(s);
            BuildAutomatic(nullptr, &s->LAutoPagesInfo.Lused, prod->IMAS_PER_PAGE_OPTIMUS, &coverNode,
                           prod->FirstLastSimple);
        } else {
            // 3.
            ApplyCoverSelection(doc->GetPage(0));
            PrepareTemplateImages(doc->GetPage(0));
            // Spreads and single halves count separately, so a half page at the start does not
            // shift the turn of the spreads' templates.
            int spreadCounter = 0, singleCounter = 0;
            const int count = doc->PageCount();
            const bool sheet = type == 5 || type == 6 || type == 7;
            for (int i = 1; i < count; ++i) {
                openingProgress(float(i) / count * 100);
                // Products with half pages at both ends have FirstLastSimple other than 0 or 2: in
                // a document of 12 pages, index 1 is a right half and index 11 a left half, as
                // they were created.
                TPagePart part = pp_both;
                if (!(prod->FirstLastSimple == 0 || prod->FirstLastSimple == 2 || sheet))
                    part = i == 1 ? pp_right : (i == count - 1 ? pp_left : pp_both);
                int index;
                QPointF forced;
                const QList<TWebtemplate *> *list;
                int target;
                if (part == pp_both) {
                    index = spreadCounter;
                    forced = pointOf(type == 5 || type == 7 ? prod->ForceTemplateSizes.simple
                                                            : prod->ForceTemplateSizes.doble);
                    list = &spreads;
                    // A spread aims at twice the photos of a single page: an optimum of 3 gives 6
                    // here and 3 for a half.
                    target = int(roundHalfEven(2.0 * prod->IMAS_PER_PAGE_OPTIMUS));
                } else {
                    index = singleCounter;
                    forced = pointOf(prod->ForceTemplateSizes.simple);
                    list = &singles;
                    target = int(roundHalfEven(double(prod->IMAS_PER_PAGE_OPTIMUS)));
                }
                TBasePage *source = nullptr;
                if (sheet) {
                    const QString chosen = s->selectionstapa.template_ ? s->selectionstapa.template_->id : QString();
                    // The inner side of a sheet goes with its cover: the index of the chosen cover
                    // page picks the inner page.
                    const int j = FindTemplatePageIndex(covers, chosen);
                    if ((type == 6 || (type == 7 && !prod->targeta1cara)) && !list->isEmpty()) {
                        const QList<TBasePage *> &L = list->first()->L;
                        // Both ends are bounded. A cover not found (-1) gives the first page, and
                        // index 5 in a template of 3 pages gives the last.
                        if (!L.isEmpty())
                            source = L[std::max(0, std::min(j, int(L.size()) - 1))];
                    }
                } else {
                    const bool lineal = s->theme && s->theme->lineal;
                    // A lineal theme tries mode 0 alone; others try mode 1 and fall back to mode 0
                    // when it finds nothing.
                    for (int mode = lineal ? 0 : 1; mode >= 0 && !source; --mode)
                        source = ChooseTemplatePage(list, nullptr, mode, target, lineal, index);
                    if (part == pp_both)
                        ++spreadCounter;
                    else
                        ++singleCounter;
                }
                if (!source) {
                    // One-sided products have no inner template, so a page without a source is
                    // passed over. For the others it is an error, handled by the catch below.
                    if (type == 5 || (type == 7 && prod->targeta1cara))
                        continue;
                    throw Exception(QStringLiteral("No templates"));
                }
                setStatus(QStringLiteral("Leyendo las plantillas"));
                TDtpPage *page = doc->GetPage(i);
                loadTemplatePage(page, source, part, forced, false, nullptr, nullptr);
                PrepareTemplateImages(page);
                // Comes last, because a template without a usable picture gets its thumbnail drawn
                // from the page as filled here.
                SetTemplatePageThumb(source, page, part);
            }
        }
        openingBusy(false);
    } catch (const std::exception &e) {
        // 4.
        bool connected = false;
        // Asked just to choose the right message. An exception from the check itself counts as no
        // connection.
        try {
            ServerCallScope scope;
            connected = THttpUtil::instance()->CheckConnection(nullptr);
        } catch (const std::exception &) {
            connected = false;
        }
        if (Twndscreencontroller *main = openingMain())
            main->showmessage(mqTranslateOpening(connected
                                                     ? QStringLiteral("Error al generar o descargar las plantillas")
                                                     : QStringLiteral(
                                                           "Error al descargar las plantillas. No hay conexión a internet")));
        // The failure goes no further as an exception, so the pages have to be removed here and
        // the flag set.
        doc->ClearPages();
        openingBusy(false);
        logLine(QStringLiteral("BuildAutoManual:") + exceptionMessage(e), true);
        m_errorFlag = true;
    }
    // 5.
    ui->LNavigator->show();
    // Reached after a failure too, since the catch above does not leave the function.
    ShowToolButton(ui->BShowPages);
    followPageOptionsOf(prod);
}

void TWNDMaquetador::followPageOptionsOf(const TWebproduct *prod)
{
    // Books and single sheets offer the page options when their product does;
    // the other products (calendars among them) never.
    const int type = prod ? prod->apptype : -1;
    // Without a product the button is hidden.
    if (prod && (type == 0 || type == 5 || type == 6 || type == 7) && prod->showpageoptions)
        ShowToolButton(ui->BPageOptions);
    else
        HideToolButton(ui->BPageOptions);
}

// ------------------------------------------------------------------ the common finish

void TWNDMaquetador::commonFinish()
{
    // Last common part of reading and building. It also runs when m_errorFlag is set, but then
    // leaves out the page settings and the side panels. The order matters: the pages must be
    // complete first, and settleOpening has to close it.
    TSession *s = TSession::instance();
    const bool admin = s->userid == kAdmin;
    TWebproduct *prod = s->prod;
    // 1.
    frmimasshow->checkimasstate();
    // 2. (whether the project counts as modified is settled at the end,
    // once the opening's own settings lie on the pages)
    doc->setUndoswidthbitmaps(prod && prod->TimeMachineVisible);
    // Undo was off since Init prepared the document, so reading or building the pages does not
    // become something the customer can undo.
    doc->setUndosEnabled(true);
    // 3.
    if (!m_errorFlag) {
        // Objects marked nomove lose moving, rotating and resizing; other permissions stay as they
        // were, since just these bits are cleared.
        for (int i = 0; i < doc->PageCount(); ++i)
            for (TDtpShape *sh : doc->GetPage(i)->GetDtpShapes())
                if (sh->xmldata()->nomove)
                    sh->setAllowMovement(sh->AllowMovement() & ~TAllowMovement(am_move | am_rotate | am_resize));
        ApplySpineTextSettings();
        SetLogoFlagsFromFinishes();
        if (!admin && prod) {
            // The navigator is 191 wide with the cover button and gives up the button's width plus
            // 3 without it: for a button 41 wide, 191 - 44 = 147.
            const int tapaRoom = ui->BTapa->maximumWidth() + 3;
            if (prod->apptype != 0) {
                ui->BTapa->hide();
                ui->LNavigator->setFixedWidth(191 - tapaRoom);
            } else {
                ui->BTapa->setVisible(prod->CoverButton);
                ui->LNavigator->setFixedWidth(prod->CoverButton ? 191 : 191 - tapaRoom);
            }
        }
    }
    // 4.
    if (!admin && !m_errorFlag)
        buildSidePanels();
    // 5.
    showFirstPage();
    // 6.
    showToolButtons();
    // 7.
    ui->LayRight->lower();
    ui->LayLeft->lower();
    // The workers call these on their own threads, possibly once the window
    // is gone: they write into the progress block they hold.
    const auto progress = workerProgress;
    s->OnUploaded = [progress](int i) {
        // The handlers below write under the same lock, one field each, and whoever reads the
        // block has to take it too.
        std::lock_guard lock(progress->ProgressLock);
        progress->_pbuploader = float(i);
    };
    s->Onresized = [progress](int i) {
        std::lock_guard lock(progress->ProgressLock);
        progress->_pbresizer = float(i);
    };
    s->OnUploadspeed = [progress](int i) {
        std::lock_guard lock(progress->ProgressLock);
        progress->_updatespeed = i;
    };
    s->OnCompressionRatio = [progress](float r) {
        std::lock_guard lock(progress->ProgressLock);
        progress->_updatecompression = r;
    };
    // The last one raised lies on top, so the order is left layer, right layer, then Rectangle15
    // above both.
    ui->LayLeft->raise();
    ui->LayRight->raise();
    ui->Rectangle15->raise();
    // 2. The spine text's settings, the logos of the finishes and the first
    // page shown are the opening's own.
    settleOpening();
}

void TWNDMaquetador::settleOpening()
{
    // A new document counts as modified until saved, one read from a file does not. It has to run
    // last, because the steps before change the pages and could mark them as modified.
    doc->setModified(!FObertProjecteGuardat);
}

// Attaches and connects the galleries and tool panels. They come in pairs, one for the cover
// (true) and one for the inner pages (false). Each is attached, initialised and then connected.
// The progress values are fixed marks between the panels, not measured.
void TWNDMaquetador::buildSidePanels()
{
    openingBusy(true);
    setStatus(QStringLiteral("Creando la paleta de herramientas"));
    const auto wireBacks = [this](TFrmBcksShow *g, bool tapa) {
        attachPanel(g, QStringLiteral("LBcksContainer"), false);
        g->Init(tapa);
        g->FonNeedHide = [this](TObject *sender) { HideToolPanel(sender); };
        g->FOnBeginBackgroundDrag = [this](TObject *sender) { AcceptBackgroundDrag(sender); };
        g->FOnEndBackgroundDrag = [this](TObject *sender) { EndBackgroundDrag(sender); };
    };
    const auto wireCliparts = [this](TFrmClipArtsShow *g, bool tapa) {
        attachPanel(g, QStringLiteral("LBcksContainer"), false);
        g->Init(tapa);
        g->FonNeedHide = [this](TObject *sender) { HideToolPanel(sender); };
        g->FOnBeginBackgroundDrag = [this](TObject *sender) { AcceptClipartDrag(sender); };
        g->FOnEndBackgroundDrag = [this](TObject *sender) { EndClipartDrag(sender); };
    };
    const auto wirePlain = [this](ResourceGallery *g, bool tapa) {
        attachPanel(g, QStringLiteral("LBcksContainer"), false);
        g->Init(tapa);
        g->FonNeedHide = [this](TObject *sender) { HideToolPanel(sender); };
    };
    const auto wireTemplates = [this](TFrmTemplatesShow *g, bool tapa) {
        attachPanel(g, QStringLiteral("LTemplatesContainer"), false);
        g->Init(tapa, doc.get());
        g->FonNeedHide = [this](TObject *sender) { HideToolPanel(sender); };
        // Template drags share the handlers of the background drags; cliparts have handlers of
        // their own.
        g->FOnBeginTemplateDrag = [this](TObject *sender) { AcceptBackgroundDrag(sender); };
        g->FOnEndTemplateDrag = [this](TObject *sender) { EndBackgroundDrag(sender); };
        g->FOnDownloadProgress = [this](int i) { TemplateDownloadProgress(i); };
        g->FOnDownloadError = [this](TObject *s) { TemplateDownloadError(s); };
        g->FOnDownloadEnd = [this](TObject *s) { TemplateDownloadEnd(s); };
        g->FOnShowDescription = [this](const QString &text) { showdescription(text); };
    };
    wireBacks(frmbcksshowTapa, true);
    openingProgress(5);
    wireBacks(frmbcksshowCos, false);
    openingProgress(10);
    wireCliparts(frmclipartsshowTapa, true);
    openingProgress(15);
    wireCliparts(frmclipartsshowCos, false);
    openingProgress(20);
    wirePlain(frmmasksshowTapa, true);
    openingProgress(25);
    wirePlain(frmmasksshowCos, false);
    openingProgress(30);
    wirePlain(frmframesshowTapa, true);
    openingProgress(40);
    wirePlain(frmframesshowCos, false);
    openingProgress(50);
    wireTemplates(frmtemplatesshowTapa, true);
    openingProgress(60);
    wireTemplates(frmtemplatesshowCos, false);
    openingProgress(65);
    attachPanel(FrmTools, QStringLiteral("LToolsContainer"), false);
    // The tools panel gets the document and then no shape, so it starts without a selection.
    FrmTools->Init(doc.get());
    FrmTools->SetShape(nullptr);
    FrmTools->FonNeedHide = [this](TObject *sender) { HideToolPanel(sender); };
    FrmTools->FOnUndosRedosChange = [this](TObject *s, bool isclear) { UndosRedosChanged(s, isclear); };
    FrmTools->FOnMoved = [this](TObject *sender) { OnUndoPanelMoved(sender); };
    openingProgress(70);
    attachPanel(FrmProducts, QStringLiteral("LContainer"), false);
    FrmProducts->Init(doc.get());
    FrmProducts->FonNeedHide = [this](TObject *sender) { HideToolPanel(sender); };
    FrmProducts->FOnDownloadProgress = [this](int i) { ProductsDownloadProgress(i); };
    FrmProducts->FOnNeedShowConfirmProductChangeDialog = [this](TWebproduct *p, TNotifyEvent ok, TNotifyEvent cancel) {
        ShowProductChangeDialog(p, std::move(ok), std::move(cancel));
    };
    FrmProducts->FOnNeedHideConfirmProductChangeDialog = [this](TObject *s) { HideProductChangeDialog(s); };
    FrmProducts->FOnProductChanged = [this](TObject *) {
        // The page may have another size: it fits the view again at the
        // customer's zoom.
        ApplyZoom(true);
        // Another product can change prices and the heading, so both are renewed after the page
        // has been fitted.
        RecheckTemplatePrices();
        ShowProjectTitle();
    };
    FrmProducts->FOnRequireCreaPages = [this](int m, bool force) { AddPagesBeforeLast(m, force); };
    FrmProducts->FOnDelPagesPrepare = [this] { return DelPagesPrepare(); };
    // The block is passed as a reference to the owning pointer, so DelPagesPost works on the
    // panel's own object.
    FrmProducts->FOnDelPagesPost = [this](std::unique_ptr<TDeletePagesInfo> &info) { DelPagesPost(info); };
    FrmProducts->FOnTemplatesReplaced = [this](TObject *) {
        // Both template panels are initialised again, since what they offer has been replaced.
        frmtemplatesshowTapa->Init(true, doc.get());
        frmtemplatesshowCos->Init(false, doc.get());
    };
    openingProgress(90);
    // Ends the disabling begun in Init; the strip is then realigned with the pages now in the
    // document.
    FrmPageShow->FEnabled = true;
    FrmPageShow->ReAlignSBPages(false);
    openingProgress(100);
    openingBusy(false);
}

// Shows a page asked for by the step before, or else the product's own starting page. An empty
// document, as after a failure, moves nowhere.
void TWNDMaquetador::showFirstPage()
{
    TSession *s = TSession::instance();
    // A book starts on the cover or on the first inner page as its product says; other products
    // and the administrator start at page 0.
    int first = 0;
    if (s->userid != kAdmin && s->prod && s->prod->apptype == 0)
        first = s->prod->StartOnCover ? 0 : 1;
    // A page asked for by the step before (the order window's "Ver la
    // tapa") holds for a document read anew too, as for one kept in memory;
    // left pending, it would move a later opening instead.
    const int asked = s->forcemovetopageOnDocShow;
    s->forcemovetopageOnDocShow = -1;
    const bool toAskedPage = asked != -1 && doc->PageCount() > 0;
    if (toAskedPage)
        MoveToPage(doc->GetPage(std::clamp(asked, 0, doc->PageCount() - 1)));
    else if (doc->PageCount() > first)
        MoveToPage(doc->GetPage(first));
    // Called even without a move, so the display follows the page index in each case.
    PageIndexChanged();
    // The templates panel opens just when the asked page was really shown.
    if (toAskedPage)
        BTemplatesClick();
}

// Decides for each tool whether the product or theme gives it anything to offer, and hides the
// button otherwise. A missing product or theme counts as offering nothing.
void TWNDMaquetador::showToolButtons()
{
    TSession *s = TSession::instance();
    const TWebproduct *prod = s->prod;
    const TWebTheme *theme = s->theme;
    const auto show = [](TBitmapSpeedButton *b, bool on) {
        if (on)
            ShowToolButton(b);
        else
            HideToolButton(b);
    };
    // Generic, because it serves the parts of the product as well as those of the theme. A missing
    // part has no templates.
    const auto hasTemplates = [](const auto *part) {
        return part && (!part->LTemplatesSimples.isEmpty() || !part->LTemplatesDobles.isEmpty());
    };
    bool templates = false;
    if (prod) {
        // The automatic settings apply to automatic books; every other project follows the manual
        // ones.
        const bool autoFlags = prod->apptype == 0 && s->currentproj->fromautomatic;
        const bool fromProdTapa = autoFlags ? prod->auto_info.templatesfromprod_tapa : prod->manual_info.templatesfromprod_tapa;
        const bool fromProdCos = autoFlags ? prod->auto_info.templatesfromprod_cos : prod->manual_info.templatesfromprod_cos;
        const bool fromThemeTapa =
            autoFlags ? prod->auto_info.templatesfromtheme_tapa : prod->manual_info.templatesfromtheme_tapa;
        const bool fromThemeCos =
            autoFlags ? prod->auto_info.templatesfromtheme_cos : prod->manual_info.templatesfromtheme_cos;
        // A source counts when its setting is on and its part really has templates. One of the
        // four is enough.
        templates = (fromProdTapa && hasTemplates(prod->tapa.get())) || (fromProdCos && hasTemplates(prod->cos.get())) ||
                    (theme && fromThemeTapa && hasTemplates(theme->tapa.get())) ||
                    (theme && fromThemeCos && hasTemplates(theme->cos.get()));
    }
    show(ui->Btemplates, templates);
    show(ui->BShowTools, prod && prod->TimeMachineVisible);
    show(ui->BPictureAdd, prod && prod->AddImaVisible);
    show(ui->BTextAdd, prod && prod->AddTextVisible);
    // Takes the lists as pointers to members, so one test serves several kinds. The second may be
    // null for kinds that have a single list.
    const auto lists = [](const TThemePart *p, const QStringList TThemePart::*a, const QStringList TThemePart::*b) {
        return p && (!(p->*a).isEmpty() || (b && !(p->*b).isEmpty()));
    };
    const TThemePart *tapa = theme ? theme->tapa.get() : nullptr;
    const TThemePart *cos = theme ? theme->cos.get() : nullptr;
    show(ui->BShowBacks, lists(tapa, &TThemePart::LBackgroundsSimples, &TThemePart::LBackgroundsDobles) ||
                             lists(cos, &TThemePart::LBackgroundsSimples, &TThemePart::LBackgroundsDobles));
    // When the finishes force their cliparts, the theme's cover cliparts no longer count and those
    // from the finishes are looked at instead. Cliparts for the inner pages count either way.
    const bool forced = s->CheckForceAcabadosCliparts() != nullptr;
    show(ui->BClipArts, (lists(tapa, &TThemePart::LClipArts, nullptr) && !forced) ||
                            (forced && !s->LTapasClipartColec.fromacabados.L.isEmpty()) ||
                            lists(cos, &TThemePart::LClipArts, nullptr));
    show(ui->BMasks, lists(tapa, &TThemePart::LMasks, nullptr) || lists(cos, &TThemePart::LMasks, nullptr));
    show(ui->BFrames, lists(tapa, &TThemePart::LFrames, nullptr) || lists(cos, &TThemePart::LFrames, nullptr));
}

// Ends an opening, whether the document was kept, read or built. Missing fonts bring a warning but
// do not make the opening fail.
void TWNDMaquetador::closingSteps()
{
    // 1.
    int width = 0;
    // The bar is as wide as its buttons' maximum widths plus their MarginRight, where a button
    // without that property adds 0. Two buttons of 40 with a margin of 5 make 90.
    for (TBitmapSpeedButton *b : {ui->BTextAdd, ui->BPictureAdd, ui->BShowImas, ui->BShowBacks, ui->BClipArts,
                                  ui->BMasks, ui->BFrames, ui->Btemplates, ui->BShowPages, ui->BPageOptions,
                                  ui->BShowTools, ui->BFormatExchange})
        width += b->maximumWidth() + b->property("MarginRight").toInt();
    ui->LEines->setFixedWidth(width);
    // Has to follow the new width.
    placeToolBar();
    // 2.
    setStatus(QString());
    DocPageCount = 0;
    TSession::instance()->TranslateFMXObject(ui->ScaleRoot);
    WNDImaprops->Init();
    WNDTextProps->Init();
    WNDClipArtprops->Init();
    // 3.
    if (!CheckDocumentFonts(doc.get()))
        TDAMessageBox::MessageDialog(
            QString(),
            mqTranslateOpening(QStringLiteral(
                "Algunas fuentes de letra no están disponibles y la páginas pueden no mostrarse correctamente")),
            mtWarning, {mbOK});
    // 4.
    TRepaintCurrent->start();
}

// ------------------------------------------------------------------ template page thumbnails

void TWNDMaquetador::setStripThumb(TDtpPage *page, const QImage &bm)
{
    // Pages without a thumbnail in the strip are passed over.
    if (TWindowLessPagethumb *t = TFrmPageShow::thumbOf(page))
        t->setbm(&bm);
}

// Draws the page as it is now, scaled to the strip's width. The page stays active with its
// pictures loaded, so the callers call Lowres afterwards.
QImage TWNDMaquetador::captureStripThumb(TDtpPage *page)
{
    page->activate();
    // A photo that was only named (the wizard's cover) shows in the capture.
    page->loadMissingPictures();
    const double w = page->GetLayout()->rect().width();
    return page->getthumb(float(w / PageThumbWidth));
}

// Gives a page the picture from its template's pack. The pack is downloaded if missing and
// unpacked into THUMBS, one numbered file per template page. If no usable picture results, the
// thumbnail is drawn from the page itself, so a missing pack costs a message but no thumbnail.
void TWNDMaquetador::SetTemplatePageThumb(TBasePage *source, TDtpPage *page, TPagePart part)
{
    const auto *t = source ? dynamic_cast<const TWebtemplate *>(source->data) : nullptr;
    // 1.
    const QString F = templateFolder(t);
    // The date becomes part of a file name, so it must pass acceptedServerName; an empty date is
    // allowed.
    const bool dateAccepted =
        t && (t->date.isEmpty() || !acceptedServerName(QStringLiteral("template date"), t->date).isEmpty());
    QString A;
    if (!F.isEmpty() && dateAccepted) {
        QDir().mkpath(F);
        // With the date in the name, a template with a new date looks for a new pack and does not
        // use the old one.
        A = safeJoin(F, QStringLiteral("thumbs_") + (t ? t->date : QString()) + QStringLiteral(".zip"));
    }
    // A is filled just when there is a template, so t can be used below without a test.
    if (!A.isEmpty()) {
        // An empty file is what a broken download may leave; it counts as missing and is fetched
        // again.
        if (QFileInfo::exists(A) && QFileInfo(A).size() == 0)
            QFile::remove(A);
        // 2.
        if (!QFileInfo::exists(A)) {
            setStatus(QStringLiteral("Descargando las miniaturas"));
            ServerCallScope scope;
            // The server keeps a template's pack under the user "ADMIN".
            if (!THttpUtil::instance()->Loadthumbs(A, kAdmin, t->name, false)) {
                logLine(QStringLiteral("download thumbs:") + t->name, true);
                // Removed so that the existence tests below, and the next page of this template,
                // do not take a remnant for a pack.
                QFile::remove(A);
            }
        }
        // Created after the download on purpose: QFileInfo may keep what it read, and an earlier
        // one could still report the file as missing.
        const QFileInfo pack(A);
        const auto known = unpackedThumbPacks().constFind(A);
        // For a source not found in the template this is -1, and no picture is looked for further
        // down.
        const int index = t ? int(t->L.indexOf(source)) : -1;
        // A pack unpacked already in this run, unchanged since, with this
        // page's picture still there, is not unpacked again.
        const bool unpacked = known != unpackedThumbPacks().constEnd() && pack.exists() &&
                              known->size == pack.size() && known->modified == pack.lastModified() &&
                              QFileInfo::exists(F + QStringLiteral("THUMBS/") + QString::number(index) +
                                                QStringLiteral(".jpg"));
        if (pack.exists() && !unpacked) {
            setStatus(QStringLiteral("Leyendo las miniaturas"));
            // The entry goes before the unpacking and returns after it, so a pack that fails
            // halfway is not remembered as unpacked. The iterator known is invalid from here on.
            unpackedThumbPacks().remove(A);
            try {
                QFile f(A);
                if (!f.open(QIODevice::ReadOnly))
                    throw Exception(f.errorString());
                const QByteArray data = f.readAll();
                QDir().mkpath(F + QStringLiteral("THUMBS"));
                // The record number becomes the file name, and it is the same number as the page's
                // index in the template, which is how the picture is found below.
                readThumbRecords(data, [&](int n, const QByteArray &picture) {
                    QFile out(F + QStringLiteral("THUMBS/") + QString::number(n) + QStringLiteral(".jpg"));
                    if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size())
                        throw Exception(out.errorString());
                });
                unpackedThumbPacks().insert(A, {pack.size(), pack.lastModified()});
            } catch (const std::exception &e) {
                if (Twndscreencontroller *main = openingMain())
                    main->showmessage(mqTranslateOpening(
                        QStringLiteral("Error al leer las miniaturas. La previsualizaciónno está disponible")));
                logLine(QStringLiteral("Loadzip thumbs:") + exceptionMessage(e), true);
                // A damaged pack is deleted, so the next call downloads it again.
                QFile::remove(A);
            }
        }
    }
    if (A.isEmpty() || !QFileInfo::exists(A))
        if (Twndscreencontroller *main = openingMain())
            main->showmessage(
                mqTranslateOpening(QStringLiteral("La previsualización de las miniaturas no está disponible")));
    // 4.
    const int i = t ? int(t->L.indexOf(source)) : -1;
    const QString thumb = F.isEmpty() || i < 0 ? QString()
                                               : F + QStringLiteral("THUMBS/") + QString::number(i) + QStringLiteral(".jpg");
    QImage bm;
    QImage picture;
    // The load is part of the condition, so a file that cannot be decoded also leads to the drawn
    // thumbnail.
    if (!thumb.isEmpty() && QFileInfo::exists(thumb) && picture.load(thumb)) {
        // In place: the decoded picture is ours alone, and an opaque one
        // needs no second copy to become premultiplied.
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (part == pp_both) {
            bm = picture;
        } else {
            // The strip shows whole spreads, so a half page is placed on a white picture of double
            // width: one of 100 x 80 goes onto 200 x 80, at x = 100 for a right page and x = 0 for
            // a left one.
            bm = QImage(picture.width() * 2, picture.height(), QImage::Format_ARGB32_Premultiplied);
            bm.fill(0xFFFFFFFF);
            QPainter p(&bm);
            p.drawImage(part == pp_right ? picture.width() : 0, 0, picture);
        }
        page->Lowres();
    } else {
        // The capture has to come before Lowres, as it needs the pictures in place.
        bm = captureStripThumb(page);
        page->Lowres();
    }
    // 5.
    setStripThumb(page, bm);
}

// ------------------------------------------------------------------ the cover from the wizard's choices

void TWNDMaquetador::ApplyCoverSelection(TDtpPage *page)
{
    // Lays the wizard's cover choices over the chosen template: first the template page, then the
    // wizard's photos, texts and spine, then the theme's colours. Later steps rely on the objects
    // the template created, so this order must stay. Without a chosen template it throws, and
    // fillBookOrSheet reports it.
    TSession *s = TSession::instance();
    TWebproduct *prod = s->prod;
    TBasePage *chosen = s->selectionstapa.template_;
    if (!chosen)
        throw Exception(QStringLiteral("No templates"));
    // 1.
    loadTemplatePage(page, chosen, pp_both, pointOf(prod->ForceTemplateSizes.tapa), true, nullptr, nullptr);
    // 2.
    if (TBaseshape *spineModel = page->xmldata()->FLlomXmlData.get()) {
        // The product's spine variable replaces the template's. Its constants are filled in just
        // when the variable is not empty and a theme supplies them.
        auto *spine = static_cast<TbaseMemo *>(spineModel);
        spine->fvartext = prod->lomo_var;
        if (!prod->lomo_var.isEmpty() && s->theme)
            TbaseMemo::Applyconstants(spine, &s->theme->LConstants);
    }
    // 3.
    const QString projectFile = s->currentproj->filename;
    const QFileInfo pf(projectFile);
    // The project's own folder, the same one LoadThumbsZip uses, beside the project file and named
    // after it.
    const QString P = pf.path() + QLatin1Char('/') + pf.completeBaseName() + QLatin1Char('/');
    const XmlNode coverNode = initialCoverNode(s);
    if (!coverNode.isNull()) {
        // A page outside the document, used to read the wizard's values. It is destroyed at the
        // end of this block, and the pointers taken from it are not to be kept.
        TBasePage temp;
        temp.loadfromnode(coverNode, true, false, pp_both, true, {}, nullptr, QString(), false);
        // 4. The wizard's photos already lie in the project's folder, copied
        // there under the name that ties them to the customer's own photo
        // ("Mis fotos" counts their uses by it): taken as they are, never
        // copied a second time under another name.
        const auto takeBackground = [&](const TBaseBackground *from, TDtpBackGround *to) {
            // Just the customer's own pictures are carried over. A background of another origin,
            // or without a file, leaves the one the template brought.
            if (!from || !to || from->FImaInfo->origin != ro_user || from->ffilename.isEmpty())
                return;
            to->LoadImageFromFile(safeJoin(P, from->ffilename), false, true, {}, QString(), true,
                                  from->FImaInfo.get(), false, false);
        };
        takeBackground(temp.FBackGroundXmlDataL.get(), page->backgroundL());
        takeBackground(temp.FBackGroundXmlDataR.get(), page->backgroundR());
        // 5.
        if (s->currentproj->fromautomatic)
            for (const TBaseshape *m : temp.LShapes) {
                const auto *im = dynamic_cast<const TbaseImage *>(m);
                if (!im || im->FImaInfo->origin != ro_user || im->ffilename.isEmpty())
                    continue;
                // Boxes are matched by id between the wizard's cover and the template page. A
                // photo whose box is not on the page is passed over.
                auto *target = dynamicLiveObject<TDtpImage>(page, m->id);
                if (!target)
                    continue;
                target->LoadImageFromFile(safeJoin(P, im->ffilename), false, true, {}, QString(), true,
                                          im->FImaInfo.get(), false, false);
                // The crop chosen in the wizard stays unless it was an automatic one.
                target->setAutocrop(im->fautocrop);
                // The crop comes after the load, since it applies to the picture now in the box.
                target->setCrop(*im->FCrop);
            }
        // 6.
        for (const TBaseshape *m : temp.LShapes) {
            // Texts bound to a variable keep what the template gave them; the others take over
            // what the customer wrote in the wizard.
            const auto *text = dynamic_cast<const TbaseMemo *>(m);
            if (!text || !text->fvartext.isEmpty())
                continue;
            if (auto *target = dynamicLiveObject<TDtpMemo>(page, m->id))
                target->setText(text->ftext);
        }
        // 7.
        if (auto *spine = dynamic_cast<TDtpMemo *>(page->llom())) {
            // The width tested is the page's spine plus the document's minimum thickness. If the
            // finish rules out a spine at that width, its text is emptied.
            if (s->ProdTeAcabadoEliminaLlom(page->getllomwidth() + doc->gruix_minim())) {
                spine->setText(QString());
            } else if (prod->lomo_var.isEmpty() && temp.FLlomXmlData) {
                // The wizard's spine text is taken when the product sets no variable of its own,
                // together with its print flag and original text.
                spine->xmldata()->nomodifnoprint = temp.FLlomXmlData->nomodifnoprint;
                spine->setText(temp.FLlomXmlData->ftext);
                spine->getxmlData()->forigtext = temp.FLlomXmlData->forigtext;
            }
        }
    }
    // 8.
    page->activate();
    const bool fromauto = s->currentproj->fromautomatic;
    // In effect: automatic projects, and manual ones whose templates come from the theme. The
    // theme must also have colours of its own for the cover.
    if (((!fromauto && !prod->manual_info.usetemplatesfromprod) || fromauto) && s->theme &&
        themePartOverridesColour(s->theme->tapa.get())) {
        ApplyThemePartOverrides(page, s->theme->tapa.get());
        // The refresh makes the new colours part of the capture that follows.
        page->refresh();
    }
    // 9.
    const QImage bm = captureStripThumb(page);
    page->Lowres();
    setStripThumb(page, bm);
}
