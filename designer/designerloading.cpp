// Project loading, the store's fonts and the calendar template look-ups.
#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "uwndcolor.h"
#include "uwnddegradats.h"

#include "designerfiles.h"
#include "designerviewport.h"
#include "exceptions.h"
#include "designerpanels.h"
#include "propertypanels.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "thumbrecords.h"
#include "ubasecalendar.h"
#include "ubasememo.h"
#include "udtpdocument.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "ufacebook2.h"
#include "ufbalbum.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebfont.h"
#include "uwebtemplate.h"
#include "uwndscreencontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>

#include <algorithm>

namespace {

// The result can be null when there is no main window, so the functions here test it before each
// use.
Twndscreencontroller *loadingMain()
{
    return wndscreencontroller();
}

} // namespace

// ------------------------------------------------------------------ the document

void TWNDMaquetador::ResetDoc()
{
    // 1.
    if (!TSession::InstanceIsNull())
        shellLog(QStringLiteral("ResetDoc"), false);
    // 2.
    if (doc) {
        // An existing document is emptied instead of replaced, so the callbacks bound further down
        // stay attached and are set up once. Callers that keep the raw pointer to it can go on
        // using it. The undo history goes after the pages and settings, so nothing those steps may
        // have recorded survives.
        doc->ClearPages();
        if (doc->StretchHistogram())
            doc->setStretchHistogram(false);
        if (doc->PageNumeracio() != pn_none)
            doc->setPageNumeracio(pn_none);
        doc->ClearUndos();
        return;
    }
    // 3.
    ui->Viewport2D->show();
    // Lets the viewport just shown settle before the document is built on its container. User
    // input is held back, because a click handled here would find doc still null.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    doc = std::make_unique<TdtpDocument>(ui->IViewPortBack->container());
    // The handlers capture this, and the window owns the document through doc, so they must not be
    // used once the window is gone.
    doc->OnShapeSelected = [this](TObject *sender, bool fromdrag) { SelectShapePanels(sender, fromdrag); };
    // The selection, the drops and the pointer are the selection's; the
    // other events have nothing to do.
    doc->OnPageHasDroppedTemplate = [this](TObject *s, int n) { OnPageHasDroppedTemplate(s, n); };
    doc->OnPageHasLoadedTemplate = [this](TObject *s) { OnPageHasLoadedTemplate(s); };
    doc->OnshapeMouseMove = [this](TObject *s, Qt::KeyboardModifiers shift, float x, float y) {
        DocShapeMouseMove(s, shift, x, y);
    };
    doc->OnShapeMouseBoundsChange = [this](TObject *s) { ShapeBoundsChanged(s); };
    doc->OnShapeDblclicked = [this](TObject *s) { ShapeDoubleClicked(s); };
    doc->OnShapeKeydown = [](TObject *, quint16 &, QChar &, Qt::KeyboardModifiers) {};
    doc->OnNextImageAvailableUsed = [](TObject *) {};
    // Whether there is something to save weighs all that a save writes.
    doc->setProjectDataSource([this] { return projectSessionData(false, 0); });
}

// Copies the product's thicknesses, divided by ten, to the document. Needs doc to exist, so Init
// calls it after ResetDoc.
void TWNDMaquetador::SetPageThickness()
{
    TSession *s = TSession::instance();
    const TWebproduct *prod = s->prod;
    if (prod && prod->apptype == 0 && s->userid != QLatin1String("ADMIN")) {
        doc->setGruix_pagina(prod->gruix_pagina / 10);
        doc->setGruix_minim(prod->gruix_minim / 10);
    } else {
        // The zeros are written out because ResetDoc keeps the same document object and does not
        // set these two values itself: a book opened earlier may have left its own.
        doc->setGruix_pagina(0);
        doc->setGruix_minim(0);
    }
}

// Reads the current project's file into doc and passes what the file carries beside the pages
// (photo records, albums, colours, finishes, calendar and font data) on to the session. Errors are
// not caught here: readSavedProject logs them and empties the document.
void TWNDMaquetador::LoadProjectFromFile()
{
    TSession *s = TSession::instance();
    const TWebproduct *prod = s->prod;
    const QString file = s->currentproj->filename;
    // 1.
    int fls = 0;
    if (s->userid != QLatin1String("ADMIN") && prod)
        fls = prod->apptype == 6 ? 0 : prod->FirstLastSimple;
    // 2. The uploader rests while the project is read.
    s->switchsuspendupoader();
    // The same call suspends and resumes, so the two must stay paired. Doing the second in a
    // destructor keeps the pair whole when the load below throws.
    struct ResumeUploader
    {
        TSession *s;
        ~ResumeUploader() { s->switchsuspendupoader(); }
    } resume{s};
    // 3.
    QStringList Lres;
    // Offline the request is left out, and Lres reaches the load as an empty list.
    if (THttpUtil::instance()->Online) {
        ServerCallScope scope;
        THttpUtil::instance()->GetDocResources(file, s->userid, nullptr, &Lres);
    }
    // 4.
    setStatus(QStringLiteral("Leyendo el proyecto"));
    // 5.
    qDeleteAll(s->LDirsImas);
    // These lists hold raw pointers the session owns: qDeleteAll frees the objects and clear drops
    // the dangling pointers. It happens before the load, so a load that throws leaves the lists
    // empty, not filled from the former project.
    s->LDirsImas.clear();
    qDeleteAll(s->LAutoPagesInfo.Lused);
    s->LAutoPagesInfo.Lused.clear();
    if (s->fb) {
        qDeleteAll(s->fb->LAlbums);
        s->fb->LAlbums.clear();
    }
    // 6.
    TProjectSessionData data;
    // The optional lists are made present here, since the code after the load dereferences them
    // without a test.
    data.DefImaDirs.emplace();
    data.LUsedInfo.emplace();
    data.LAcabados.emplace();
    data.LFBAlbums.emplace();
    // The load starts from the session's calendar and font data, or from defaults. The results are
    // copied back below just where the session has an object to receive them.
    data.currentcal = s->currentproj->caldata ? *s->currentproj->caldata : Tprojcaldata();
    data.currentfont = s->currentproj->fontdata ? *s->currentproj->fontdata : Tprojfontdata();
    doc->Loadfromfile(file, data, true, false, fls, Lres);
    // release hands each object to the session's raw list, where the qDeleteAll above frees it at
    // the next load. Without s->fb the albums are not released and go away with data.
    for (auto &c : *data.DefImaDirs)
        s->LDirsImas.append(c.release());
    // The session owns the project's photo records from now on.
    for (auto &i : *data.LUsedInfo)
        s->LAutoPagesInfo.Lused.append(i.release());
    if (s->fb)
        for (auto &a : *data.LFBAlbums)
            s->fb->LAlbums.append(a.release());
    // Has to be set before ShowProjectTitle at the end, which reads the name from the project.
    s->currentproj->name = data.projectname;
    if (s->currentproj->caldata)
        *s->currentproj->caldata = *data.currentcal;
    if (s->currentproj->fontdata)
        *s->currentproj->fontdata = *data.currentfont;
    // 7.
    s->currentproj->setpredefscolors(data.predefcolor1, data.predefcolor2, data.predefcolor3, data.predefcolor4);
    wndcolor->setpredefs(data.predefcolor1, data.predefcolor2, data.predefcolor3, data.predefcolor4);
    wnddegradats->setpredefs(data.predefcolor1, data.predefcolor2, data.predefcolor3, data.predefcolor4);
    // 8.
    if (prod)
        for (TprodAcabado *finish : prod->Lacabados) {
            // A finish the catalogue does not know is skipped and keeps the selection it had.
            const TwebAcabado *catalogue = s->findacabado(finish->id);
            if (!catalogue)
                continue;
            // The product's order decides, not the file's: with options A, B, C and a file that
            // lists C and B, the loop stops at B. Without a match the finish keeps its former
            // selection.
            for (const TSubprodAcabado *sub : finish->L)
                if (data.LAcabados->contains(sub->id)) {
                    finish->selected = catalogue->Find2(sub->id);
                    break;
                }
        }
    // 9.
    ShowProjectTitle();
}

// Joins the restrictions of the selected finishes into three document flags. One finish is enough
// to raise a flag, and a finish with nothing selected adds nothing.
void TWNDMaquetador::SetLogoFlagsFromFinishes()
{
    const TWebproduct *prod = TSession::instance()->prod;
    bool coverLogo = false, innerLogo = false, spine = false;
    if (prod)
        for (const TprodAcabado *finish : prod->Lacabados) {
            const TWebAcabadoOption *o = finish->selected;
            if (!o)
                continue;
            // A finish with just disable_logoandlomo gives cover logo off, inner logo on, spine
            // off. One with just disable_logo turns off both logos and leaves the spine.
            coverLogo = coverLogo || o->disable_logo || o->disable_logoandlomo;
            innerLogo = innerLogo || o->disable_logo;
            spine = spine || o->disable_logoandlomo;
        }
    // The setters run for false as well, so a restriction from an earlier choice of finishes is
    // lifted.
    doc->setTapa_disable_logo(coverLogo);
    doc->setCos_disable_logo(innerLogo);
    doc->setDisable_lomo(spine);
}

// Applies the product's text size and edit restriction to the spine of page 0, the cover. Does
// nothing for ADMIN, for products other than books, or before the document has pages.
void TWNDMaquetador::ApplySpineTextSettings()
{
    TSession *s = TSession::instance();
    const TWebproduct *prod = s->prod;
    if (s->userid == QLatin1String("ADMIN") || !prod || prod->apptype != 0 || !doc || doc->PageCount() == 0)
        return;
    if (!prod->Lomo_visible)
        return;
    // The cast gives null when the cover has no spine object or one of another class, and the
    // settings are then skipped.
    if (auto *spine = dynamic_cast<TDtpMemo *>(doc->GetPage(0)->llom())) {
        spine->setFontautosize_percent(prod->lomotext_size);
        spine->getxmlData()->FOnlyModifText = prod->Lomo_OnlyModifText;
    }
}

// ------------------------------------------------------------------ thumbnails

void TWNDMaquetador::LoadThumbsZip()
{
    TSession *s = TSession::instance();
    // 1.
    const QFileInfo pf(s->currentproj->filename);
    // The pack lies in a folder beside the project file, named after it. completeBaseName drops
    // just the last suffix: /p/my.book.x gives /p/my.book/.
    const QString folder = pf.path() + QLatin1Char('/') + pf.completeBaseName() + QLatin1Char('/');
    const QString path = folder + QStringLiteral("thumbs.zip");
    // 2. A missing pack is fetched; a failed fetch leaves none and says nothing.
    if (!QFileInfo::exists(path)) {
        setStatus(QStringLiteral("Descargando las miniaturas"));
        QDir().mkpath(folder);
        ServerCallScope scope;
        // Whatever a failed download left must go, because the file's existence is the test below
        // and at the next opening.
        if (!THttpUtil::instance()->Loadthumbs(path, s->userid, s->currentproj->id(), false))
            QFile::remove(path);
    }
    // 3.
    if (QFileInfo::exists(path)) {
        setStatus(QStringLiteral("Leyendo las miniaturas"));
        try {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw Exception(f.errorString());
            ReadThumbsZip(f.readAll());
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("thumbs.zip:") + exceptionMessage(e), true);
            if (Twndscreencontroller *main = loadingMain())
                main->showmessage(TSession::instance()->Translate(
                    QStringLiteral("Las miniaturas del proyecto no están disponibles")));
        }
    }
    setStatus(QString());
}

// Sets each record's picture on the strip thumbnail of the page it numbers. A throw stops the
// reading, and thumbnails set by earlier records stay. LoadThumbsZip reports it and the opening
// goes on.
void TWNDMaquetador::ReadThumbsZip(const QByteArray &data)
{
    QImage bm;
    readThumbRecords(data, [&](int k, const QByteArray &picture) {
        // Record numbers count from 0 like the pages: in a document of 12 pages, 11 is accepted
        // and 12 refused.
        if (!doc || k >= doc->PageCount())
            throw Exception(QStringLiteral("thumbs.zip: no page ") + QString::number(k));
        if (!bm.loadFromData(picture))
            throw Exception(QStringLiteral("thumbs.zip: record ") + QString::number(k) + QStringLiteral(" is no picture"));
        if (TWindowLessPagethumb *t = TFrmPageShow::thumbOf(doc->GetPage(k)))
            t->setbm(&bm);
    });
}

// The heading is the product line and, once the project has a name, that
// name. Every way into the designer sets it here, also the way back from the
// order window, which keeps the document and reads nothing.
void TWNDMaquetador::ShowProjectTitle()
{
    Twndscreencontroller *main = loadingMain();
    const Tprojdata *project = TSession::instance()->currentproj.get();
    const QString name = project ? project->name : QString();
    const QString product = main ? main->GetCurrentProdDescription(true, false) : QString();
    // With the product line "Album" and the name "Verano" the heading is "Album - Verano"; an
    // unnamed project shows "Album".
    const QString text = name.isEmpty() ? product : product + QStringLiteral(" - ") + name;
    if (main)
        main->SetDesc(ui->LCurrent, text);
    else
        ui->LCurrent->setText(text);
}

void TWNDMaquetador::ShowInstallProgress(int percent)
{
    if (Twndscreencontroller *main = loadingMain())
        main->progress(float(percent), false);
}

// ------------------------------------------------------------------ fonts

bool TWNDMaquetador::InstallFonts()
{
    // Returns false if the list or any single font failed, but one bad font does not stop the
    // others. Fonts that failed leave the session's list, so it keeps those that are usable or
    // were skipped.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = loadingMain();
    bool result = true;
    ServerCallScope scope;
    // 1.
    if (!s->LFontsPredef) {
        // The list is fetched when the session has none. After a failure it stays unset, and the
        // next call asks again.
        try {
            auto fonts = THttpUtil::instance()->getfonts(s->storeid);
            QList<TWebFont *> owned;
            for (auto &f : fonts)
                owned.append(f.release());
            s->LFontsPredef = owned;
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("GetFonts:") + exceptionMessage(e), true);
            result = false;
        }
    }
    // 2. Fetched fonts go into the customer's data folder: an installed
    // program's own folder cannot be written, and its fonts are only read.
    QDir().mkpath(dataFontsFolder());
    if (!s->LFontsPredef)
        return result;
    // A reference, so the removals below change the session's own list.
    QList<TWebFont *> &L = *s->LFontsPredef;
    // 3.
    shellLog(QStringLiteral("LfontsPredefIn:") + QString::number(L.size()), false);
    // 4. Every entry, the last first.
    const int count = int(L.size());
    // Going backwards keeps removeAt(i) from shifting entries not yet visited. count is fixed
    // beforehand, so progress is steady: with 4 fonts, i = 3 reports 25 and i = 0 reports 100.
    for (int i = count - 1; i >= 0; --i) {
        if (main && count > 0)
            main->progress(float(count - i) * 100 / count, false);
        TWebFont *font = L[i];
        if (font->system || font->_deprecated)
            continue;
        try {
            const QString name = acceptedServerName(QStringLiteral("font"), font->filename);
            if (name.isEmpty())
                throw Exception(QStringLiteral("no file name"));
            // A font already in either folder is neither downloaded nor installed again here.
            if (QFileInfo::exists(safeJoin(dataFontsFolder(), name)) ||
                QFileInfo::exists(safeJoin(programFontsFolder(), name)))
                continue;
            std::unique_ptr<QIODevice> st = THttpUtil::instance()->getfont(font->filename, s->storeid);
            QDir().mkpath(dataFontsFolder());
            const QString target = safeJoin(dataFontsFolder(), name);
            // QSaveFile puts the file under its real name at commit, so an interrupted write
            // leaves no partial font for the existence test above to accept.
            QSaveFile out(target);
            if (!out.open(QIODevice::WriteOnly) || out.write(st->readAll()) < 0 || !out.commit())
                throw Exception(out.errorString());
            // The program uses the font; the user's system stays as it was.
            if (!main || !main->InstallFont(target)) {
                // Removed for the same test: left in place, the rejected file would count as
                // present next time.
                QFile::remove(target);
                throw Exception(QStringLiteral("not a font: ") + name);
            }
            shellLog(QStringLiteral("Install Windows Font:") + name, false);
        } catch (const std::exception &e) {
            // The log line reads font->id, so it has to come before the delete.
            shellLog(QStringLiteral("GetFont:") + font->id + exceptionMessage(e), true);
            result = false;
            L.removeAt(i);
            delete font;
        }
    }
    // 5.
    shellLog(QStringLiteral("LfontsPredefOut:") + QString::number(L.size()), false);
    return result;
}

// Tells whether the fonts named by the document's texts and visible spines are in the session's
// list. Stops at the first unknown one; a null document passes.
bool TWNDMaquetador::CheckDocumentFonts(TdtpDocument *d)
{
    if (!d)
        return true;
    const TSession *s = TSession::instance();
    // Without a fetched list no name is known, so a document with any text fails and one without
    // text passes. Names must match exactly, case included.
    const auto known = [s](const QString &name) {
        if (!s->LFontsPredef)
            return false;
        return std::any_of(s->LFontsPredef->cbegin(), s->LFontsPredef->cend(),
                           [&](const TWebFont *f) { return f->name == name; });
    };
    for (int i = 0; i < d->PageCount(); ++i) {
        const TDtpPage *p = d->GetPage(i);
        QStringList names;
        // typeid compares the exact class, so objects of classes derived from TbaseMemo are left
        // out here. The spine's font is added separately below.
        for (const TBaseshape *m : p->xmldata()->LShapes)
            if (typeid(*m) == typeid(TbaseMemo))
                names << static_cast<const TbaseMemo *>(m)->ffontname;
        // A spine the product does not show (a calendar's cover) prints no
        // text: its font is not the customer's concern.
        if (p->llom() && p->xmldata()->FLlomXmlData && (!s->prod || s->prod->Lomo_visible))
            names << p->xmldata()->FLlomXmlData->ffontname;
        for (const QString &n : names)
            if (!known(n))
                return false;
    }
    return true;
}

// ------------------------------------------------------------------ calendar templates

TBaseshape *TWNDMaquetador::findmainshapebytype(const TBasePage *page, const std::type_info &kind)
{
    if (!page)
        return nullptr;
    QList<TBaseshape *> L;
    page->findshapesbytype(kind, L);
    if (L.isEmpty())
        return nullptr;
    // The largest area comes first: 60 x 90 (5400) beats 100 x 50 (5000). The sort is stable, so
    // of equal areas the one found first wins.
    std::stable_sort(L.begin(), L.end(), [](const TBaseshape *a, const TBaseshape *b) {
        return double(a->FDocWidth) * a->FDocHeight > double(b->FDocWidth) * b->FDocHeight;
    });
    return L.first();
}

TBasePage *TWNDMaquetador::FindTemplateWithCalWithMonth(const QList<TBasePage *> &L, int mes)
{
    const int i = FindPageWithMonth(L, mes);
    return i < 0 ? nullptr : L[i];
}

// Looks at the largest calendar of each page, so small calendars of neighbouring months do not
// match. Returns the first hit, or -1.
int TWNDMaquetador::FindPageWithMonth(const QList<TBasePage *> &L, int mes)
{
    for (int i = 0; i < L.size(); ++i)
        if (const auto *c = static_cast<const TbaseCalendar *>(findmainshapebytype(L[i], typeid(TbaseCalendar))))
            if (c->fmes == mes)
                return i;
    return -1;
}

// The index counts within the template that holds the page, not across the list: the second page
// of the second template gives 1. Returns -1 if none has the id.
int TWNDMaquetador::FindTemplatePageIndex(const QList<TWebtemplate *> &templates, const QString &pageid)
{
    for (const TWebtemplate *t : templates)
        for (int i = 0; i < t->L.size(); ++i)
            if (t->L[i]->id == pageid)
                return i;
    return -1;
}

// An empty list gives false.
bool TWNDMaquetador::HasPageWithoutCalendar(const QList<TBasePage *> &L)
{
    return std::any_of(L.cbegin(), L.cend(), [](const TBasePage *p) { return p->numshapesbytype<TbaseCalendar>() == 0; });
}

int TWNDMaquetador::CompareCalendarsByDate(const TbaseCalendar *a, const TbaseCalendar *b)
{
    // Months on one running scale: December 2023 is 24288 and January 2024 is 24289, so the order
    // holds across the turn of the year.
    const int da = a->fany * 12 + a->fmes;
    const int db = b->fany * 12 + b->fmes;
    return da < db ? -1 : (da > db ? 1 : 0);
}
