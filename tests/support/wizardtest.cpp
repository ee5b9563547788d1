/*
 * Builds a store for wizard tests and drives the wizard through it. Catalogue replies and pictures
 * are made in memory or read from the test data, placed on the laboratory server and fetched
 * through the program's own client. The downloader used here takes no job: picture requests stay
 * pending until a test delivers them, with bytes or cancelled. Set-up goes from server to main
 * window, session fields, steps and handlers, then shows the start step; after that a test loads a
 * catalogue, makes its choices and reads back requests and log lines.
 */
#include "wizardtest.h"

#include "endoftestchecks.h"
#include "placeholderbases.h"
#include "programwindows.h"
#include "servercallscope.h"
#include "ubookform.h"
#include "uhttputil.h"
#include "umagento.h"
#include "uwndmain.h"
#include "uwndscreencontroller.h"
#include "uwndselectdirectory.h"
#include "windowregistry.h"
#include "wizardforwards.h"
#include "wizardsetup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace {

// Each check reads the hooks before it resets them, so the next test starts with none set.
[[maybe_unused]] const bool wizardChecks = [] {
    registerEndOfTestCheck(QStringLiteral("wizard forwards"), [] {
        QStringList set;
        if (coverColecThumbHook())
            set << QStringLiteral("cover thumbnails");
        if (confirmProductImageHook())
            set << QStringLiteral("product change picture");
        if (finishDownloadForwardHook())
            set << QStringLiteral("finish downloads");
        setCoverColecThumbHook(nullptr);
        setConfirmProductImageHook(nullptr);
        setFinishDownloadForwardHook(nullptr);
        return set.isEmpty() ? QString() : QStringLiteral("still set: ") + set.join(QStringLiteral(", "));
    });
    registerEndOfTestCheck(QStringLiteral("catalogue picture handlers"), [] {
        const CataloguePictureHandlers h = cataloguePictureHandlers();
        setCataloguePictureHandlers({});
        const bool set = h.OnImageStoreGetted || h.OnImageEntornoGetted || h.OnIcoEntornoGetted || h.OnImageCatGetted ||
                         h.OnIcoCatGetted || h.OnImageProdGetted || h.OnProdThemeImageGetted || h.OnIcoprodGetted;
        return set ? QStringLiteral("still set") : QString();
    });
    return true;
}();

// The start screen the wizard returns to, as a plain step.
class StartScreenStep : public PlaceholderStep
{
public:
    StartScreenStep()
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

// The values are percent-encoded: words("P1") stands for the names "Name P1", "EN P1" and "CA P1".
// The id goes in as it is, so it must need no encoding.
QString words(const QString &id)
{
    return QStringLiteral("<name><ES value=\"Name%20") + id + QStringLiteral("\"/><EN value=\"EN%20") + id +
           QStringLiteral("\"/><CA value=\"CA%20") + id + QStringLiteral("\"/></name><desc><ES value=\"Desc%20") + id +
           QStringLiteral("\"/><EN value=\"EN%20desc%20") + id + QStringLiteral("\"/><CA value=\"CA%20desc%20") + id +
           QStringLiteral("\"/></desc>");
}

// An empty value leaves the attribute out altogether. Otherwise the result begins with a space,
// ready to append inside a tag, and "a b" becomes "a%20b"; encoding also keeps quotes out of the
// XML.
QString encodedAttribute(const char *name, const QString &value)
{
    if (value.isEmpty())
        return QString();
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") +
           QString::fromLatin1(QUrl::toPercentEncoding(value)) + QLatin1Char('"');
}

} // namespace

namespace wizardtest {

// Ids and picture names are inserted without encoding, so a quote or ampersand in them would break
// the XML. Details that a spec does not carry, such as the page maximum of 100, are the same for
// each product.
QByteArray productsReply(const QList<EnvironmentSpec> &environments, const QString &storeImage)
{
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<entornos id=\"1\" code=\"T\" image=\"") +
                storeImage + QStringLiteral("\">") +
                QStringLiteral("<desc><ES value=\"Store%20desc\"/><EN value=\"EN%20store%20desc\"/><CA "
                               "value=\"CA%20store%20desc\"/></desc>") +
                QStringLiteral("<compra><ES value=\"Comprar\"/></compra>") +
                QStringLiteral("<catprodname><ES value=\"Categorias%20de%20prueba\"/><EN value=\"Test%20categories\"/>"
                               "<CA value=\"Categories%20de%20prova\"/></catprodname>");
    for (const EnvironmentSpec &e : environments) {
        x += QStringLiteral("<entorno id=\"") + e.id + QStringLiteral("\" url=\"https%3A%2F%2Fexample.com%2Fhelp%2F") +
             e.id + QLatin1Char('"') + encodedAttribute("launchurl", e.launchurl) +
             QStringLiteral(" priceurl=\"https%3A%2F%2Fexample.com%2Fprices%2F") + e.id + QStringLiteral("\" image=\"") +
             e.image + QStringLiteral("\" ico=\"\">");
        x += QStringLiteral("<prodname><ES value=\"Productos%20") + e.id + QStringLiteral("\"/></prodname>");
        x += QStringLiteral("<subprodname><ES value=\"Medidas%20") + e.id + QStringLiteral("\"/></subprodname>");
        x += words(e.id) + QStringLiteral("<categories>");
        for (const CategorySpec &c : e.categories) {
            x += QStringLiteral("<category id=\"") + c.id + QStringLiteral("\" code=\"code") + c.id +
                 QStringLiteral("\" url=\"\"") + encodedAttribute("launchurl", c.launchurl) +
                 QStringLiteral(" priceurl=\"\" image=\"") + c.image + QStringLiteral("\" ico=\"\">") + words(c.id) +
                 QStringLiteral("<products>");
            for (const ProductSpec &p : c.products) {
                x += QStringLiteral("<product id=\"") + p.id + QStringLiteral("\" code=\"code") + p.id +
                     QStringLiteral("\" url=\"https%3A%2F%2Fexample.com%2Fhelp%2F") + p.id +
                     QStringLiteral("\" image=\"") + p.image + QStringLiteral("\" image_theme=\"\" ico=\"\" minpag=\"") +
                     QString::number(p.minpag) + QStringLiteral("\" maxpag=\"100\" incpag=\"2\" precio_base=\"") +
                     QString::number(double(p.base)).replace(QLatin1Char('.'), QLatin1Char(',')) +
                     QStringLiteral("\" precio_pag_extra=\"0,5\" peso_base=\"500\" peso_pag_extra=\"10\" apptype=\"") +
                     QString::number(p.apptype) + QLatin1Char('"') + encodedAttribute("launchurl", p.launchurl) +
                     encodedAttribute("acabados", p.acabados) + encodedAttribute("templates_prices", p.templatesPrices) +
                     QLatin1Char('>') + words(p.id) + QStringLiteral("<temas>");
                for (const QString &t : p.themes)
                    x += QStringLiteral("<tema id=\"") + t + QStringLiteral("\"/>");
                x += QStringLiteral("</temas><tapa><templates/></tapa><cos><templates><simples/><dobles/></templates>"
                                    "</cos></product>");
            }
            x += QStringLiteral("</products></category>");
        }
        x += QStringLiteral("</categories></entorno>");
    }
    x += QStringLiteral("</entornos>\n");
    return x.toUtf8();
}

QByteArray pngOf(QColor colour, int w, int h)
{
    QImage im(w, h, QImage::Format_ARGB32);
    im.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "PNG");
    return bytes;
}

// The same seed and size give the same pixels. Random noise hardly compresses, so the file is
// large for its dimensions; JPEG alters the pixels, so they cannot be compared one by one
// afterwards.
QByteArray noiseJpeg(quint32 seed, int w, int h)
{
    QImage im(w, h, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.setPixel(x, y, random.generate());
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 95);
    return bytes;
}

bool clickBrowserTool(TWNDSelectDirectory *browser, const QString &name)
{
    // The bar sits in the main window's tool area while the step shows it.
    TBitmapSpeedButton *b = browser ? browser->LEines()->findChild<TBitmapSpeedButton *>(name) : nullptr;
    if (!b || !b->isVisible())
        return false;
    WindowTestEnvironment::clickOver(b);
    return true;
}

// The halves are whole numbers, so a 4 by 4 picture is read at (2, 2). A null picture gives an
// invalid colour.
QColor centreOf(const QImage &picture)
{
    if (picture.isNull())
        return QColor();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

} // namespace wizardtest

// Waits until waitMs answers false and takes no job from the list, so requests stay in
// LWebResPending for pending() and deliver() to handle.
void HeldDownloader::Execute()
{
    while (waitMs(100)) {
    }
}

WizardEnvironment::WizardEnvironment(std::initializer_list<testsupport::LabServerWithFiles::File> extra)
    : m_workers([](SessionWorkerKind kind) -> std::unique_ptr<TSessionWorker> {
          // The other workers are the program's own (the factory is set,
          // so createSessionWorker would come back here).
          switch (kind) {
          case SessionWorkerKind::downloader:
              return std::make_unique<HeldDownloader>();
          case SessionWorkerKind::resizer:
              return std::make_unique<TResizer>();
          case SessionWorkerKind::uploader:
              return std::make_unique<TUploader>();
          case SessionWorkerKind::spellchecker:
              return std::make_unique<TSpellChecker>();
          case SessionWorkerKind::imageloader:
              return std::make_unique<TImageLoader>();
          }
          return nullptr;
      }),
      m_catalogueHandlers(CataloguePictureHandlers{}), m_wizardHooks(WizardHooks{})
{
    // The server comes first, since startServer also points the server client at it. The test's
    // own files are set after the stored ones, so for a shared name the test's file is the last
    // one set.
    m_server = &startServer({});
    const QDir store(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/wizard"));
    for (const QString &name : store.entryList(QDir::Files))
        m_server->setFile(name, testsupport::readFile(store.filePath(name)));
    for (const auto &f : extra)
        m_server->setFile(f.name, f.bytes);
    main = shownMainWindow();
    TSession *s = TSession::instance();
    // The session is filled in directly, without a sign-in. fetchCatalogue sends storeid and
    // substoreid, and the province's zona "1" is the name of the one zone in the tariff below, so
    // those two change together.
    s->userid = QStringLiteral("U1");
    s->storeid = QStringLiteral("ST1");
    s->substoreid = QStringLiteral("SUB1");
    s->magento->xmldata = QStringLiteral("<data><token>secret-account-token</token></data>");
    s->magento->provinciapredef->name = QStringLiteral("Barcelona");
    s->magento->provinciapredef->zona = QStringLiteral("1");
    s->magento->provinciapredef->vat = 21;
    s->magento->tarifa = QStringLiteral("<tarifa><zones><zona><name>1</name><limits><limit><kg>100000</kg>"
                                        "<fixe>5</fixe></limit></limits></zona></zones></tarifa>");
    start = new StartScreenStep;
    setProgramWindow(QStringLiteral("TWNDMain"), start);
    entornos = new TWNDSelEntorno;
    setProgramWindow(QStringLiteral("TWNDSelEntorno"), entornos);
    price = new TWNDprice;
    setProgramWindow(QStringLiteral("TWNDprice"), price);
    finishes = new TWNDSelAcabados;
    setProgramWindow(QStringLiteral("TWNDSelAcabados"), finishes);
    themes = new Twndseltema;
    setProgramWindow(QStringLiteral("Twndseltema"), themes);
    products = new Twndselprod;
    setProgramWindow(QStringLiteral("Twndselprod"), products);
    const QString pictures = photos.path();
    // Set before the pictures step is made. It ignores which shell folder is asked for and answers
    // with the test's photos folder.
    setShellFolderHook([pictures](int) { return pictures; });
    images = new TWNDAuto3;
    setProgramWindow(QStringLiteral("TWNDAuto3"), images);
    // Skinned as the main window's store look skins it.
    images->LoadRes(main->resourceFolder());
    // The program's start-up binds the wizard's handlers once its windows
    // exist; the guards above put them back.
    connectWizardWindows();
    show(start);
}

namespace wizardtest {

// Uses the picture handlers bound at the moment of the call, so connectWizardWindows() or a test's
// own handlers must come first. The new catalogue takes the place of s->store: a caller with
// choices from the old one drops them beforehand, as loadStore does.
void fetchCatalogue(bool jng)
{
    TSession *s = TSession::instance();
    const CataloguePictureHandlers h = cataloguePictureHandlers();
    ServerCallScope call;
    s->store = THttpUtil::instance()->GetProducts(
        QStringLiteral("DESKTOP"), s->storeid, s->substoreid, s->isadmin, h.OnImageStoreGetted, h.OnImageEntornoGetted,
        h.OnIcoEntornoGetted, h.OnImageCatGetted, h.OnIcoCatGetted, h.OnImageProdGetted, h.OnProdThemeImageGetted,
        h.OnIcoprodGetted, jng, true);
}

} // namespace wizardtest

WizardEnvironment::~WizardEnvironment()
{
    setShellFolderHook(nullptr);
}

void WizardEnvironment::loadStore()
{
    TSession *s = TSession::instance();
    // The choices point into the catalogue that goes.
    s->prod = nullptr;
    s->entorno = nullptr;
    wizardtest::fetchCatalogue(false);
}

void WizardEnvironment::loadStore(const QByteArray &reply)
{
    // The reply stays on the server, so later catalogue requests get it too, until another is set.
    m_server->setFile(QStringLiteral("Getproducts.xml"), reply);
    loadStore();
}

void WizardEnvironment::loadFinishes()
{
    loadFinishesCatalogue();
}

void WizardEnvironment::loadThemes()
{
    loadMainThemes();
}

// Loads catalogue, finishes and themes first and only then chooses, because loadStore clears the
// product and the environment. The catalogue has a single book: product P1 in category C1 of
// environment E1. Existing configuration objects are kept and only imasperpage is changed in them.
void WizardEnvironment::chooseBook(int photosPerPage)
{
    TSession *s = TSession::instance();
    if (!s->genconfig)
        s->genconfig = std::make_unique<TGenconfig>();
    if (!s->genconfig->data)
        s->genconfig->data = std::make_unique<TConfigData>();
    s->genconfig->data->imasperpage = photosPerPage;
    main->resize(1280, 800);
    using namespace wizardtest;
    const ProductSpec p{QStringLiteral("P1"), QStringLiteral("p1.png"), {QStringLiteral("M2")}};
    loadStore(productsReply(
        {{QStringLiteral("E1"), QStringLiteral("e1.png"), {{QStringLiteral("C1"), QStringLiteral("c1.png"), {p}}}}}));
    loadFinishes();
    loadThemes();
    s->entorno = s->FindEntorno(QStringLiteral("E1"));
    s->prod = s->Findproduct(QStringLiteral("P1"));
    s->theme = s->FindTheme(QStringLiteral("T2"));
    if (!s->prod || !s->theme) {
        ADD_FAILURE() << "the book or its theme is missing";
        return;
    }
    bookPages(20, 100, 2, 0, 1.0f);
    s->prod->auto_info.disabled = false;
    s->prod->manual_info.disabled = false;
}

// Needs a chosen product. The values go into the catalogue's own product object, so the next
// loadStore loses them.
void WizardEnvironment::bookPages(int min, int max, int inc, int firstLast, float perPage)
{
    TWebproduct *p = TSession::instance()->prod;
    p->minpag = min;
    p->maxpag = max;
    p->incpag = inc;
    p->FirstLastSimple = firstLast;
    p->IMAS_PER_PAGE_OPTIMUS = perPage;
}

// Asks the themes step for its templates, then creates or overwrites the local files as stubs, so
// that the three names exist whatever the server sent. False means the request failed or a file
// could not be written.
bool WizardEnvironment::fetchThemeTemplates()
{
    if (!themes->GetTemplates())
        return false;
    for (const char *name : {"demo_portada", "demo_simples", "demo_dobles"}) {
        const QString file =
            TSession::GetAppDir() + QStringLiteral("TEMPLATES/") + QLatin1String(name) + QStringLiteral(".xml");
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write("<xml/>") != 6)
            return false;
    }
    return true;
}

// With the folder gone, a later fetch cannot be met from files kept there. A missing folder does
// no harm, as the result is not looked at.
void WizardEnvironment::forgetServerCache()
{
    QDir(TSession::GetAppDir() + QStringLiteral("CACHE")).removeRecursively();
}

// A step already current is left as it is, without another change. Otherwise the answer is read
// after events have run, and false means that the step did not become or stay current.
bool WizardEnvironment::show(TBookForm *step)
{
    if (main->currentform == step)
        return true;
    ChangeStep(main->currentform, step);
    QCoreApplication::processEvents();
    return main->currentform == step;
}

// The list is copied while its lock is held, so the result is a snapshot: jobs queued later are
// missing and delivered ones remain in it. Empty when the session has no downloader.
QList<WebResourcePtr> WizardEnvironment::pending() const
{
    QList<WebResourcePtr> jobs;
    TDownloader *getter = TSession::instance()->getter;
    if (!getter)
        return jobs;
    TThreadObjectList<TWebResource>::Locker lock(getter->LWebResPending);
    for (const WebResourcePtr &job : getter->LWebResPending)
        jobs.append(job);
    return jobs;
}

// Plays the downloader's part: hands over the bytes, finalises the job and takes it off the
// pending list. Finalize runs before the lock is taken, so a handler can use the list itself.
void WizardEnvironment::deliver(const WebResourcePtr &job, const QByteArray &bytes, bool cancel)
{
    const WebResourcePtr keep = job; // the handler drops the item's reference
    keep->st = bytes;
    keep->Finalize(cancel);
    if (TDownloader *getter = TSession::instance()->getter) {
        TThreadObjectList<TWebResource>::Locker lock(getter->LWebResPending);
        getter->LWebResPending.Remove(keep.get());
    }
}

QString WizardEnvironment::log() const
{
    bool error = false;
    return TSession::instance()->GetLog(error);
}

// Searches from the newest line back for one whose text after its first tab and space starts with
// text. True when the line above it is the error marker, false when it is not, nullopt when no
// line matches. A marker line followed by "10:00", a tab and " Cannot open" makes
// loggedError("Cannot") true.
std::optional<bool> WizardEnvironment::loggedError(const QString &text) const
{
    const QStringList lines = log().split(QStringLiteral("\r\n"));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const qsizetype tab = lines[i].indexOf(QStringLiteral("\t "));
        if (tab >= 0 && lines[i].mid(tab + 2).startsWith(text))
            return i > 0 && lines[i - 1] == QLatin1String("****ERROR*****");
    }
    return std::nullopt;
}

QStringList WizardEnvironment::actions() const
{
    QStringList out;
    for (const QJsonValue &v : m_server->requests())
        out << v.toObject().value(QStringLiteral("action")).toString();
    return out;
}

QUrlQuery WizardEnvironment::lastQuery(const QString &action) const
{
    const QJsonArray r = m_server->requests(action);
    return r.isEmpty() ? QUrlQuery() : QUrlQuery(r.last().toObject().value(QStringLiteral("query")).toString());
}

// The recorded body is base64 text, because JSON strings cannot hold raw bytes. An empty result
// can also mean that the action was not requested.
QByteArray WizardEnvironment::lastBody(const QString &action) const
{
    const QJsonArray r = m_server->requests(action);
    return r.isEmpty() ? QByteArray()
                       : QByteArray::fromBase64(r.last().toObject().value(QStringLiteral("body")).toString().toLatin1());
}

// The text must match exactly and the first match wins. Null comes back after the failure is
// recorded, so the caller checks it before use.
TBitmapSpeedButton *WizardEnvironment::button(const QList<TBitmapSpeedButton *> &list, const QString &text)
{
    for (TBitmapSpeedButton *b : list)
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

QStringList WizardEnvironment::captions(const QList<TBitmapSpeedButton *> &list)
{
    QStringList out;
    for (const TBitmapSpeedButton *b : list)
        out << b->text();
    return out;
}

// LDummy being shown is taken as the sign of waiting. isVisible also depends on its parents, so a
// hidden parent reads as not busy.
bool WizardEnvironment::busy() const
{
    return main->LDummy()->isVisible();
}
