// The image selection step's layout-mode buttons: the selections become a
// new project (cloud photos fetched, finish textures, templates and fonts
// installed, the project named and registered), then the step that fits
// the product follows. The finish routines here serve the designer and the
// order window too.
#include "uwndauto3.h"

#include "ui_uwndauto3.h"

#include "busyscope.h"
#include "clock.h"
#include "datetime.h"
#include "exceptions.h"
#include "imageprobe.h"
#include "networkerrors.h"
#include "rounding.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubasememo.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "udtpcalendar.h"
#include "udtppage.h"
#include "ufilecolec.h"
#include "uhttputil.h"
#include "uprojdata.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwebacabado.h"
#include "uwebcalendar.h"
#include "uwebcalico.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "uwndselectdirectory.h"
#include "uwndvariables.h"
#include "ufrmtemplatesshow.h"
#include "ucalendarconfig.h"
#include "windowregistry.h"
#include "wizardforwards.h"
#include "xmldom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QSet>

#include <cmath>
#include <typeinfo>

namespace {

QString trCreation(const QString &text)
{
    return TSession::instance()->Translate(text);
}

QString creationTexturesFolder()
{
    return TSession::GetAppDir() + QStringLiteral("INVOICEOPTIONS");
}

// A finish chosen after designing that has no choice yet takes the
// catalogue's preset option (the last one marked), unless the product names
// a default of its own.
void presetPostAcabados()
{
    // An existing choice is left alone, so this can run again at several points of one click
    // without undoing what was picked. The catalogue's preset is written first and the product's
    // own default second, so the product wins when both exist. Finishes not marked post are
    // skipped and may still be without a choice afterwards.
    TSession *s = TSession::instance();
    if (!s->prod)
        return;
    for (TprodAcabado *pa : s->prod->Lacabados) {
        if (!pa->post || pa->selected)
            continue;
        TwebAcabado *a = s->findacabado(pa->id);
        if (!a)
            continue;
        for (TWebAcabadoCatOption *cat : a->LCatOptions)
            for (TWebAcabadoOption *o : cat->LOptions)
                if (o->predef)
                    pa->selected = o;
        if (const TSubprodAcabado *sub = pa->TeModifPredef())
            pa->selected = a->Find2(sub->id);
    }
}

// A texture file is kept only when it is a picture: a reply that is not
// leaves no file behind.
bool fetchCreationTexture(const QString &name, const QString &file)
{
    // A file already in the folder counts as fetched, so the picture check below runs only on a
    // fresh download and a texture is requested from the server once.
    if (QFileInfo::exists(file))
        return true;
    bool ok = false;
    {
        ServerCallScope call;
        ok = THttpUtil::instance()->GetSubAcabadoTexture(name, file);
    }
    // canRead judges the content, not the reply's success, which catches an error text delivered
    // as if it were the texture. The reader is a temporary that is gone before the body runs, so
    // the file is no longer open when it is removed. Removing it matters because the existence
    // test above would otherwise accept it next time.
    if (ok && !QImageReader(file).canRead()) {
        QFile::remove(file);
        shellLog(QStringLiteral("GetSubAcabadoTexture:not a picture:") + name, true);
        ok = false;
    }
    return ok;
}

TDateTime creationFileTime(const QString &file)
{
    return dateTimeToDays(QFileInfo(file).lastModified());
}

} // namespace

// ------------------------------------------------------------------ shared routines

bool TWNDAuto3::InstallTemplates(bool packmode, bool prod, bool tema, bool acabados)
{
    // The four flags go straight to the session, which picks the template lists to install from
    // them. A standard exception becomes a message and a false result, so callers must test the
    // result and need not show a message of their own. The window may be null, in which case the
    // installation runs without progress or messages.
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    bool result = true;
    BusyScope busy(main);
    if (main)
        main->SetDesc(ui->MDesc, trCreation(QStringLiteral("Instalando las plantillas")));
    try {
        ServerCallScope call;
        s->InstallTemplatesFromCurrentThemeAndProdAndAcabados(
            packmode,
            [main](int percent) {
                if (main)
                    main->progress(float(percent), false);
            },
            prod, tema, acabados);
    } catch (const std::exception &) {
        result = false;
        if (main)
            main->showmessage(trCreation(QStringLiteral("Se ha producido un error en la descarga")));
    }
    return result;
}

// After the presets, each finish of the product must have a choice, or this throws instead of
// returning false. The text names the finish when the catalogue knows it and otherwise gives the
// bare id, as in "id.selected=nil". During a click the exception passes through BAutoClick's
// handler, which unlocks the buttons first.
bool TWNDAuto3::InstallTexturesFromAcabados()
{
    TSession *s = TSession::instance();
    presetPostAcabados();
    if (s->prod)
        for (const TprodAcabado *pa : s->prod->Lacabados)
            if (!pa->selected) {
                const TwebAcabado *a = s->findacabado(pa->id);
                throw Exception(a ? a->name() + QLatin1Char(':') + trCreation(QStringLiteral("No hay opción predefinida"))
                                  : pa->id + QStringLiteral(".selected=nil"));
            }
    return InstallTexturesOfChoice();
}

// Works in two passes: the first gets the files, the second hands them to TDtpPage. A failed
// download therefore returns before the page textures are touched, and the ones set earlier stay
// in force. Finishes without a choice are skipped here, unlike in InstallTexturesFromAcabados,
// which refuses them beforehand.
bool TWNDAuto3::InstallTexturesOfChoice()
{
    TSession *s = TSession::instance();
    BusyScope busy(wndscreencontroller());
    const QString folder = creationTexturesFolder();
    QDir().mkpath(folder);
    if (!s->prod)
        return true;
    bool failed = false;
    for (const TprodAcabado *pa : s->prod->Lacabados) {
        const TWebAcabadoOption *o = pa->selected;
        if (!o)
            continue;
        if (o->covertextureenabled)
            failed = !fetchCreationTexture(o->covertexture, safeJoin(folder, o->covertexture));
        // The test on failed keeps a successful body texture from overwriting the failure of the
        // cover texture of the same finish.
        if (!failed && o->bodytextureenabled)
            failed = !fetchCreationTexture(o->bodytexture, safeJoin(folder, o->bodytexture));
        if (failed)
            break;
    }
    if (failed)
        return false;
    // Both textures are emptied first, so a choice without a texture does not inherit the one of
    // an earlier choice. When several finishes bring a cover texture, the last one in the
    // product's list stays, and the same holds for the body.
    TDtpPage::SetCoverTexture(QString());
    TDtpPage::SetBodyTexture(QString());
    for (const TprodAcabado *pa : s->prod->Lacabados) {
        const TWebAcabadoOption *o = pa->selected;
        if (!o)
            continue;
        if (o->covertextureenabled)
            TDtpPage::SetCoverTexture(safeJoin(folder, o->covertexture));
        if (o->bodytextureenabled)
            TDtpPage::SetBodyTexture(safeJoin(folder, o->bodytexture));
    }
    return true;
}

bool TWNDAuto3::GetTemplatesFromAcabados()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    presetPostAcabados();
    BusyScope busy(main);
    // The lists are emptied before the product is looked at, so templates forced by an earlier
    // choice of finishes do not survive, even when there is no product or no finish forces any.
    TSession::ClearTemplates(s->LTapaTemplates.fromacabados.Lsimples);
    TSession::ClearTemplates(s->Lcostemplates.fromacabados.Lsimples);
    TSession::ClearTemplates(s->LTapaTemplates.fromacabados.LDobles);
    TSession::ClearTemplates(s->Lcostemplates.fromacabados.LDobles);
    if (main)
        main->SetDesc(ui->MDesc, trCreation(QStringLiteral("Obteniendo la lista de plantillas")));
    if (!s->prod)
        return true;
    try {
        for (TprodAcabado *pa : s->prod->Lacabados) {
            const TWebAcabadoOption *o = pa->selected;
            // Only a choice that the product's own finish entry also contains, and that forces its
            // cover templates, leads to a request. A product whose finishes force nothing makes no
            // server call here and still succeeds.
            if (!o || !pa->Find(o->id) || !o->tapa_templates_force)
                continue;
            ServerCallScope call;
            // Both callbacks look up their receiver at the moment they are called instead of
            // capturing it, so a thumbnail that arrives when the designer or the cover hook is
            // absent is simply ignored.
            THttpUtil::instance()->GetTemplates(
                ts_acabado, o->id, s->storeid, s->LTapaTemplates.fromacabados.LDobles,
                s->Lcostemplates.fromacabados.Lsimples, s->Lcostemplates.fromacabados.LDobles,
                [](TObject *sender, bool cancel) {
                    if (const TWebresourceEndevent cover = coverColecThumbHook())
                        cover(sender, cancel);
                },
                [](TObject *sender, bool cancel) {
                    auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
                    if (d && d->frmtemplatesshowCos)
                        d->frmtemplatesshowCos->OnColecTemplateThumbGetted(sender, cancel);
                },
                TSession::GetAppDir() + DIR_TEMPLATES + QLatin1Char('/'), true);
        }
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("GetTemplates:") + (s->theme ? s->theme->id : QString()) + QLatin1Char(':') +
                     exceptionMessage(e),
                 IsNonNetworkError(e));
        // The busy state is ended by hand because the scope would otherwise last until the return,
        // and so still be on while SetOffline runs.
        busy.stop();
        if (main)
            main->SetOffline(nullptr);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ the click

void TWNDAuto3::setModeButtonsTakeClicks(bool on)
{
    // The buttons are made transparent to the mouse rather than disabled: a click passes them by,
    // while they stay enabled and keep their normal look.
    for (TBitmapSpeedButton *b : {ui->BAuto, ui->BManual})
        b->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

// Undoes the locking done at the start of BAutoClick. Each path that stops the creation on this
// step must come through here, or the user is left with dead navigation buttons. Calling it twice
// does no harm.
void TWNDAuto3::endCreation()
{
    setModeButtonsTakeClicks(true);
    if (Twndscreencontroller *main = wndscreencontroller()) {
        main->BPrior()->SetEnabled(true);
        main->BNext()->SetEnabled(true);
    }
}

// Hands over to the window registered under the class name. When there is one, only the mode
// buttons are released here, and BPrior and BNext keep the state they had; when there is none, the
// step stays and endCreation releases everything.
void TWNDAuto3::creationStep(const QString &className)
{
    setModeButtonsTakeClicks(true);
    if (auto *to = programWindowAs<TBookForm>(className))
        ChangeStep(this, to);
    else
        endCreation();
}

void TWNDAuto3::toVariablesStep()
{
    // The way back is stored before the change of step, so the variables window already knows it
    // when it is shown. Without that window creationStep falls back to endCreation.
    if (auto *v = programWindowAs<TWNDVariables>(QStringLiteral("TWNDVariables")))
        v->returnwnd = this;
    creationStep(QStringLiteral("TWNDVariables"));
}

bool TWNDAuto3::fetchCloudPhotos()
{
    Twndscreencontroller *main = wndscreencontroller();
    QStringList names;
    QSet<QString> seen;
    // Names are collected before anything is downloaded, which gives the progress its total. A
    // photo selected in two folders is listed once, in the order of its first appearance.
    for (const TFileColec *fc : LDirsSelected)
        for (const std::shared_ptr<TFileInfo> &f : fc->lfiles)
            if (f->selected && w->Mustdownload(f->filename) && !seen.contains(f->filename)) {
                seen.insert(f->filename);
                names << f->filename;
            }
    if (names.isEmpty())
        return true;
    shellLog(QStringLiteral("obteniendo imágenes online"), false);
    bool failed = false;
    {
        BusyScope busy(main);
        if (main)
            main->SetDesc(ui->MDesc, trCreation(QStringLiteral("Obteniendo imágenes online")));
        for (int i = 0; i < names.size(); ++i) {
            // Progress counts the photos already handled, so four photos report 0, 25, 50 and 75;
            // the end of the busy scope closes the display, not a value of 100.
            if (main)
                main->progress(float(i) / float(names.size()) * 100.0f, false);
            try {
                ServerCallScope call;
                w->download(names.at(i));
            } catch (const std::exception &) {
                // One failed photo does not stop the others: the loop goes on and shows a message
                // for each failure. The result is still false, so the click ends and the user can
                // start it again.
                failed = true;
                if (main)
                    main->showmessage(trCreation(QStringLiteral("Error de descarga")));
            }
        }
    }
    shellLog(QStringLiteral("fin obteniendo imágenes online"), false);
    return !failed;
}

bool TWNDAuto3::nameProject(bool automatic)
{
    TSession *s = TSession::instance();
    // The mode and the file name are stored in the current project before the server is asked, so
    // they stay set even when the call fails.
    s->currentproj->fromautomatic = automatic;
    const QString folder = TSession::GetAppDir() + DIR_PROJECTS;
    QDir().mkpath(folder);
    // Always a new identifier; only a file inside the projects folder goes.
    const QString file = safeJoin(folder, NewGuidString() + QStringLiteral(".xml"));
    s->currentproj->filename = file;
    if (QFileInfo::exists(file) && isInsideFolder(folder, file))
        QFile::remove(file);
    // Offline, the project counts as made without any registration. Online, an exception and a
    // plain false from NewProtoProject end the same way, with one message and a false result; only
    // the exception is logged as well.
    if (THttpUtil::instance()->Online) {
        bool made = false;
        try {
            ServerCallScope call;
            made = s->NewProtoProject(file);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("NewProtoProject:") + exceptionMessage(e), IsNonNetworkError(e));
        }
        if (!made) {
            if (Twndscreencontroller *main = wndscreencontroller())
                main->showmessage(trCreation(QStringLiteral("Se ha producido un error al generar el proyecto")));
            return false;
        }
    }
    return true;
}

// Builds the list of photos that need turning from LDirsImas, so that list must already hold the
// current selection, as step 9 of BAutoClick leaves it. Lused owns its entries, hence the deletion
// before clearing. Photos with no angle are not listed.
void TWNDAuto3::CollectRotatedPhotos()
{
    TSession *s = TSession::instance();
    qDeleteAll(s->LAutoPagesInfo.Lused);
    s->LAutoPagesInfo.Lused.clear();
    for (const TFileColec *fc : s->LDirsImas)
        for (const std::shared_ptr<TFileInfo> &f : fc->lfiles) {
            float latitude = -1000, longitude = -1000;
            QString make, model;
            TDateTime date = 0;
            int orientation = 0;
            int angle = 0;
            if (ReadExifInfo(f->filename, latitude, longitude, make, model, date, orientation)) {
                if (date <= 0)
                    date = creationFileTime(f->filename);
                // Only the three pure rotations give an angle: EXIF 3 is 180, 6 is 90 and 8 is
                // 270. The mirrored orientations 2, 4, 5 and 7 count as 0, like an upright photo,
                // and are skipped below.
                angle = orientation == 3 ? 180 : orientation == 6 ? 90 : orientation == 8 ? 270 : 0;
            } else {
                date = creationFileTime(f->filename);
            }
            // Leaving here avoids opening an upright photo just to measure it.
            if (angle == 0)
                continue;
            // A photo whose size cannot be read is left out rather than
            // stopping a project that is already named.
            ImageSize size;
            QString unread;
            try {
                size = ImageDimensions(f->filename);
                if (size.width <= 0 || size.height <= 0)
                    unread = QStringLiteral("no size");
            } catch (const std::exception &e) {
                unread = exceptionMessage(e);
            }
            if (!unread.isEmpty()) {
                shellLog(QStringLiteral("CollectRotatedPhotos:") + f->filename + QLatin1Char(':') + unread, true);
                continue;
            }
            // Width and height go in as measured, without being swapped for 90 or 270 degrees; the
            // angle travels beside them.
            s->LAutoPagesInfo.Lused.append(new TDocImageInfo(f->filename, angle, false,
                                                             int(std::lround(size.width)),
                                                             int(std::lround(size.height)), date));
        }
    // The contents are released through ClearAutoPagesInfo while the object still exists;
    // resetting the pointer first would leave nothing to clear.
    if (s->LAutoPagesInfo.LTemplates) {
        ClearAutoPagesInfo(*s->LAutoPagesInfo.LTemplates);
        s->LAutoPagesInfo.LTemplates.reset();
    }
}

// Serves both mode buttons, and Sender tells them apart twice: for the packmode flag of
// InstallTemplates and for the final branch. The order matters: the finishes need their choices
// before their textures and templates are fetched, the template lists must be filled before they
// are installed, and LDirsImas must be rebuilt before either branch collects rotated photos or
// names a project.
void TWNDAuto3::BAutoClick(TObject *Sender)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    setModeButtonsTakeClicks(false);
    main->BPrior()->SetEnabled(false);
    main->BNext()->SetEnabled(false);
    w->CancelOnlineThumbs();
    try {
        // 2.
        if (!fetchCloudPhotos()) {
            endCreation();
            return;
        }
        // 3.
        shellLog(QStringLiteral("WNDauto3 Next"), false);
        if (s->prod)
            for (const TprodAcabado *pa : s->prod->Lacabados)
                if (pa->selected)
                    shellLog(QStringLiteral("pa.selected=") + pa->selected->name(), false);
        // 4.
        if (!InstallTexturesFromAcabados() || !GetTemplatesFromAcabados()) {
            endCreation();
            return;
        }
        // 5.
        if (s->prod->apptype != 2 && s->currentproj->caldata)
            s->currentproj->caldata->currentmycalid.clear();
        // 6.
        if (!InstallTemplates(Sender == ui->BAuto, false, true, true)) {
            shellLog(QStringLiteral("installtemplatesfromtheme=false"), true);
            endCreation();
            return;
        }
        // 7.
        {
            BusyScope busy(main);
            shellLog(QStringLiteral("fonts install start"), false);
            main->SetDesc(ui->MDesc, trCreation(QStringLiteral("Instalando las fuentes de letra")));
            if (auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador")))
                designer->InstallFonts();
        }
        shellLog(QStringLiteral("fonts install end"), false);
        // 8.
        s->selectionscos.template_simples = s->Lcostemplates.fromtheme.Lsimples;
        s->selectionscos.template_dobles = s->Lcostemplates.fromtheme.LDobles;
        // 9.
        qDeleteAll(s->LDirsImas);
        s->LDirsImas.clear();
        // The session gets its own copies of the folders, reduced to the selected photos. The
        // filter works on the copy's list, so the step's own folders keep their unselected photos
        // if the user comes back. LDirsImas owns the copies and deletes them on the next click.
        for (const TFileColec *fc : LDirsSelected) {
            auto *copy = new TFileColec;
            copy->assign(*fc);
            copy->lfiles.removeIf([](const std::shared_ptr<TFileInfo> &f) { return !f->selected; });
            s->LDirsImas.append(copy);
        }
        // 10.
        presetPostAcabados();
        // 11.
        s->Initialusernumimas = s->GetNumUniqueImas(LDirsSelected);
        // 12.
        if (Sender == ui->BManual)
            manualCreation();
        else
            automaticCreation();
    } catch (...) {
        // The program's handler shows the error; the buttons work again.
        endCreation();
        throw;
    }
}

void TWNDAuto3::automaticCreation()
{
    TSession *s = TSession::instance();
    shellLog(QStringLiteral("BAutoclick"), false);
    int minpag = 0, maxpag = 0;
    s->CalcCurrentMinMaxpag(minpag, maxpag);
    const int n = s->Initialusernumimas;
    const bool linear = s->theme && s->theme->lineal;
    // The number of unique photos is compared with the minimum number of pages: 10 photos for a
    // minimum of 20 pages do not start an automatic book. A lineal theme is exempt, since its
    // length does not depend on the photos.
    if (n >= minpag || linear) {
        // A product without its photos per page (a catalogue entry that
        // lacks it reads 0) cannot size an automatic book: refused before a
        // project is made, as the summary step refuses it.
        if (!linear && !(s->prod->IMAS_PER_PAGE_OPTIMUS > 0)) {
            shellLog(QStringLiteral("Error:prod.IMAS_PER_PAGE=0"), true);
            if (Twndscreencontroller *main = wndscreencontroller())
                main->showmessage(trCreation(
                    QStringLiteral("Este producto no se puede llenar automáticamente: no indica cuántas fotos "
                                   "caben en cada página. Crea tu proyecto en modo manual o consulta con la "
                                   "tienda.")));
            endCreation();
            return;
        }
        if (!nameProject(true)) {
            endCreation();
            return;
        }
        ui->PAutoManual->hide();
        // A lineal theme takes the minimum. Otherwise photos are divided by photos per page, ties
        // go to the even number, and the maximum caps the result: with 4 per page, 50 photos give
        // 12.5 and so 12 pages, 54 give 13.5 and so 14. The check above guarantees a divisor
        // greater than 0.
        s->initialnumpages =
            linear ? minpag
                   : std::min<int>(maxpag, int(roundHalfEven(double(n) / double(s->prod->IMAS_PER_PAGE_OPTIMUS))));
        creationStep(QStringLiteral("TWNDAutomatic"));
        return;
    }
    // With too few photos the user goes to Twndselprod, and no project has been named or
    // registered on this path.
    ui->PAutoManual->hide();
    creationStep(QStringLiteral("Twndselprod"));
}

// Turns a random page of the design into the project's first cover. The page is written to XML and
// read back into a separate page, so the product's texts are filled into the copy and the shared
// template stays as it was. The result goes to initialtapa as XML, while the selection keeps
// pointing at the template's own page, which this routine does not own.
bool TWNDAuto3::prepareFirstCover(TWebtemplate *design)
{
    TSession *s = TSession::instance();
    // The random pick below needs at least one page to choose from, so an empty design is refused
    // before it.
    if (design->L.isEmpty()) {
        shellLog(QStringLiteral("Cover template without pages:") + design->id, true);
        return false;
    }
    TBasePage *chosen = design->L.at(int(Clock::random(quint32(design->L.size()))));
    XmlDocument first;
    const XmlNode pag = chosen->savetonode(first.createDocumentElement("xml"), false, {}, s->userid);
    TBasePage page;
    page.loadfromnode(pag, true, false, pp_both, true, {}, s->theme ? &s->theme->LConstants : nullptr, QString(),
                      false);
    const QString cover = s->prod->tapatext();
    if (!cover.isEmpty()) {
        QList<TBaseshape *> memos;
        page.findshapesbytype(typeid(TbaseMemo), memos);
        for (TBaseshape *shape : memos) {
            // The cast relies on the search above, which asked for TbaseMemo shapes only.
            auto *memo = static_cast<TbaseMemo *>(shape);
            memo->ftext = cover;
            memo->forigtext = memo->ftext;
            memo->nomodifnoprint = true;
        }
    }
    if (TBasellom *spine = page.FLlomXmlData.get()) {
        const QString text = s->prod->lomotext();
        if (!text.isEmpty())
            spine->ftext = text;
        // Done even when the product has no spine text: the template's own text then becomes the
        // original text, so the two fields agree in both cases.
        spine->forigtext = spine->ftext;
        spine->nomodifnoprint = true;
    }
    auto doc = std::make_unique<XmlDocument>();
    page.savetonode(doc->createDocumentElement("xml"), false, {}, s->userid);
    s->initialtapa = std::move(doc);
    s->selectionstapa.template_ = chosen;
    return true;
}

// Fills only what the session's calendar configuration still lacks, so after a full success a
// second call needs no server. What was obtained before a failure stays, and the next attempt
// continues from there.
bool TWNDAuto3::calendarData()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = wndscreencontroller();
    THttpUtil *http = THttpUtil::instance();
    if (!s->Calendar)
        s->Calendar = std::make_unique<TCalendarConfig>();
    TCalendarConfig &cal = *s->Calendar;
    BusyScope busy(main);
    // Returns false so that a catch block can log, end the busy state, show the offline state and
    // leave in one statement.
    const auto fail = [&](const char *what, const std::exception &e) {
        shellLog(QLatin1String(what) + exceptionMessage(e), IsNonNetworkError(e));
        busy.stop();
        if (main)
            main->SetOffline(nullptr);
        return false;
    };
    bool fetched = false;
    try {
        if (cal.icos.isEmpty()) {
            ServerCallScope call;
            QString colec;
            QList<TwebCalIco *> icons = http->GetCalendarsCliparts(s->storeid, colec);
            // The call is made for the collection's name, returned through colec; the icon entries
            // themselves belong to the caller and are not needed.
            qDeleteAll(icons);
            cal.icos = colec;
            fetched = true;
        }
        // The collection's name is the server's: only its bare base name
        // becomes a folder.
        const QString folder = safeJoin(TSession::GetAppDir() + DIR_CALICOS, FileBaseName(cal.icos));
        // The zip is fetched only when its folder is absent, so icons unpacked in an earlier
        // session are used again.
        if (!cal.icos.isEmpty() && !QFileInfo::exists(folder)) {
            ServerCallScope call;
            http->GetCalendarsClipartsZip(cal.icos, folder + QLatin1Char('/'), true);
            fetched = true;
        }
        // Loading is tied to a fetch in this call: either the name or the files were new. With
        // both already present, TDtpCalendar is left as it is.
        if (fetched)
            TDtpCalendar::LoadIcos(folder + QLatin1Char('/'), cal.icos);
    } catch (const std::exception &e) {
        return fail("GetCalendarCliparts:", e);
    }
    if (!cal.calendardics) {
        try {
            ServerCallScope call;
            cal.calendardics = http->GetCalendarsDics(s->storeid);
        } catch (const std::exception &e) {
            return fail("GetCalendarDics:", e);
        }
    }
    return true;
}

void TWNDAuto3::manualCreation()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    TWebproduct *prod = s->prod;
    // 1.
    shellLog(QStringLiteral("BManualclick"), false);
    // Text that is not a number gives 0 pages here, since toInt reports failure as 0.
    s->initialnumpages = CBPages()->currentText().toInt();
    // 2.
    if (!nameProject(false)) {
        endCreation();
        return;
    }
    // 3.
    const QList<TWebtemplate *> &themeCovers = s->LTapaTemplates.fromtheme.LDobles;
    // True only for exactly one theme cover template with exactly one page, when there is nothing
    // for the user to choose. Two templates, or one template with two pages, make it false.
    const bool singleCover = themeCovers.size() == 1 && themeCovers.first()->L.size() == 1;
    const int apptype = prod->apptype;
    const bool book = apptype == 0 || apptype == 5 || apptype == 6 || apptype == 7;
    const bool prodCovers = prod->manual_info.usetemplatesfromprod_cover;
    const bool variables = s->theme && s->theme->TeVariablesBuides();
    // 4.
    if (book && !prodCovers && !singleCover) {
        // A book whose theme offers no single cover leaves here before any cover is prepared: the
        // next window takes over, so steps 5 to 7 do not run for it. The rotated photos are still
        // collected, as on the longer path.
        ui->PAutoManual->hide();
        CollectRotatedPhotos();
        setModeButtonsTakeClicks(true);
        if (variables)
            toVariablesStep();
        else
            creationStep(QStringLiteral("TWNDAuto"));
        return;
    }
    // 5.
    s->currentproj->name.clear();
    s->initialtapa.reset();
    // 6.
    TWebtemplate *design = nullptr;
    if (prodCovers) {
        TSession::ClearTemplates(s->LTapaTemplates.fromprod.Lsimples);
        TSession::ClearTemplates(s->Lcostemplates.fromprod.Lsimples);
        TSession::ClearTemplates(s->LTapaTemplates.fromprod.LDobles);
        TSession::ClearTemplates(s->Lcostemplates.fromprod.LDobles);
        main->SetDesc(ui->MDesc, trCreation(QStringLiteral("Instalando la lista de plantillas")));
        {
            BusyScope busy(main);
            try {
                const auto designerThumbs = [](TObject *sender, bool cancel) {
                    auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
                    if (d && d->frmtemplatesshowCos)
                        d->frmtemplatesshowCos->OnColecTemplateThumbGetted(sender, cancel);
                };
                ServerCallScope call;
                THttpUtil::instance()->GetTemplates(ts_prod, prod->id, s->storeid, s->LTapaTemplates.fromprod.LDobles,
                                                    s->Lcostemplates.fromprod.Lsimples,
                                                    s->Lcostemplates.fromprod.LDobles, designerThumbs, designerThumbs,
                                                    TSession::GetAppDir() + DIR_TEMPLATES + QLatin1Char('/'), true);
            } catch (const std::exception &e) {
                shellLog(QStringLiteral("GetTemplates:") + exceptionMessage(e), IsNonNetworkError(e));
                busy.stop();
                main->SetOffline(nullptr);
                endCreation();
                return;
            }
            // The flags are the reverse of step 6 of the click: the product's templates now, not
            // the theme's. The finishes are included in both.
            if (!InstallTemplates(false, true, false, true)) {
                shellLog(QStringLiteral("installtemplatesfromprod=false"), true);
                endCreation();
                return;
            }
        }
        const QList<TWebtemplate *> &covers = s->LTapaTemplates.fromprod.LDobles;
        // Only the book kinds stop here. Another kind with an empty list goes on without a design,
        // and the cover preparation is then skipped.
        if (covers.isEmpty() && book) {
            // An empty list has nothing to pick from, whatever the kind.
            shellLog(apptype == 7 ? QStringLiteral("No simples(doubles) Cover templates")
                                  : QStringLiteral("No doubles templates"),
                     true);
            endCreation();
            return;
        }
        if (book)
            design = covers.at(int(Clock::random(quint32(covers.size()))));
    } else if (book && !themeCovers.isEmpty()) {
        // Reached by a book only when the theme has its single cover, because step 4 has sent the
        // others away; the random pick therefore has one candidate.
        design = themeCovers.at(int(Clock::random(quint32(themeCovers.size()))));
    }
    // 7.
    if (book && design && !prepareFirstCover(design)) {
        endCreation();
        return;
    }
    // 8.
    ui->PAutoManual->hide();
    CollectRotatedPhotos();
    setModeButtonsTakeClicks(true);
    // 9.
    if (variables) {
        // Theme variables come before the product's kind, so even a calendar goes to the variables
        // window first and its data is not fetched here.
        toVariablesStep();
    } else if (apptype == 0 && !singleCover) {
        // An apptype 0 book gets here only with covers from the product, since step 4 took the
        // rest. Kinds 5, 6 and 7 in the same situation go straight to the designer below.
        creationStep(QStringLiteral("TWNDAuto"));
    } else if (apptype == 2) {
        // The calendar window opens only once icons and dictionaries are there; a failure keeps
        // the user on this step with the navigation released.
        if (!calendarData()) {
            endCreation();
            return;
        }
        creationStep(QStringLiteral("TWNDSelCal"));
    } else {
        creationStep(QStringLiteral("TWNDMaquetador"));
    }
}
