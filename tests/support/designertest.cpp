/*
 * Builds the surroundings a designer test runs in and the data it feeds to the designer. The
 * DesignerEnvironment constructor starts the test server, shows the main window, fills the session
 * and registers the designer, its dialogs and a price box that answers from the environment's own
 * fields. A test then sets product, theme, templates and a saved or new project, which land in the
 * shared TSession, and after that calls enterDesigner() to switch the window over. Free helpers
 * make templates from plain specs and imitate drops. Checks registered at program start put global
 * hooks and the save time-out back.
 */
#include "designertest.h"

#include "endoftestchecks.h"
#include "exceptions.h"
#include "textcalendarkinds.h"
#include "designerviewport.h"
#include "ubasefmxdtp.h"
#include "udragaction.h"
#include "udtpimage.h"
#include "ufrmimasshow.h"
#include "uwndimagethumb.h"
#include "wizardhooks.h"
#include "ubookform.h"
#include "uwndmaquetador.h"
#include "uwndconfirm.h"
#include "uwnddownloadtemplateprogress.h"
#include "uwndiniciorexit.h"
#include "uwndmessage.h"
#include "uwndpageoptions.h"
#include "uwndsave.h"
#include "uwndsavecalendar.h"
#include "uwndsaveexit.h"
#include "uwndsavereminder.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"
#include "waitfor.h"
#include "xmldom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QLabel>
#include <QTimer>

namespace {

// The initialiser runs before main() and is wanted for its registrations; the bool merely gives it
// something to initialise. Both checks read the setting, reset it and then report, so a leftover
// is told once and does not reach the next test. An empty string means nothing was left.
[[maybe_unused]] const bool designerChecks = [] {
    registerEndOfTestCheck(QStringLiteral("wizard hooks"), [] {
        // Has to be a copy taken before the reset, as the line after it clears the hooks. A hook
        // added to WizardHooks must be added to the condition below too, or a leftover of it goes
        // unnoticed.
        const WizardHooks h = wizardHooks();
        setWizardHooks({});
        const bool set = h.InstallTexturesFromAcabados || h.InstallTexturesOfChoice ||
                         h.GetTemplatesFromAcabados || h.InstallTemplates || h.OnAcabadoIcoGetted ||
                         h.OnAcabadoSubIcoGetted || h.OnAcabadoImageGetted || h.OnAcabadoSubImageGetted;
        return set ? QStringLiteral("still set") : QString();
    });
    registerEndOfTestCheck(QStringLiteral("save confirmation time-out"), [] {
        const int ms = SaveConfirmationTimeoutMs();
        // Ten minutes, 600000 ms, is taken as the normal value. The reset and the comparison must
        // use the same number.
        setSaveConfirmationTimeoutMs(10 * 60 * 1000);
        return ms != 10 * 60 * 1000 ? QStringLiteral("changed") : QString();
    });
    return true;
}();

// The price box as the designer reaches it, answering what the test sets.
class TestPriceBox : public QWidget, public PriceWindow
{
public:
    // Keeps a bare pointer to the environment, so the box must not be asked for a price once the
    // environment is gone.
    explicit TestPriceBox(DesignerEnvironment *env) : m_env(env) {}
    // Ignores its arguments. The call is counted before the error is thrown, so priceCalls
    // includes the failed ones.
    float CalcPreu(int, const QStringList *, bool) override
    {
        ++m_env->priceCalls;
        if (!m_env->priceError.isEmpty())
            throw Exception(m_env->priceError);
        return m_env->price;
    }

private:
    DesignerEnvironment *m_env;
};

} // namespace

namespace designertest {

// Turns specs into a template with its pages and shapes. The result is a bare new object that the
// caller hands on, for instance to chooseCover() or chooseInner(). The name doubles as the id, and
// the id must be set before the pages are made, because they copy it into basetemplateid.
TWebtemplate *makeTemplate(const QString &name, const QString &date, const QList<PageSpec> &pages)
{
    auto *t = new TWebtemplate;
    t->name = name;
    t->id = name;
    t->date = date;
    for (const PageSpec &spec : pages) {
        auto *page = new TBasePage(t);
        if (!spec.id.isEmpty())
            page->id = spec.id;
        page->basetemplateid = t->id;
        page->FDocWidth = spec.w;
        page->FDocHeight = spec.h;
        for (const ShapeSpec &s : spec.shapes) {
            // Each kind of shape has to set this in the switch, since the code after it uses the
            // pointer unchecked. A new kind therefore needs its own case.
            TBaseshape *m = nullptr;
            switch (s.kind) {
            case ShapeSpec::slot:
            case ShapeSpec::featuredSlot:
            case ShapeSpec::fixedImage: {
                auto *im = new TbaseImage(nullptr);
                // Two flags tell the three image kinds apart: slot is editable and not featured,
                // featuredSlot is both, fixedImage is neither.
                im->destacadaenbackoffice = s.kind == ShapeSpec::featuredSlot;
                im->editable = s.kind != ShapeSpec::fixedImage;
                m = im;
                break;
            }
            case ShapeSpec::text: {
                auto *memo = new TbaseMemo(nullptr);
                if (!s.font.isEmpty())
                    memo->ffontname = s.font;
                memo->ftext = QStringLiteral("Texto");
                // Both texts start out equal, so a later difference between them comes from the
                // code under test.
                memo->forigtext = memo->ftext;
                memo->ffontsize = 48;
                memo->ffontcolor = 0xFF203040;
                memo->finterlinea = 1;
                m = memo;
                break;
            }
            case ShapeSpec::calendar: {
                auto *c = new TbaseCalendar(nullptr);
                c->fmes = s.month;
                // A fixed year keeps the calendar the same whatever day the tests run.
                c->fany = 2030;
                m = c;
                break;
            }
            }
            if (!s.id.isEmpty())
                m->id = s.id;
            m->FDocLeft = s.x;
            m->FDocTop = s.y;
            m->FDocWidth = s.w;
            m->FDocHeight = s.h;
            page->LShapes.append(m);
        }
        t->L.append(page);
    }
    return t;
}

// Makes twelve pages, January to December, with a calendar in the lower half and a margin of 10.
// For w = 200 and h = 100 it starts at (10, 50) and measures 180 by 40, so it ends at (190, 90).
QList<PageSpec> monthPages(float w, float h)
{
    QList<PageSpec> pages;
    for (int m = 1; m <= 12; ++m) {
        PageSpec p;
        p.w = w;
        p.h = h;
        ShapeSpec c;
        c.kind = ShapeSpec::calendar;
        c.x = 10;
        c.y = h / 2;
        c.w = w - 20;
        c.h = h / 2 - 10;
        c.month = m;
        p.shapes << c;
        pages << p;
    }
    return pages;
}

bool sessionEndRan(TWNDMaquetador *d)
{
    // The timer may not have been started yet when a test calls this; if it does not start in
    // time, there is no run to wait for.
    if (!waitFor([d] { return d->TSessionEnd->isActive(); }))
        return false;
    // Told after the designer's own slot, so once its work is done.
    auto fired = std::make_shared<bool>(false);
    // Qt calls slots in the order they were connected, which puts this one behind the designer's.
    // The flag is shared with the lambda, so it lives as long as the connection does.
    const QMetaObject::Connection c =
        QObject::connect(d->TSessionEnd, &QTimer::timeout, [fired] { *fired = true; });
    const bool ran = waitFor([fired] { return *fired; });
    // Without this, repeated calls would pile up slots on the timer.
    QObject::disconnect(c);
    return ran;
}

// Sends the three events of a real drag in their order; a graphics scene picks the item under the
// pointer during the move and gives the drop to that item. The result is the answer to the drop
// alone, as taken is overwritten each round. The caller keeps ownership of data.
bool dropOnPageScene(QGraphicsScene *scene, QMimeData *data, QPointF at)
{
    bool taken = false;
    for (QEvent::Type t : {QEvent::GraphicsSceneDragEnter, QEvent::GraphicsSceneDragMove, QEvent::GraphicsSceneDrop}) {
        QGraphicsSceneDragDropEvent e(t);
        e.setScenePos(at);
        e.setScreenPos(at.toPoint());
        e.setMimeData(data);
        e.setButtons(Qt::LeftButton);
        e.setPossibleActions(Qt::CopyAction);
        e.setProposedAction(Qt::CopyAction);
        QCoreApplication::sendEvent(scene, &e);
        taken = e.isAccepted();
    }
    return taken;
}

// Returns null after recording a failure. ADD_FAILURE does not stop the test, so the caller has to
// check the pointer before using it.
TDtpImage *dropPhotoOnANewCoverBox(TWNDMaquetador *d, const QString &file)
{
    d->MoveToPage(d->doc->GetPage(0));
    TDtpPage *cover = d->doc->currentpage();
    if (!cover || !cover->istapa()) {
        ADD_FAILURE() << "the cover is not shown";
        return nullptr;
    }
    auto *box = static_cast<TDtpImage *>(cover->NewShape("TDtpImage"));
    TWindowLessImagethumb *thumb = d->frmimasshow ? d->frmimasshow->FindButton(file) : nullptr;
    if (!box || !thumb) {
        ADD_FAILURE() << "no new photo box or no thumbnail of " << file.toStdString();
        return nullptr;
    }
    TDragSourceMime data(thumb);
    // The box's centre is mapped to scene coordinates, which is what the drop expects. An accepted
    // drop is not enough, as another item could have taken it; the box itself must now hold a user
    // image.
    if (!dropOnPageScene(d->IViewPortBack()->scene(), &data,
                         box->control()->mapToScene(box->control()->boundingRect().center())) ||
        !box->isuserimage()) {
        ADD_FAILURE() << "the photo's drop on the cover was not taken";
        return nullptr;
    }
    return box;
}

DesignerWindows registerDesignerWindows(const QString &res)
{
    // The start-up makes the text and calendar kinds known to the factory.
    registerTextCalendarKinds();
    DesignerWindows w;
    // The designer and its dialogs as the start-up makes them: none takes the
    // store's look on its own.
    const auto make = [](const char *className, auto *window) {
        // Registers the window under the name by which the program looks it up and returns it with
        // its own type, so designer and message can be kept without a cast.
        setProgramWindow(QString::fromLatin1(className), window);
        return window;
    };
    w.designer = make("TWNDMaquetador", new TWNDMaquetador);
    w.message = make("TWNDMessage", new TWNDMessage);
    make("TWNDSaveExit", new TWNDSaveExit);
    make("Twnddownloadtemplateprogress", new Twnddownloadtemplateprogress);
    make("TWNDSaveCalendar", new TWNDSaveCalendar);
    make("TWNDSave", new TWNDSave);
    make("Twndconfirm", new Twndconfirm);
    make("TWNDSaveReminder", new TWNDSaveReminder);
    make("TWNDIniciOrExit", new TWNDIniciOrExit);
    make("TWNDPageOptions", new TWNDPageOptions);
    // The main window hands the resource folder to the designer when it
    // applies the store's look (at every session start).
    w.designer->LoadRes(res);
    return w;
}

} // namespace designertest

DesignerEnvironment::DesignerEnvironment(std::initializer_list<testsupport::LabServerWithFiles::File> extra)
{
    m_server = &startServer({});
    const QDir store(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/server/store"));
    for (const QString &name : store.entryList(QDir::Files))
        m_server->setFile(name, testsupport::readFile(store.filePath(name)));
    // Set after the store's files, so where names coincide the test's own file is the later one.
    for (const auto &f : extra)
        m_server->setFile(f.name, f.bytes);
    Twndscreencontroller *main = shownMainWindow();
    TSession *s = TSession::instance();
    s->userid = QStringLiteral("U1");
    s->storeid = QStringLiteral("ST1");
    s->currentproj->name = QStringLiteral("Proyecto de prueba");
    const designertest::DesignerWindows windows = designertest::registerDesignerWindows(main->resourceFolder());
    designer = windows.designer;
    message = windows.message;
    setProgramWindow(QStringLiteral("TWNDprice"), new TestPriceBox(this));
}

DesignerEnvironment::~DesignerEnvironment() = default;

// Builds the chain store, E1, C1, P1 on the first call; later calls change apptype on the same
// object, so pointers from earlier calls see it too. If a test makes the store itself, it must
// also set s->prod.
TWebproduct *DesignerEnvironment::product(int apptype)
{
    TSession *s = TSession::instance();
    if (!s->store) {
        s->store = std::make_unique<TWebproductStore>([] { return QStringLiteral("ES"); });
        auto *entorno = new TWebproductEntorno(nullptr);
        entorno->id = QStringLiteral("E1");
        // The parent link is set by hand beside the append to L, so the tree can be walked both up
        // and down.
        entorno->pare = s->store.get();
        s->store->L.append(entorno);
        auto *cat = new TWebproductcat;
        cat->id = QStringLiteral("C1");
        cat->pare = entorno;
        entorno->L.append(cat);
        auto *p = new TWebproduct;
        p->id = QStringLiteral("P1");
        p->pare = cat;
        // The word's language must agree with the "ES" that the store's callback returns.
        p->Lname.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Libro de prueba")));
        p->minpag = 20;
        p->maxpag = 100;
        p->incpag = 2;
        p->IMAS_PER_PAGE_OPTIMUS = 2;
        cat->L.append(p);
        s->entorno = entorno;
        s->prod = p;
    }
    s->prod->apptype = apptype;
    return s->prod;
}

TWebTheme *DesignerEnvironment::theme()
{
    TSession *s = TSession::instance();
    if (!s->theme) {
        // Filled only when empty: emplace() on an existing list would throw away the themes in it.
        if (!s->LMainThemes)
            s->LMainThemes.emplace();
        auto *main = new TWebMainTheme([] { return QStringLiteral("ES"); });
        main->id = QStringLiteral("M1");
        auto *t = new TWebTheme;
        t->id = QStringLiteral("T1");
        t->pare = main;
        main->L.append(t);
        s->LMainThemes->append(main);
        s->theme = t;
    }
    return s->theme;
}

// GetAppDir() is joined without a separator, so it has to end in a slash. The id "P7" gives
// PROJECTS/P7.xml below that folder.
QString DesignerEnvironment::projectFile(const QString &id) const
{
    return TSession::GetAppDir() + QStringLiteral("PROJECTS/") + id + QStringLiteral(".xml");
}

// Selects the template's first page as the cover. A template without pages selects nothing, and
// then initial has no effect. With initial set, the page is also written to XML as the starting
// state.
void DesignerEnvironment::chooseCover(TWebtemplate *cover, bool initial)
{
    TSession *s = TSession::instance();
    s->LTapaTemplates.fromtheme.LDobles.append(cover);
    s->selectionstapa.template_ = cover->L.isEmpty() ? nullptr : cover->L.first();
    if (initial && s->selectionstapa.template_) {
        s->initialtapa = std::make_unique<XmlDocument>();
        s->selectionstapa.template_->savetonode(s->initialtapa->createDocumentElement("xml"), false, {}, s->userid);
    }
}

// Either argument may be null. The selections are emptied first, but the theme's lists are not, so
// a second call replaces the choice and adds to what the theme offers.
void DesignerEnvironment::chooseInner(TWebtemplate *singles, TWebtemplate *spreads)
{
    TSession *s = TSession::instance();
    s->selectionscos.template_simples.clear();
    s->selectionscos.template_dobles.clear();
    if (singles) {
        s->Lcostemplates.fromtheme.Lsimples.append(singles);
        s->selectionscos.template_simples.append(singles);
    }
    if (spreads) {
        s->Lcostemplates.fromtheme.LDobles.append(spreads);
        s->selectionscos.template_dobles.append(spreads);
    }
}

// Works on a copy in the application folder, so saving from the designer leaves the test data as
// it was.
void DesignerEnvironment::useSavedProject(const QString &name, const QString &id)
{
    const QString source = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/designer/") + name;
    const QString target = projectFile(id);
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy refuses to overwrite, so a file from an earlier test has to go first.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(source + QStringLiteral(".xml"), target)) << source.toStdString();
    // A copy takes over the permissions of its source; read-only test data would give a project
    // that cannot be saved.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QDir folder(source);
    if (folder.exists()) {
        const QString targetFolder = TSession::GetAppDir() + QStringLiteral("PROJECTS/") + id + QLatin1Char('/');
        QDir().mkpath(targetFolder);
        for (const QString &f : folder.entryList(QDir::Files)) {
            QFile::copy(folder.filePath(f), targetFolder + f);
            QFile::setPermissions(targetFolder + f, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    TSession *s = TSession::instance();
    s->currentproj->filename = target;
}

void DesignerEnvironment::useNewProject(const QString &id, const QString &name)
{
    TSession *s = TSession::instance();
    s->currentproj->filename = projectFile(id);
    s->currentproj->name = name;
    // A leftover file under this id would make the project look already saved.
    QFile::remove(s->currentproj->filename);
}

// Runs the step hooks, so the designer's Init may refuse; the old step then stays current and the
// result is false.
bool DesignerEnvironment::enterDesigner()
{
    Twndscreencontroller *main = wndscreencontroller();
    ChangeStep(main->currentform, designer);
    QCoreApplication::processEvents();
    return main->currentform == designer;
}

// An empty string means no message is up: the root must sit in the designer's LWND2, and both it
// and the label must be visible, which in Qt also requires visible parents.
QString DesignerEnvironment::shownMessage() const
{
    QWidget *root = message->rootLayout();
    if (!root || root->parent() != designer->LWND2() || !root->isVisible() || !message->L1()->isVisible())
        return QString();
    return message->L1()->text();
}
