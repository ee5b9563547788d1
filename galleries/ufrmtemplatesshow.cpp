/*
 * Fills a column with template thumbnails that can be dragged onto a page, taken either from the
 * collections of theme, product and finishes or from the customer's own saved templates. Init
 * lists the collections as check boxes, LoadTemplates turns the checked ones into thumbnails,
 * fillColumn applies the photo-count filter and ReAlignSBTemplates places what is left. Boxes,
 * radio buttons and page kind lead back to LoadTemplates, whereas the filter combo goes straight
 * to fillColumn. Pages belong to documents and collections merely point at them, so a page must
 * leave both lists before it is deleted. Thumbnail files are numbered by a page's position, which
 * saving and deleting have to keep in step.
 */
#include "ufrmtemplatesshow.h"

#include "galleryhover.h"

#include "ui_ufrmtemplatesshow.h"

#include "clock.h"
#include "datetime.h"
#include "designerfiles.h"
#include "exceptions.h"
#include "fileio.h"
#include "imageloader.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "thumbrecords.h"
#include "thumbwidgets.h"
#include "uappdata.h"
#include "ubasefmxdtp.h"
#include "ubaseimage.h"
#include "ubasedocument.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "uhttputil.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndscreencontroller.h"
#include "uwndtemplatethumb.h"
#include "xmldom.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Marks the boxes of the customer's own templates; LoadTemplates and RBSoftChange tell them from
// the supplied collections by this text alone.
const char *const kFromUser = "FROMUSER";

// The property holds a plain void pointer, so the cast is right just because addColec stored a
// TWebtemplate pointer under the same name. The box does not own it.
TWebtemplate *colecOfEntry(const QCheckBox *c)
{
    return static_cast<TWebtemplate *>(c->property("TagObject").value<void *>());
}

// 1 is a single-page collection and 2 a double-page one, as Init passes them to addColec.
int tagOfEntry(const QCheckBox *c)
{
    return c->property("Tag").toInt();
}

// Where the collection came from: FROMUSER, FROMACABADO, FROMTHEME or FROMPROD.
QString sourceOfEntry(const QCheckBox *c)
{
    return c->property("TagString").toString();
}

QString templatesTranslate(const QString &text)
{
    return TSession::classTranslate(text);
}

// The switches of the project's kind: the automatic build's or the manual.
struct TemplateSwitches
{
    // templateSwitches fills these by position, and as all are bool a changed order would still
    // compile and mix up the sources.
    bool themeTapa, themeCos, onlyEspecials, prodTapa, prodCos;
};

// Without a product every switch is false, so Init lists nothing from theme or product. A project
// that came from the automatic build reads auto_info, any other case, also no project at all,
// reads manual_info.
TemplateSwitches templateSwitches(const TSession *s)
{
    const TWebproduct *p = s->prod;
    if (!p)
        return {};
    if (s->currentproj && s->currentproj->fromautomatic)
        return {p->auto_info.templatesfromtheme_tapa, p->auto_info.templatesfromtheme_cos,
                p->auto_info.templatesfromthemeonlyespecials, p->auto_info.templatesfromprod_tapa,
                p->auto_info.templatesfromprod_cos};
    return {p->manual_info.templatesfromtheme_tapa, p->manual_info.templatesfromtheme_cos,
            p->manual_info.templatesfromthemeonlyespecials, p->manual_info.templatesfromprod_tapa,
            p->manual_info.templatesfromprod_cos};
}

bool hasSurcharge(const TWebproduct *p, const TBasePage *page)
{
    return p && p->findtemplateprice(page->id) != nullptr;
}

// Init uses this to leave out a theme collection in which no page has a price, when just the
// special ones are wanted; LoadTemplates then applies hasSurcharge page by page.
bool anyPageWithSurcharge(const TWebproduct *p, const TWebtemplate *t)
{
    for (const TBasePage *page : t->L)
        if (hasSurcharge(p, page))
            return true;
    return false;
}

// The result becomes the thumbnail's Tag, which the sort, the filter combo and the default caption
// share.
int photoSlots(const TBasePage *page)
{
    return page->NumTipus(typeid(TbaseImage));
}

} // namespace

// ------------------------------------------------------------------ files

QString TFrmTemplatesShow::colecFolder(const TWebtemplate *t)
{
    return templateFolder(t);
}

// The name goes through acceptedServerName before it becomes part of a path. A null collection or
// a refused name gives an empty string, which callers must test before they open or save anything.
QString TFrmTemplatesShow::colecDocument(const TWebtemplate *t)
{
    const QString bare = acceptedServerName(QStringLiteral("template"), t ? t->name : QString());
    return bare.isEmpty() ? QString()
                          : safeJoin(TSession::GetAppDir() + QStringLiteral("TEMPLATES"), bare + QStringLiteral(".xml"));
}

// The date is part of the file name, so a collection with a new date points to a pack that is not
// on disk yet, and LoadTemplates downloads it again. An empty date is accepted and gives
// thumbs_.zip; a date that is refused as a name gives an empty path.
QString TFrmTemplatesShow::colecPack(const TWebtemplate *t)
{
    const QString folder = colecFolder(t);
    if (folder.isEmpty() || (!t->date.isEmpty() && acceptedServerName(QStringLiteral("template date"), t->date).isEmpty()))
        return QString();
    return safeJoin(folder, QStringLiteral("thumbs_") + t->date + QStringLiteral(".zip"));
}

// i is the page's position in its collection, counted from 0, so the fifth page has THUMBS/4.jpg.
// Removing a page therefore means renaming the files of the pages behind it, as
// TTemplateDeleteTimer does.
QString TFrmTemplatesShow::colecThumb(const TWebtemplate *t, int i)
{
    const QString folder = colecFolder(t);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("THUMBS/") + QString::number(i) + QStringLiteral(".jpg");
}

// ------------------------------------------------------------------ creation

TFrmTemplatesShow::TFrmTemplatesShow(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::TFrmTemplatesShow>())
{
    ui->setupUi(this);
    // These can be set once setupUi has created the controls. FormDestroy, ClearTemplates and
    // ClearColecs test them before they touch a control.
    controlsAlive = ui->SBTemplates;
    previewAlive = ui->PBig;
    FormCreate();
}

TFrmTemplatesShow::~TFrmTemplatesShow()
{
    FormDestroy();
}

// Creates the timers, the signal wiring and the empty collections and documents of the customer's
// own templates. Init fills those later and may run again for another document, while what is
// created here lasts until FormDestroy.
void TFrmTemplatesShow::FormCreate()
{
    GetLayOut();
    TShowIma = new QTimer(this);
    // The pointer has to rest on a thumbnail for a second before TShowImaTimer shows the large
    // preview.
    TShowIma->setInterval(1000);
    TTemplateDelete = new QTimer(this);
    // The short delay lets the trash handler of a thumbnail return before the deletion rebuilds
    // the column and disposes of that thumbnail.
    TTemplateDelete->setInterval(100);
    connect(TShowIma, &QTimer::timeout, this, &TFrmTemplatesShow::TShowImaTimer);
    connect(TTemplateDelete, &QTimer::timeout, this, &TFrmTemplatesShow::TTemplateDeleteTimer);
    // Each instance's radio buttons form their own group (their own parent).
    connect(ui->RBSoft, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RBSoftChange();
    });
    connect(ui->RBuser, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RBuserChange();
    });
    connect(ui->CBFiltre, &QComboBox::currentIndexChanged, this, [this] { CBFiltreChange(); });
    connect(ui->SB, &QScrollBar::valueChanged, this, [this] { SBChange(); });
    ui->SBTemplates->installEventFilter(this);
    ui->BSaveTemplate->OnClick = [this](TObject *) { BSaveTemplateClick(); };
    ui->BHelp->OnClick = [this](TObject *) { BHelpClick(); };
    ui->BHelp->OnMouseEnter = [this](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showhint(templatesTranslate(QStringLiteral("Mostrar ayuda")), ui->BHelp);
    };
    ui->BHelp->OnMouseLeave = [](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->hidehint();
    };
    // The documents own the loaded pages; the two collections are lists that point at them, which
    // lets the customer's templates go through the same code as the supplied ones.
    wtuser_dobles = new TWebtemplate;
    wtuser_simples = new TWebtemplate;
    dbuser_dobles = new TBasedocument;
    duser_simples = new TBasedocument;
    // The filter combo, the column and the box list carry texts this form makes itself, so they
    // are kept out of the translation that Init runs over the whole layout.
    if (!TSession::InstanceIsNull())
        for (QObject *c : {static_cast<QObject *>(ui->CBFiltre), static_cast<QObject *>(ui->SBTemplates),
                           static_cast<QObject *>(ui->SBColecs)})
            TSession::instance()->AddTranslateFMXObjectExclusion(c);
    // Until this call SBTemplatesResize returns at once, so a resize event that arrives during
    // creation does no layout work.
    RegisterReadyForm(this);
}

// Takes things down from the outside in: the session's hook, the preview, the timer, the
// thumbnails, the boxes, and last the collections and documents, whose pages the thumbnails point
// at.
void TFrmTemplatesShow::FormDestroy()
{
    // Init puts a lambda there that captures this form; left in place, it would be called on a
    // destroyed object.
    if (!TSession::InstanceIsNull() && TSession::instance()->OnGetExtraTemplates)
        TSession::instance()->OnGetExtraTemplates = nullptr;
    // The preview may sit in the window above the panel.
    if (previewAlive)
        delete ui->PBig;
    TShowIma->stop();
    LTemplates.clear();
    ClearTemplates();
    ClearColecs();
    // Without the controls the combo can't be emptied, but the TNum objects are owned by LNums and
    // still have to be freed.
    if (controlsAlive)
        clearFilterCombo();
    else
        qDeleteAll(LNums);
    // The collections only point at the documents' pages.
    wtuser_dobles->L.clear();
    wtuser_simples->L.clear();
    dbuser_dobles->ClearLPageInfo();
    duser_simples->ClearLPageInfo();
    delete wtuser_dobles;
    delete wtuser_simples;
    delete dbuser_dobles;
    delete duser_simples;
}

QRadioButton *TFrmTemplatesShow::RBSoft() const
{
    return ui->RBSoft;
}

QRadioButton *TFrmTemplatesShow::RBuser() const
{
    return ui->RBuser;
}

QComboBox *TFrmTemplatesShow::CBFiltre() const
{
    return ui->CBFiltre;
}

QWidget *TFrmTemplatesShow::LColec() const
{
    return ui->LColec;
}

QWidget *TFrmTemplatesShow::LSaveTemplate() const
{
    return ui->LSaveTemplate;
}

TBitmapSpeedButton *TFrmTemplatesShow::BSaveTemplate() const
{
    return ui->BSaveTemplate;
}

QWidget *TFrmTemplatesShow::SBTemplates() const
{
    return ui->SBTemplates;
}

TBitmapSpeedButton *TFrmTemplatesShow::BHelp() const
{
    return ui->BHelp;
}

void TFrmTemplatesShow::BHideClick()
{
    if (FonNeedHide)
        FonNeedHide(this);
}

namespace {

// The help address of the template column; empty without one.
QString templatesHelp()
{
    if (TSession::InstanceIsNull())
        return QString();
    const TGenconfig *g = TSession::instance()->genconfig.get();
    return g && g->helpurl ? g->helpurl->templates : QString();
}

} // namespace

void TFrmTemplatesShow::BHelpClick()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    main->SetUrlHelp(templatesHelp(), true);
    main->BHelpUrlClick(nullptr);
}

// The offset may go past the end here; ReAlignSBTemplates brings it back into range. The same
// holds for BDownClick.
void TFrmTemplatesShow::BUpClick()
{
    ofy -= 40;
    ReAlignSBTemplates(true);
}

void TFrmTemplatesShow::BDownClick()
{
    ofy += 40;
    ReAlignSBTemplates(true);
}

void TFrmTemplatesShow::OnColecTemplateThumbGetted(TObject *, bool) {}

// Answers the session's OnGetExtraTemplates hook. Both collections stay owned by this form, and
// their page lists change with each Init, save or deletion.
void TFrmTemplatesShow::GetExtraTemplates(TWebtemplate *&simples, TWebtemplate *&dobles)
{
    simples = wtuser_simples;
    dobles = wtuser_dobles;
}

void TFrmTemplatesShow::showMessage(const QString &text)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showmessage(templatesTranslate(text));
}

// ------------------------------------------------------------------ the collections

void TFrmTemplatesShow::ClearTemplates()
{
    if (controlsAlive)
        ui->SBTemplates->setItems(QList<TWindowLessbasethumb *>());
    for (TWindowLesstemplatethumb *t : LFullTemplates) {
        if (controlsAlive)
            TWindowLessbasethumb::dispose(t);
        else
            delete t;
    }
    LFullTemplates.clear();
    LTemplates.clear();
    FCurrentThumbSelectedIndex = -1;
}

// The boxes are children of the list's content widget; when the controls are gone they went with
// it, and deleting them here would free them twice. The two rbuser pointers refer to boxes in this
// list and are reset with it.
void TFrmTemplatesShow::ClearColecs()
{
    if (controlsAlive)
        qDeleteAll(LColecs);
    LColecs.clear();
    rbuser_dobles = nullptr;
    rbuser_simples = nullptr;
}

// Signals are blocked because clearing the combo changes its index, which would run CBFiltreChange
// and refill the column halfway through. LNums goes with the entries, as entry i + 1 of the combo
// belongs to LNums[i].
void TFrmTemplatesShow::clearFilterCombo()
{
    const QSignalBlocker block(ui->CBFiltre);
    ui->CBFiltre->clear();
    qDeleteAll(LNums);
    LNums.clear();
}

// Makes the box of one collection and stores collection, tag and source as properties, from which
// the other methods read them back. A checked box goes to front and the rest to LColecs; Init
// joins the two so that the preselected collections head the list.
QCheckBox *TFrmTemplatesShow::addColec(TWebtemplate *t, int tag, const QString &source, bool checked,
                                        QList<QCheckBox *> &front)
{
    auto *c = new QCheckBox(t->text.isEmpty() ? t->name : t->text, ui->SBColecs->widget());
    c->setProperty("TagObject", QVariant::fromValue(static_cast<void *>(t)));
    c->setProperty("Tag", tag);
    c->setProperty("TagString", source);
    QFont f = c->font();
    f.setPointSize(12);
    c->setFont(f);
    {
        const QSignalBlocker block(c);
        c->setChecked(checked);
    }
    if (checked)
        front.append(c);
    else
        LColecs.append(c);
    return c;
}

// Prepares the gallery for a document and for one side of the product, tapa or not. It may be
// called repeatedly: whatever an earlier call listed is dropped first. The session must exist,
// while product, theme and document may be null.
void TFrmTemplatesShow::Init(bool tapa, TdtpDocument *doc)
{
    TSession *s = TSession::instance();
    const TWebproduct *prod = s->prod;
    // 1.
    ftapa = tapa;
    ui->BHelp->setVisible(!templatesHelp().isEmpty());
    s->OnGetExtraTemplates = [this](TWebtemplate *&simples, TWebtemplate *&dobles) {
        GetExtraTemplates(simples, dobles);
    };
    this->doc = doc;
    ClearTemplates();
    ClearColecs();
    // 2.
    const bool forced = s->CheckForceAcabadosTemplates() != nullptr;
    ui->RBuser->setVisible(!tapa || !forced);
    // 3.
    const QString prodid = prod ? prod->id : QString();
    // The names decide the folder and the document file, so they must be set before loadUser runs.
    // The product id in them gives each product its own templates; for the tapa the single-page
    // collection is neither named nor loaded.
    if (tapa) {
        wtuser_dobles->name = QStringLiteral("coverusertemplates_") + prodid;
    } else {
        wtuser_dobles->name = QStringLiteral("doublesusertemplates_") + prodid;
        wtuser_simples->name = QStringLiteral("simplesusertemplates_") + prodid;
    }
    wtuser_dobles->text = templatesTranslate(QStringLiteral("Mis plantillas"));
    wtuser_simples->text = wtuser_dobles->text;
    // 4.
    QList<QCheckBox *> front;
    // Both boxes exist from the start but stay hidden; Filtre shows the one that suits the page
    // kind while the customer's own templates are chosen.
    rbuser_simples = addColec(wtuser_simples, 1, QString::fromLatin1(kFromUser), false, front);
    rbuser_dobles = addColec(wtuser_dobles, 2, QString::fromLatin1(kFromUser), false, front);
    rbuser_simples->hide();
    rbuser_dobles->hide();
    // 5. A damaged document of the customer's own templates leaves that
    // collection empty; the rest of the gallery works.
    wtuser_dobles->L.clear();
    wtuser_simples->L.clear();
    dbuser_dobles->ClearLPageInfo();
    duser_simples->ClearLPageInfo();
    // Reads the small form of the saved document and lists its pages in the collection. No file
    // yet is the normal case for a customer who has saved nothing, and gives an empty collection.
    const auto loadUser = [&](TBasedocument *d, TWebtemplate *t) {
        const QString file = colecDocument(t);
        if (file.isEmpty() || !QFileInfo::exists(file))
            return;
        try {
            d->LoadfromfileMini(file);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("user templates:") + file + QLatin1Char(':') + exceptionMessage(e), true);
            d->ClearLPageInfo();
        }
        for (TBasePage *page : d->LPagesInfo) {
            // The way back from page to collection: OnTemplateThumbBeginDrag finds the folder of
            // the template's photos through it.
            page->data = t;
            t->L.append(page);
        }
    };
    loadUser(dbuser_dobles, wtuser_dobles);
    if (!tapa)
        loadUser(duser_simples, wtuser_simples);
    // 6.
    const TemplateSwitches sw = templateSwitches(s);
    QString P;
    if (tapa) {
        if (forced) {
            for (TWebtemplate *t : s->LTapaTemplates.fromacabados.LDobles)
                addColec(t, 2, QStringLiteral("FROMACABADO"), false, front);
        } else {
            if (sw.themeTapa) {
                // P is the theme's preferred collection. The one whose id matches starts checked
                // and so moves to the front; with an empty P no box is preselected.
                P = s->theme ? s->theme->tapa->templatesdobles_predef : QString();
                for (TWebtemplate *t : s->LTapaTemplates.fromtheme.LDobles)
                    if (!sw.onlyEspecials || anyPageWithSurcharge(prod, t))
                        addColec(t, 2, QStringLiteral("FROMTHEME"), !P.isEmpty() && t->id == P, front);
            }
            if (sw.prodTapa) {
                for (TWebtemplate *t : s->LTapaTemplates.fromprod.Lsimples)
                    addColec(t, 1, QStringLiteral("FROMPROD"), false, front);
                for (TWebtemplate *t : s->LTapaTemplates.fromprod.LDobles)
                    addColec(t, 2, QStringLiteral("FROMPROD"), false, front);
            }
        }
    } else {
        const int type = prod ? prod->apptype : 0;
        // Double-page theme collections are offered for product types 0 and 6, the same two types
        // for which RBSoftChange and userTarget deal in double pages.
        if (sw.themeCos && (type == 0 || type == 6)) {
            P = s->theme ? s->theme->cos->templatesdobles_predef : QString();
            for (TWebtemplate *t : s->selectionscos.template_dobles)
                addColec(t, 2, QStringLiteral("FROMTHEME"), !P.isEmpty() && t->id == P, front);
        }
        if (sw.themeCos && !s->selectionscos.template_simples.isEmpty()) {
            P = s->theme ? s->theme->tapa->templatessimples_predef : QString();
            for (TWebtemplate *t : s->selectionscos.template_simples)
                addColec(t, 1, QStringLiteral("FROMTHEME"), !P.isEmpty() && t->id == P, front);
        }
        if (sw.prodCos) {
            for (TWebtemplate *t : s->Lcostemplates.fromprod.Lsimples)
                addColec(t, 1, QStringLiteral("FROMPROD"), false, front);
            for (TWebtemplate *t : s->Lcostemplates.fromprod.LDobles)
                addColec(t, 2, QStringLiteral("FROMPROD"), false, front);
        }
    }
    // Preselected collections first, then the two hidden boxes of the customer, then the others in
    // the order they were added.
    LColecs = front + LColecs;
    // 7.
    const bool anyChecked = !front.isEmpty();
    for (int k = 0; k < LColecs.size(); ++k) {
        QCheckBox *c = LColecs[k];
        c->setGeometry(0, (c->sizeHint().height() + 6) * k, 170, c->sizeHint().height());
        if (!anyChecked) {
            const QSignalBlocker block(c);
            c->setChecked(true);
        }
        connect(c, &QCheckBox::toggled, this, [this] { LoadTemplates(); });
    }
    // The content is made as high as its rows but at least 88, the height RBSoftChange gives the
    // list. With rows of 24, five boxes need 120, while two need 48 and get 88.
    if (QWidget *content = ui->SBColecs->widget())
        content->resize(content->width(), std::max(88, (LColecs.isEmpty() ? 0 : LColecs.first()->sizeHint().height() + 6) *
                                                           int(LColecs.size())));
    // 8.
    LoadTemplates();
    // 9.
    const int visible = uncheckHiddenColecs();
    if (visible == 0 && ui->RBSoft->isChecked())
        ClearTemplates();
    // 10.
    if (QWidget *root = lay)
        s->TranslateFMXObject(root);
}

// Keeps the rule that a hidden box is not checked, so that a later LoadTemplates does not take it
// in. The list itself is shown when there are at least two visible theme collections, since with
// one there is nothing to choose. Returns the number of visible boxes.
int TFrmTemplatesShow::uncheckHiddenColecs()
{
    int visibleTheme = 0, visible = 0;
    for (QCheckBox *c : LColecs) {
        if (c->isHidden()) {
            const QSignalBlocker block(c);
            c->setChecked(false);
            continue;
        }
        ++visible;
        if (sourceOfEntry(c) == QLatin1String("FROMTHEME"))
            ++visibleTheme;
    }
    ui->LColec->setVisible(visibleTheme > 1);
    return visible;
}

// Counts the same boxes as uncheckHiddenColecs but changes nothing, so it can be asked at any
// time.
int TFrmTemplatesShow::NumColecsVisibles() const
{
    int n = 0;
    for (const QCheckBox *c : LColecs)
        if (!c->isHidden())
            ++n;
    return n;
}

// ------------------------------------------------------------------ the column

void TFrmTemplatesShow::ExtractThumbs(QIODevice &pack, const QString &folder, const QString &packFile)
{
    try {
        QDir().mkpath(folder);
        const QByteArray data = pack.readAll();
        readThumbRecords(data, [&](int n, const QByteArray &picture) {
            writeFileAtomic(folder + QString::number(n) + QStringLiteral(".jpg"), picture);
        });
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("Loadzip thumbs:") + exceptionMessage(e), true);
        QDir(folder).removeRecursively();
        showMessage(QStringLiteral("Error al leer las miniaturas. La previsualizaciónno está disponible"));
        // The pack is closed before it is removed, because Windows does not delete a file that is
        // still open.
        pack.close();
        QFile::remove(packFile);
    }
}

// Rebuilds the column from the checked boxes: fetches and unpacks missing thumbnail packs, makes a
// thumbnail for each page, sorts, and hands over to fillColumn. The page objects stay, but all
// earlier thumbnail pointers are invalid afterwards.
void TFrmTemplatesShow::LoadTemplates()
{
    // A call that arrives while a load is under way returns at once; a second run would clear the
    // lists the first one is still filling.
    if (FLoading)
        return;
    FLoading = true;
    // Resets the flag on every way out, an exception included; otherwise a single failure would
    // block all later loads.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{FLoading};
    TSession *s = TSession::instance();
    const TWebproduct *prod = s->prod;
    // 1.
    const int idx = ui->CBFiltre->currentIndex();
    const int filter = idx > 0 && idx - 1 < LNums.size() ? LNums[idx - 1]->num : 0;
    clearFilterCombo();
    {
        const QSignalBlocker block(ui->CBFiltre);
        ui->CBFiltre->addItem(QStringLiteral("Mostrar  todas"));
    }
    ClearTemplates();
    ofy = 0;
    // 2.
    const bool soft = ui->RBSoft->isChecked();
    const TemplateSwitches sw = templateSwitches(s);
    for (QCheckBox *c : LColecs) {
        const bool user = sourceOfEntry(c) == QLatin1String(kFromUser);
        // The radio buttons choose the source: with RBSoft on the customer's own boxes are
        // skipped, otherwise all the others are, whatever their check marks say.
        if (!c->isChecked() || (soft && user) || (!soft && !user))
            continue;
        TWebtemplate *T = colecOfEntry(c);
        const QString folder = colecFolder(T);
        if (folder.isEmpty())
            continue;
        QDir().mkpath(folder);
        const QString thumbs = folder + QStringLiteral("THUMBS/");
        if (soft) {
            const QString pack = colecPack(T);
            // An empty pack is the trace of a download that brought nothing; once removed, it is
            // fetched again just below.
            if (!pack.isEmpty() && QFileInfo::exists(pack) && QFileInfo(pack).size() == 0)
                QFile::remove(pack);
            if (!pack.isEmpty() && !QFileInfo::exists(pack)) {
                // The old thumbnails go before the new pack comes. If the folder stayed, the check
                // below would take it as unpacked and keep showing pictures of the earlier date.
                QDir(thumbs).removeRecursively();
                Twndscreencontroller *main = wndscreencontroller();
                if (main)
                    main->AniWaitStart();
                if (FOnShowDescription)
                    FOnShowDescription(templatesTranslate(QStringLiteral("Descargando las miniaturas")));
                bool ok = false;
                QString error;
                try {
                    ServerCallScope scope;
                    ok = THttpUtil::instance()->Loadthumbs(pack, QStringLiteral("ADMIN"), T->name, false);
                    if (!ok)
                        error = QStringLiteral("LoadThumbs failed");
                } catch (const std::exception &e) {
                    error = exceptionMessage(e);
                }
                // Whatever a failed download left is removed, so that the next load tries again.
                // This load goes on, and the templates appear with their captions.
                if (!ok) {
                    shellLog(QStringLiteral("download thumbs:") + error, true);
                    QFile::remove(pack);
                }
                if (main)
                    main->AniWaitStop();
            }
            // Unpacking depends on the folder alone: a pack that is on disk without its folder is
            // unpacked again with no download.
            if (!QFileInfo::exists(thumbs)) {
                if (!pack.isEmpty() && QFileInfo::exists(pack)) {
                    QFile f(pack);
                    if (f.open(QIODevice::ReadOnly))
                        ExtractThumbs(f, thumbs, pack);
                } else {
                    showMessage(QStringLiteral("La previsualización de las miniaturas no está disponible"));
                }
            }
        }
        // For the tapa with just the special ones wanted, a theme collection shows the pages that
        // have a price. Skipped pages still count in i, so the numbers keep matching the files: if
        // page 1 is left out, pages 0 and 2 use 0.jpg and 2.jpg.
        const bool priceFilter = sourceOfEntry(c) == QLatin1String("FROMTHEME") && ftapa && sw.onlyEspecials;
        // One listing of the folder in place of a look-up per thumbnail.
        const QStringList listed = QDir(thumbs).entryList(QDir::Files, QDir::NoSort);
        const QSet<QString> present(listed.begin(), listed.end());
        for (int i = 0; i < T->L.size(); ++i) {
            TBasePage *page = T->L[i];
            if (priceFilter && !hasSurcharge(prod, page))
                continue;
            auto *t = new TWindowLesstemplatethumb;
            // Just the customer's own templates can be deleted, so the trash button and its hints
            // are set up for them alone.
            if (!soft) {
                t->settrashable(true);
                t->FOnTrash = [this](TObject *sender) { OnTemplateThumbTrash(sender); };
                t->FOnTrashEnter = [](TObject *sender) {
                    if (Twndscreencontroller *main = wndscreencontroller())
                        main->showhint(templatesTranslate(QStringLiteral("Eliminar")), nullptr);
                    (void)sender;
                };
                t->FOnTrashExit = [](TObject *) {
                    if (Twndscreencontroller *main = wndscreencontroller())
                        main->hidehint();
                };
            }
            const QString name = QString::number(i) + QStringLiteral(".jpg");
            const QString file = thumbs + name;
            // Without its thumbnail the template shows its caption only:
            // no picture to rest the pointer on, nothing to drag.
            if (present.contains(name))
                t->LoadFromfile(true, file, true, false, 0);
            else
                t->setdragcontrolvisible(false);
            // A page without a name is captioned with its photo count, so a page with three photos
            // reads "3 imágenes", the noun being translated.
            t->Tag = photoSlots(page);
            t->setText(page->name.isEmpty() ? QString::number(t->Tag) + QLatin1Char(' ') +
                                                  templatesTranslate(QStringLiteral("imágenes"))
                                            : page->name);
            t->FOnBeginDrag = [this](TObject *sender) { OnTemplateThumbBeginDrag(sender); };
            t->FOnEndDrag = [this](TObject *sender) { OnTemplateThumbEndDrag(sender); };
            t->FOnEnter = [this](TObject *sender) { OnTemplateThumbEnter(sender); };
            t->FOnExit = [this](TObject *sender) { OnTemplateThumbExit(sender); };
            // Drag and trash handlers get the page back from here by dynamic_cast. The pointer is
            // borrowed, so a page may be deleted only if the column is rebuilt right after.
            t->TagObject = page;
            // Kept even if the file is missing; TShowImaTimer checks for it before it loads the
            // preview.
            t->filename = file;
            LFullTemplates.append(t);
        }
    }
    // 3.
    const int type = prod ? prod->apptype : 0;
    // Supplied templates are ordered by photo count, and the stable sort keeps the collection
    // order among equals. The customer's own ones, and product types 5, 6 and 7, stay in the order
    // in which they were listed.
    if (soft && type != 5 && type != 6 && type != 7)
        std::stable_sort(LFullTemplates.begin(), LFullTemplates.end(),
                         [](const TWindowLesstemplatethumb *a, const TWindowLesstemplatethumb *b) { return a->Tag < b->Tag; });
    // 4. - 6.
    fillColumn(filter);
}

// Chooses from LFullTemplates what the column shows and rebuilds the combo around it. A filter
// that matches no thumbnail falls back to showing all, which can happen when a reload brings other
// collections.
void TFrmTemplatesShow::fillColumn(int filter)
{
    bool found = false;
    if (filter != 0)
        for (const TWindowLesstemplatethumb *t : LFullTemplates)
            if (t->Tag == filter)
                found = true;
    LTemplates.clear();
    if (found) {
        // The filtered thumbnails are taken from last to first: if positions 2, 5 and 6 match, the
        // column shows 6, 5, 2.
        for (auto it = LFullTemplates.crbegin(); it != LFullTemplates.crend(); ++it)
            if ((*it)->Tag == filter)
                LTemplates.append(*it);
    } else {
        filter = 0;
        LTemplates = LFullTemplates;
    }
    {
        // The index is changed in here; unblocked, that would call CBFiltreChange, which calls
        // this method again.
        const QSignalBlocker block(ui->CBFiltre);
        if (ui->CBFiltre->count() == 0)
            ui->CBFiltre->addItem(QStringLiteral("Mostrar  todas"));
        ui->CBFiltre->setCurrentIndex(0);
        // The options are built when LNums is empty, which is the case after LoadTemplates. When
        // the customer picks a filter the list stays, so the entry just chosen does not vanish
        // from it.
        if (LNums.isEmpty())
            for (const TWindowLesstemplatethumb *t : LTemplates) {
                const QString text = QStringLiteral("Filtrar por ") + QString::number(t->Tag) + QStringLiteral(" imágenes");
                if (ui->CBFiltre->findText(text) < 0) {
                    // Combo entry and TNum are added together and repeated counts are skipped in
                    // both, which keeps the offset of one between them.
                    LNums.append(new TNum(t->Tag));
                    ui->CBFiltre->addItem(text);
                }
            }
        // With LNums holding 1, 3 and 4, a filter of 3 selects index 2; filter 0 leaves index 0,
        // the entry for all.
        for (int i = 0; i < LNums.size(); ++i)
            if (LNums[i]->num == filter && filter != 0)
                ui->CBFiltre->setCurrentIndex(i + 1);
    }
    // The column's area draws the thumbnails shown; the others wait off it.
    for (int k = 0; k < LTemplates.size(); ++k)
        LTemplates[k]->setNum(QString::number(k + 1));
    ui->SBTemplates->setItems(LTemplates);
    SBTemplatesResize();
}

// Refills the column from the thumbnails already loaded, without touching disk or server. Scroll
// position and selection refer to the former list and are reset.
void TFrmTemplatesShow::CBFiltreChange()
{
    const int idx = ui->CBFiltre->currentIndex();
    const int filter = idx > 0 && idx - 1 < LNums.size() ? LNums[idx - 1]->num : 0;
    ofy = 0;
    FCurrentThumbSelectedIndex = -1;
    fillColumn(filter);
}

// Brings ofy into range, lays the thumbnails out one below the other and returns the height of the
// content. With flow they glide to their places, without it they jump. All are taken to be as high
// as the first one.
float TFrmTemplatesShow::ReAlignSBTemplates(bool flow)
{
    if (LTemplates.isEmpty())
        return 0;
    const float h = LTemplates.first()->height();
    // Thumbnails are drawn at 0.7 of their size and the selected one at full size; the extra row
    // leaves room for that. Ten of height 100 give 11 * 70 = 770, while the column with one
    // enlarged takes 730.
    const float C = float((LTemplates.size() + 1) * h * 0.7);
    const int areaH = ui->SBTemplates->height();
    const float before = ofy;
    if (ofy < 0)
        ofy = 0;
    // Keeps the end of the content from rising above the bottom of the area. With C 770 and an
    // area of 400, an offset of 500 becomes 370; content shorter than the area goes back to 0.
    if (ofy > 0 && areaH > C - ofy)
        ofy = std::max(0.f, C - areaH);
    // When the offset was corrected the bar follows, with its signal blocked, as SBChange would
    // otherwise start another layout inside this one.
    if (ofy != before) {
        const QSignalBlocker block(ui->SB);
        ui->SB->setValue(int(ofy));
    }
    // In a jump all thumbnails move in one go, so painting waits until the last one is placed.
    if (!flow)
        ui->SBTemplates->setUpdatesEnabled(false);
    const float areaW = ui->SBTemplates->width();
    float y = -ofy;
    for (int k = 0; k < LTemplates.size(); ++k) {
        TWindowLesstemplatethumb *t = LTemplates[k];
        const float sc = k == FCurrentThumbSelectedIndex ? 1.f : 0.7f;
        // Centred in the area and then moved 10 to the left. In an area 200 wide, a thumbnail of
        // width 100 at 0.7 starts at (200 - 70) / 2 - 10 = 55.
        t->Animate(sc, (areaW - t->width() * sc) / 2 - 10, y, flow);
        y += h * sc;
    }
    if (!flow) {
        ui->SBTemplates->setUpdatesEnabled(true);
        ui->SBTemplates->update();
    }
    return C;
}

void TFrmTemplatesShow::SBChange()
{
    ofy = float(ui->SB->value());
    ReAlignSBTemplates(false);
}

// Lays out without animation and fits the bar to the result. Its maximum is the same limit
// ReAlignSBTemplates keeps: content 770 in an area of 400 gives 370. Content that fits hides the
// bar.
void TFrmTemplatesShow::SBTemplatesResize()
{
    if (!IsFormReady(this))
        return;
    const float C = ReAlignSBTemplates(false);
    const int areaH = ui->SBTemplates->height();
    if (C > areaH) {
        ui->SB->setMaximum(int(C - areaH));
        ui->SB->show();
    } else {
        ui->SB->hide();
    }
}

// Watches the column's area. A wheel event scrolls by its angle delta, usually 120 a notch, and is
// consumed here; a resize is handled and then passed on.
bool TFrmTemplatesShow::eventFilter(QObject *o, QEvent *e)
{
    if (o == ui->SBTemplates) {
        if (e->type() == QEvent::Resize) {
            SBTemplatesResize();
        } else if (e->type() == QEvent::Wheel) {
            ofy -= float(static_cast<QWheelEvent *>(e)->angleDelta().y());
            ReAlignSBTemplates(true);
            return true;
        }
    }
    return TToolForm::eventFilter(o, e);
}

// ------------------------------------------------------------------ the radio buttons and the filter

bool TFrmTemplatesShow::currentIsSpread() const
{
    const TDtpPage *p = doc ? doc->currentpage() : nullptr;
    return !p || p->editable() == pe_all;
}

// Checks the supplied collections that suit the current page and leaves those already checked as
// they are. For types 0 and 6 a spread takes tag 2 and a half page tag 1; for other types tag 1 is
// taken, and just when the page is editable as a whole.
void TFrmTemplatesShow::RBSoftChange()
{
    const int type = TSession::instance()->prod ? TSession::instance()->prod->apptype : 0;
    const bool spread = currentIsSpread();
    for (QCheckBox *c : LColecs) {
        if (sourceOfEntry(c) == QLatin1String(kFromUser) || c->isChecked())
            continue;
        const int tag = tagOfEntry(c);
        const bool suits = (type == 0 || type == 6) ? (spread ? tag == 2 : tag == 1) : (spread && tag == 1);
        if (suits) {
            // Blocked so that several boxes lead to the one LoadTemplates at the end.
            const QSignalBlocker block(c);
            c->setChecked(true);
        }
    }
    ui->LSaveTemplate->hide();
    ui->LColec->setFixedHeight(88);
    LoadTemplates();
}

// Switches to the customer's own templates and checks exactly one of the two boxes: the double
// pages for types 0 and 6 on a spread, otherwise the single ones. userTarget follows the same
// rule, so a page just saved turns up in the collection on show. Init must have run, as it creates
// both boxes.
void TFrmTemplatesShow::RBuserChange()
{
    const int type = TSession::instance()->prod ? TSession::instance()->prod->apptype : 0;
    const bool doubles = (type == 0 || type == 6) && currentIsSpread();
    {
        const QSignalBlocker b1(rbuser_dobles), b2(rbuser_simples);
        rbuser_dobles->setChecked(doubles);
        rbuser_simples->setChecked(!doubles);
    }
    ui->LSaveTemplate->show();
    ui->LColec->setFixedHeight(0);
    LoadTemplates();
}

// Shows the boxes that fit the wanted page kinds and the chosen source, and reloads if that
// affects a checked one. Call it when the kind of the current page or the source changes.
void TFrmTemplatesShow::Filtre(bool simples, bool dobles)
{
    TSession *s = TSession::instance();
    filtreSimples = simples;
    filtreDobles = dobles;
    // 1.
    ui->RBuser->setVisible(!ftapa || s->CheckForceAcabadosTemplates() == nullptr);
    // 2.
    bool reload = false;
    const bool soft = ui->RBSoft->isChecked();
    for (QCheckBox *c : LColecs) {
        const int tag = tagOfEntry(c);
        QCheckBox *own = tag == 2 ? rbuser_dobles : rbuser_simples;
        const bool wanted = tag == 2 ? dobles : simples;
        // For a box to show, its page kind must be wanted and its source chosen. Filtre(true,
        // false) with RBSoft on shows the supplied single-page collections; with RBuser on it
        // shows just the customer's single-page box.
        const bool hide = !wanted || (soft && c == own) || (!soft && c != own);
        // A reload is needed when a checked box disappears or comes back; an unchecked one has no
        // thumbnails in the column.
        if (hide && !c->isHidden() && c->isChecked())
            reload = true;
        if (!hide && c->isHidden() && c->isChecked())
            reload = true;
        c->setHidden(hide);
    }
    // 3.
    if (reload) {
        // The first visible box is checked, so that the new selection has at least one collection
        // to show, if there is one.
        for (QCheckBox *c : LColecs)
            if (!c->isHidden()) {
                const QSignalBlocker block(c);
                c->setChecked(true);
                break;
            }
        LoadTemplates();
    }
    // 4.
    int k = 0;
    // The visible boxes close ranks in rows of 20, leaving no gaps where others are hidden.
    for (QCheckBox *c : LColecs)
        if (!c->isHidden())
            c->move(0, 20 * k++);
    // 5.
    const int visible = uncheckHiddenColecs();
    if (visible == 0)
        ClearTemplates();
}

// ------------------------------------------------------------------ hover and preview

void TFrmTemplatesShow::OnTemplateThumbEnter(TObject *Sender)
{
    FCurrentThumbSelectedIndex = int(LTemplates.indexOf(static_cast<TWindowLesstemplatethumb *>(Sender)));
    ReAlignSBTemplates(true);
    TShowIma->start();
    if (auto *t = static_cast<TWindowLesstemplatethumb *>(Sender); t && t->area()) {
        // Left of the column, in the window the panel sits in: the form
        // itself is never shown, only its root layout.
        const int y = ui->SBImas2->y() + ui->SBTemplates->y() + t->itemRect().y();
        placeGalleryPreview(ui->PBig, ui->LTemplatesContainer, y);
    }
    if (Twndscreencontroller *main = wndscreencontroller())
        main->showhint(templatesTranslate(QStringLiteral("Arrastra la plantilla sobre el documento")), nullptr);
}

// Stopping the timer matters as much as hiding the preview: a wait still running would open it
// after the pointer has left. The thumbnail stays enlarged until another one is entered or the
// column is refilled.
void TFrmTemplatesShow::OnTemplateThumbExit(TObject *)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->hidehint();
    ui->PBig->hide();
    TShowIma->stop();
}

void TFrmTemplatesShow::TShowImaTimer()
{
    // The timer repeats by itself; stopping it first makes it fire once for each stay.
    TShowIma->stop();
    // value() gives null for index -1 or one past the end, which covers a column that was cleared
    // during the wait.
    TWindowLesstemplatethumb *t = LTemplates.value(FCurrentThumbSelectedIndex);
    // A page whose thumbnail never came (offline, a pack cut short) has no
    // preview; one that cannot be read neither.
    if (!t || !QFileInfo::exists(t->filename))
        return;
    QImage bm;
    try {
        LoadImageFromDirOrCache(t->filename, bm, false);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("TShowImaTimer:") + exceptionMessage(e), true);
        return;
    }
    if (bm.isNull())
        return;
    // The file holds the picture unrotated, so the thumbnail's angle is applied before scaling;
    // that way the turned picture is what gets fitted into the label.
    if (t->angle() != 0)
        bm = bm.transformed(QTransform().rotate(t->angle()));
    ui->ImaBig->setPixmap(QPixmap::fromImage(bm.scaled(ui->ImaBig->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ui->PBig->show();
    ui->PBig->raise();
}

// ------------------------------------------------------------------ dragging

void TFrmTemplatesShow::DownloadTemplatePage(TBasePage *page)
{
    if (FOnDownloadProgress)
        FOnDownloadProgress(0);
    bool ok = false;
    try {
        ok = TSession::instance()->DownloadTemplate(page, [this](int pc) {
            if (FOnDownloadProgress)
                FOnDownloadProgress(pc);
        });
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("DownloadTemplate:") + exceptionMessage(e), true);
    }
    if (ok) {
        if (FOnDownloadEnd)
            FOnDownloadEnd(this);
    } else if (FOnDownloadError) {
        FOnDownloadError(this);
    }
}

// Sees to the files the dragged template needs before the drag is announced: a supplied page is
// downloaded unless it is already there, a page of the customer's own has its photos copied into
// the project.
void TFrmTemplatesShow::OnTemplateThumbBeginDrag(TObject *Sender)
{
    ui->PBig->hide();
    TShowIma->stop();
    auto *t = static_cast<TWindowLesstemplatethumb *>(Sender);
    FCurrentThumbSelectedIndex = int(LTemplates.indexOf(t));
    ReAlignSBTemplates(true);
    auto *page = dynamic_cast<TBasePage *>(t->TagObject);
    TSession *s = TSession::instance();
    if (page && ui->RBSoft->isChecked()) {
        if (!s->CheckDescargada(page))
            DownloadTemplatePage(page);
    } else if (page) {
        // The photos of the customer's own template go into the project's
        // image folder; their names come from the saved page, so only bare
        // names are taken.
        const QString target = s->GetDirImas();
        QDir().mkpath(target);
        // page->data is the collection that Init or BSaveTemplateClick set. If it gives no folder,
        // source is empty and no photo is copied.
        const QString source = colecFolder(dynamic_cast<TWebtemplate *>(page->data));
        for (const TBaseshape *m : page->LShapes) {
            const auto *im = dynamic_cast<const TbaseImage *>(m);
            if (!im || im->ffilename.isEmpty() || source.isEmpty())
                continue;
            if (bareFileName(im->ffilename) != im->ffilename) {
                shellLog(QStringLiteral("template photo: refused file name ") + im->ffilename, true);
                continue;
            }
            const QString to = safeJoin(target, im->ffilename);
            // A photo the project already has under that name is kept and not overwritten.
            if (!QFileInfo::exists(to))
                QFile::copy(safeJoin(source, im->ffilename), to);
        }
    }
    // Announced last, when the download or the copying has ended.
    if (FOnBeginTemplateDrag)
        FOnBeginTemplateDrag(this);
}

void TFrmTemplatesShow::OnTemplateThumbEndDrag(TObject *)
{
    if (FOnEndTemplateDrag)
        FOnEndTemplateDrag(this);
}

// ------------------------------------------------------------------ the customer's own templates

void TFrmTemplatesShow::userTarget(bool spread, TWebtemplate *&t, TBasedocument *&d) const
{
    const int type = TSession::instance()->prod ? TSession::instance()->prod->apptype : 0;
    if (spread && (type == 0 || type == 6)) {
        t = wtuser_dobles;
        d = dbuser_dobles;
    } else {
        t = wtuser_simples;
        d = duser_simples;
    }
}

// Saves the current page as a template of the customer's. It copies the page, cuts the copy to the
// edited half, drops the permanent shapes, copies the photos, and writes thumbnail and document;
// the collection gets the page once everything is on disk.
void TFrmTemplatesShow::BSaveTemplateClick()
{
    TDtpPage *current = doc ? doc->currentpage() : nullptr;
    if (!current)
        return;
    TSession *s = TSession::instance();
    // 1.
    const TPageEditable ed = current->editable();
    TWebtemplate *T = nullptr;
    TBasedocument *D = nullptr;
    userTarget(ed == pe_all, T, D);
    const QString folder = colecFolder(T);
    const QString docFile = colecDocument(T);
    if (folder.isEmpty() || docFile.isEmpty())
        return;
    // 2.
    XmlDocument x;
    const XmlNode pag = current->xmldata()->savetonode(x.createDocumentElement("xml"), false, {}, s->userid);
    auto page = std::make_unique<TBasePage>(nullptr);
    page->loadfromnode(pag, true, false, pp_both, true, {}, nullptr, QString(), false);
    // 3.
    if (ed != pe_all) {
        page->FDocWidth /= 2;
        const float w = page->FDocWidth;
        QList<TBaseshape *> keep;
        for (TBaseshape *m : page->LShapes) {
            const bool drop = ed == pe_left ? m->FDocLeft + m->FDocWidth > w : m->FDocLeft + m->FDocWidth < w;
            if (drop) {
                delete m;
                continue;
            }
            if (ed == pe_right)
                m->FDocLeft -= w;
            keep.append(m);
        }
        // The list is replaced as a whole because the old one still holds pointers to the shapes
        // deleted in the loop.
        page->LShapes = keep;
        const auto zero = [](TBaseshape *b, bool size) {
            if (!b)
                return;
            b->FDocLeft = 0;
            b->FDocTop = 0;
            if (size) {
                b->FDocWidth = 0;
                b->FDocHeight = 0;
            }
        };
        // The half that is not saved gets an empty background. For a right half its own background
        // moves to the origin with its size kept, and the swap puts it in the left place, since
        // the saved page starts there.
        if (ed == pe_left) {
            zero(page->FBackGroundXmlDataR.get(), true);
        } else {
            zero(page->FBackGroundXmlDataR.get(), false);
            zero(page->FBackGroundXmlDataL.get(), true);
            std::swap(page->FBackGroundXmlDataL, page->FBackGroundXmlDataR);
        }
    }
    // 4.
    for (int i = int(page->LShapes.size()) - 1; i >= 0; --i)
        if (page->LShapes[i]->perm)
            delete page->LShapes.takeAt(i);
    // 5.
    const QString imas = s->GetDirImas();
    // The photos are copied beside the template, so it can later be used in another project;
    // OnTemplateThumbBeginDrag copies them the other way.
    for (const TBaseshape *m : page->LShapes)
        if (const auto *im = dynamic_cast<const TbaseImage *>(m); im && !im->ffilename.isEmpty()) {
            if (bareFileName(im->ffilename) != im->ffilename) {
                shellLog(QStringLiteral("template photo: refused file name ") + im->ffilename, true);
                continue;
            }
            const QString to = safeJoin(folder, im->ffilename);
            if (!QFileInfo::exists(to))
                QFile::copy(safeJoin(imas, im->ffilename), to);
        }
    // 6. - 9. The thumbnail is written first, then the document (whole or
    // not at all); a failure of either leaves the collection, its document
    // and its thumbnails as they were.
    TBasePage *p = page.release();
    p->data = T;
    // The new page goes to the end, so its thumbnail number is the present page count: with four
    // pages, 0 to 3, it is written as 4.jpg.
    const int k = int(T->L.size());
    const QString thumbFile = colecThumb(T, k);
    // A thumbnail left from an earlier failure is put back on failure.
    QByteArray before;
    bool hadThumb = false;
    {
        QFile old(thumbFile);
        if (old.open(QIODevice::ReadOnly)) {
            before = old.readAll();
            hadThumb = true;
        }
    }
    bool thumbWritten = false;
    try {
        // 8.
        QDir().mkpath(folder + QStringLiteral("THUMBS"));
        // The permanent shapes are not part of the template, so they are hidden while the picture
        // is taken. Just those that were visible are remembered and shown again.
        QList<TDtpShape *> perms;
        for (TDtpShape *sh : current->GetDtpShapes())
            if (sh->xmldata()->perm && sh->control() && sh->control()->isVisible()) {
                sh->control()->setVisible(false);
                perms.append(sh);
            }
        QImage bm = current->getthumb(3);
        for (TDtpShape *sh : perms)
            sh->control()->setVisible(true);
        if (ed != pe_all) {
            QImage half(bm.width() / 2, bm.height(), QImage::Format_ARGB32_Premultiplied);
            half.fill(QColor::fromRgba(0x00FFFFFF));
            QPainter painter(&half);
            // Cuts the edited half out of the picture of the whole spread. At an odd width of 301
            // the half is 150 wide; the right part has 151 and is squeezed into it.
            const QRect src = ed == pe_left ? QRect(0, 0, half.width(), half.height())
                                            : QRect(half.width(), 0, bm.width() - half.width(), half.height());
            painter.drawImage(QRect(0, 0, half.width(), half.height()), bm, src);
            painter.end();
            bm = half;
        }
        // 9.
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        // JPEG has no transparency, so the picture is turned into an opaque format first.
        bm.convertToFormat(QImage::Format_RGB32).save(&buf, "JPG", 50);
        writeFileAtomic(thumbFile, jpeg);
        thumbWritten = true;
        // 6.
        D->LPagesInfo.append(p);
        TProjectSessionData data;
        data.date = dateTimeToDays(Clock::now());
        D->savetofile(docFile, data, s->userid, s->prod ? s->prod->apptype : 0);
    } catch (const std::exception &e) {
        D->LPagesInfo.removeAll(p);
        delete p;
        if (thumbWritten) {
            try {
                if (hadThumb)
                    writeFileAtomic(thumbFile, before);
                else
                    QFile::remove(thumbFile);
            } catch (const std::exception &inner) {
                shellLog(QStringLiteral("save template:thumbnail:") + exceptionMessage(inner), true);
            }
        }
        shellLog(QStringLiteral("save template:") + exceptionMessage(e), true);
        showMessage(exceptionMessage(e));
        return;
    }
    // 10.
    T->L.append(p);
    LoadTemplates();
}

// Just notes the thumbnail and its page. Deleting here would dispose of the thumbnail while its
// own handler is still running, so the timer does it.
void TFrmTemplatesShow::OnTemplateThumbTrash(TObject *Sender)
{
    FTrashed = static_cast<TWindowLesstemplatethumb *>(Sender);
    FTrashedPage = FTrashed ? dynamic_cast<TBasePage *>(FTrashed->TagObject) : nullptr;
    TTemplateDelete->start();
}

// Removes the page noted by OnTemplateThumbTrash from its collection and document, closes the gap
// in the thumbnail numbers and saves. If any step fails, lists and files are put back and the
// message is shown.
void TFrmTemplatesShow::TTemplateDeleteTimer()
{
    TTemplateDelete->stop();
    TBasePage *page = FTrashedPage;
    FTrashed = nullptr;
    FTrashedPage = nullptr;
    // The page's own collection and document, whatever kind the current
    // page is.
    TWebtemplate *T = nullptr;
    // The page is looked up by its address and not read. If the lists were reloaded during the
    // delay it is not found, and nothing is deleted.
    for (TWebtemplate *own : {wtuser_dobles, wtuser_simples})
        if (page && own && own->L.contains(page))
            T = own;
    TBasedocument *D = T == wtuser_dobles ? dbuser_dobles : T == wtuser_simples ? duser_simples : nullptr;
    const int c = D ? int(D->LPagesInfo.indexOf(page)) : -1;
    if (c < 0) {
        shellLog(QStringLiteral("delete template: not found"), true);
        return;
    }
    TSession *s = TSession::instance();
    const int inColec = int(T->L.indexOf(page));
    D->LPagesInfo.removeAt(c);
    T->L.removeAll(page);
    // The thumbnails move down first, each move kept so that a failure,
    // theirs or the document's, puts every one back; the deleted one waits
    // under a name of its own until the document is saved.
    const QString gone = colecThumb(T, c);
    const QString parked = gone + QStringLiteral(".deleting");
    QFile::remove(parked);
    const bool hadThumb = QFileInfo::exists(gone);
    QList<int> moved; // i: thumbnail i became i - 1
    // Undoes the moves from the last to the first, since QFile::rename does not overwrite an
    // existing file. If 2 became 1 and 3 became 2, then 2 goes back to 3 first, which frees the
    // name 2 for the file now called 1.
    const auto putBack = [&] {
        for (int m = int(moved.size()) - 1; m >= 0; --m)
            QFile::rename(colecThumb(T, moved[m] - 1), colecThumb(T, moved[m]));
        if (hadThumb)
            QFile::rename(parked, gone);
    };
    try {
        if (hadThumb && !QFile::rename(gone, parked))
            throw EFileError(QStringLiteral("No se puede renombrar ") + gone);
        // The page has already left the document, so the old last number equals the new size.
        // Deleting page 1 of four leaves size 3, and files 2 and 3 move to 1 and 2. A missing
        // thumbnail is skipped, and its gap moves down with the others.
        for (int i = c + 1; i <= int(D->LPagesInfo.size()); ++i) {
            const QString from = colecThumb(T, i);
            if (!QFileInfo::exists(from))
                continue;
            if (!QFile::rename(from, colecThumb(T, i - 1)))
                throw EFileError(QStringLiteral("No se puede renombrar ") + from);
            // Noted after the rename has succeeded, so putBack undoes exactly what was done.
            moved.append(i);
        }
        TProjectSessionData data;
        data.date = dateTimeToDays(Clock::now());
        D->savetofile(colecDocument(T), data, s->userid, s->prod ? s->prod->apptype : 0);
    } catch (const std::exception &e) {
        putBack();
        // The page returns to its former place in both lists, which matches the thumbnail numbers
        // that putBack has restored.
        D->LPagesInfo.insert(c, page);
        T->L.insert(std::clamp(inColec, 0, int(T->L.size())), page);
        shellLog(QStringLiteral("delete template:") + exceptionMessage(e), true);
        showMessage(exceptionMessage(e));
        LoadTemplates();
        return;
    }
    // The page is freed once the document without it is on disk. The thumbnails in the column
    // still point at it until LoadTemplates replaces them, so nothing that reads them may come in
    // between.
    delete page;
    QFile::remove(parked);
    LoadTemplates();
}
