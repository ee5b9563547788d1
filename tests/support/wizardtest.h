#pragma once

// The wizard's test fixture: the window test environment with the
// laboratory server serving tests/data/wizard, the main window shown, the
// wizard's steps and the price box registered as the program registers
// them, a downloader that holds every download until the test delivers it,
// and catalogue replies made from short descriptions.

#include "windowtest.h"

#include "hookguards.h"
#include "ubitmapspeedbutton.h"
#include "uimagecontrols.h"
#include "usession.h"
#include "usessionworkers.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwebtheme.h"
#include "uwndprice.h"
#include "uwndselacabados.h"
#include "uwndselentorno.h"
#include "uwndselprod.h"
#include "uwndseltema.h"
#include "wizardhooks.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <initializer_list>
#include <optional>

class TWNDSelectDirectory;

namespace wizardtest {

// A catalogue reply described shortly: each item's name is "Name <id>" and
// its description "Desc <id>" (Spanish; "EN <id>" and "CA <id>" in the
// other languages); pictures are named by image.
struct ProductSpec
{
    QString id;
    QString image;
    QStringList themes;        // its main themes
    QString acabados;          // its finishes, as the reply's XML
    QString templatesPrices;   // its template surcharges, as the reply's XML
    QString launchurl;
    int apptype = 0;
    int minpag = 20;
    float base = 20;
};
struct CategorySpec
{
    QString id;
    QString image;
    QList<ProductSpec> products;
    QString launchurl;
};
struct EnvironmentSpec
{
    QString id;
    QString image;
    QList<CategorySpec> categories;
    QString launchurl;
};
QByteArray productsReply(const QList<EnvironmentSpec> &environments, const QString &storeImage = QString());

// A PNG of one colour.
QByteArray pngOf(QColor colour, int w = 60, int h = 40);
// A JPEG photo of noise, the same for the same seed: large enough for the
// photo browser, which lists only files above 10 KB.
QByteArray noiseJpeg(quint32 seed, int w = 160, int h = 120);
// The colour in the middle of a shown picture.
QColor centreOf(const QImage &picture);
// A button of the photo browser's selection tool bar (BSelecAll,
// BUnselectAll, BInvertSelec) clicked where it is shown; false when the
// bar does not show it.
bool clickBrowserTool(TWNDSelectDirectory *browser, const QString &name);
// The catalogue fetched into the session as the login does, its pictures
// going to the handlers bound (jng: the pictures asked as JNG).
void fetchCatalogue(bool jng);

} // namespace wizardtest

// A downloader that downloads nothing: the jobs stay queued, in order, until
// a test delivers them (WizardEnvironment::deliver).
class HeldDownloader : public TDownloader
{
protected:
    void Execute() override;
};

class WizardEnvironment : public WindowTestEnvironment
{
public:
    // The files of tests/data/wizard, and the extra replies.
    explicit WizardEnvironment(std::initializer_list<testsupport::LabServerWithFiles::File> extra = {});
    ~WizardEnvironment();

    TSession *session() const { return TSession::instance(); }
    testsupport::LabServerWithFiles &server() { return *m_server; }

    // The catalogue loaded as the start screen loads it, with the wizard's
    // picture handlers; with a reply, that reply first.
    void loadStore();
    void loadStore(const QByteArray &reply);
    // The session's finishes and main themes loaded as the steps load them.
    void loadFinishes();
    void loadThemes();

    // The road to the image selection step as the steps before it leave
    // it: a store of one book P1 (environment E1, category C1, main theme
    // M2) with the finishes and main themes loaded, the book and its theme
    // T2 chosen, both layout modes offered, the photo browser showing
    // photosPerPage photos a page and the main window at 1280 × 800.
    void chooseBook(int photosPerPage);
    // The chosen book's page range and photos per page.
    void bookPages(int min, int max, int inc, int firstLast, float perPage);
    // The theme's templates fetched as the theme step fetches them, with
    // their files in place as an earlier installation leaves them; whether
    // the fetch worked.
    bool fetchThemeTemplates();

    // The server client answers a failed request from its cache copy of an
    // earlier reply; a test of the failure forgets the copies first.
    void forgetServerCache();

    // step becomes the current step, as the main window switches.
    bool show(TBookForm *step);

    // The download jobs queued, front first.
    QList<WebResourcePtr> pending() const;
    // The downloader's work on one job: data, done, out of the queue.
    void deliver(const WebResourcePtr &job, const QByteArray &bytes, bool cancel = false);

    // The session's log, the action names the laboratory saw in order, and
    // the query of the last request of an action.
    QString log() const;
    // Whether the last log line that starts with text is marked as an
    // error; nothing when there is no such line.
    std::optional<bool> loggedError(const QString &text) const;
    QStringList actions() const;
    QUrlQuery lastQuery(const QString &action) const;
    QByteArray lastBody(const QString &action) const;

    // The button of a choice list whose caption is text; null (and a
    // failure) when there is none.
    static TBitmapSpeedButton *button(const QList<TBitmapSpeedButton *> &list, const QString &text);
    static QStringList captions(const QList<TBitmapSpeedButton *> &list);

    // What the main window's busy state is now.
    bool busy() const;

    Twndscreencontroller *main = nullptr;
    TWNDSelEntorno *entornos = nullptr;
    Twndselprod *products = nullptr;
    TWNDSelAcabados *finishes = nullptr;
    Twndseltema *themes = nullptr;
    TWNDprice *price = nullptr;
    // The start screen and the image selection step, as plain steps.
    TBookForm *start = nullptr;
    TBookForm *images = nullptr;
    // The customer's special folders (pictures, desktop, documents) as the
    // photo source browser finds them: this folder, never the machine's.
    QTemporaryDir photos;

private:
    SessionWorkerFactoryGuard m_workers;
    CataloguePictureHandlersGuard m_catalogueHandlers;
    WizardHooksGuard m_wizardHooks;
    testsupport::LabServerWithFiles *m_server = nullptr;
};
