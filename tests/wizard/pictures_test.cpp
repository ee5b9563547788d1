// The catalogue's pictures in the wizard's steps: how an item's picture is
// found (kept file, a download that has its data, the download queue), what
// the download handlers keep and show, and the theme step's template fetch
// and the finishes' download handlers that the product step relies on.
#include "wizardtest.h"

#include "errorof.h"
#include "packedimage.h"
#include "uhttputil.h"
#include "ubasepage.h"
#include "usettings.h"
#include "uwebacabado.h"
#include "uwebtemplate.h"
#include "uwndconfirmproductchange.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {

using namespace wizardtest;

// The picture name is the id in lower case plus ".png", so "P1" gives "p1.png". The tests below
// look for their kept files under exactly these names.
ProductSpec pictureProduct(const char *id)
{
    return ProductSpec{QString::fromLatin1(id), QString::fromLatin1(id).toLower() + QStringLiteral(".png"),
                       {QStringLiteral("M1")}};
}

// E1 with the category C1 (P1, P2) and C2 (P3); E2 with C3 (P4).
QList<EnvironmentSpec> pictureStore()
{
    // No two entries share a picture name, so a file kept for one item can never satisfy another.
    // C1 has two products and C2 a single one, a difference the tests use when they click a
    // category.
    return {{QStringLiteral("E1"), QStringLiteral("e1.png"),
             {{QStringLiteral("C1"), QStringLiteral("c1.png"), {pictureProduct("P1"), pictureProduct("P2")}},
              {QStringLiteral("C2"), QStringLiteral("c2.png"), {pictureProduct("P3")}}}},
            {QStringLiteral("E2"), QStringLiteral("e2.png"),
             {{QStringLiteral("C3"), QStringLiteral("c3.png"), {pictureProduct("P4")}}}}};
}

// Writes a file as if an earlier download had kept it. WriteOnly truncates, so a file already
// there under that name is replaced, and the data is flushed when f goes out of scope.
void keepFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    // Several tests delete the PRODUCTS folder first, and QFile::open does not create missing
    // folders.
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(name));
    // A failed ASSERT returns from this helper only. The calling test runs on, with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Fixture for the picture tests. The accessors read the step's widgets at the moment of the call
// and cache nothing, so they stay right after the step has been shown again.
class CataloguePictures : public ::testing::Test
{
protected:
    Twndselprod *step() const { return env.products; }
    // The folder name is appended without a separator, so this relies on GetAppDir() ending in
    // one.
    QString products() const { return TSession::GetAppDir() + QStringLiteral("PRODUCTS"); }

    // The store loaded, E1 chosen and the product step shown.
    void openProducts()
    {
        env.loadStore(productsReply(pictureStore(), QStringLiteral("store.png")));
        TSession *s = env.session();
        // The environment has to be looked up after the store is loaded, and set before the step
        // is shown, because the step opens on the categories of s->entorno.
        s->entorno = s->FindEntorno(QStringLiteral("E1"));
        ASSERT_TRUE(env.show(step()));
    }
    // Finds a button by its caption, such as "Name C1". After a change to EN the caption reads "EN
    // C1" and this lookup no longer matches, so tests fetch their buttons before changing the
    // language.
    TBitmapSpeedButton *categoryButton(const char *id) const
    {
        return WizardEnvironment::button(step()->LButCats, QStringLiteral("Name ") + QLatin1String(id));
    }
    TBitmapSpeedButton *productButton(const char *id) const
    {
        return WizardEnvironment::button(step()->LButProducts, QStringLiteral("Name ") + QLatin1String(id));
    }
    // One colour is enough to tell which picture is on screen, since the tests give each source
    // its own colour. Use it where a picture is expected; an empty display is tested with isNull()
    // on the bitmap.
    QColor shown() const { return centreOf(step()->Ima()->Bitmap()); }
    // isVisible() is true only when the parents are visible too, so this tells something only
    // while the product step is the one shown.
    bool waiting() const { return step()->TImawait()->isVisible(); }

    WizardEnvironment env;
};

// The one rule for every catalogue picture, over a category's and a
// product's picture as the customer's click shows them.
TEST_F(CataloguePictures, AnItemsPictureComesFromItsFileItsFinishedDownloadOrTheFrontOfTheQueue)
{
    enum class Kind { category, product };
    // What must come out of each state: emptyName and noJob show nothing and do not wait, keptFile
    // shows the file, jobWithData shows the job's bytes, and queued shows nothing, waits and moves
    // the job to the front.
    enum class State { emptyName, keptFile, jobWithData, queued, noJob };
    const struct
    {
        const char *label;
        Kind kind;
        State state;
    } cases[] = {
        {"category, no picture name", Kind::category, State::emptyName},
        {"category, kept file", Kind::category, State::keptFile},
        {"category, download done", Kind::category, State::jobWithData},
        {"category, to download", Kind::category, State::queued},
        {"category, download ended without a file", Kind::category, State::noJob},
        {"product, no picture name", Kind::product, State::emptyName},
        {"product, kept file", Kind::product, State::keptFile},
        {"product, download done", Kind::product, State::jobWithData},
        {"product, to download", Kind::product, State::queued},
        {"product, download ended without a file", Kind::product, State::noJob},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A picture kept in one round would decide the next. With the c1.png of the "kept file"
        // row still there, the "download done" row would find dark green instead of its dark cyan.
        QDir(products()).removeRecursively();
        env.show(env.start);
        openProducts();
        // Session items are looked up again in each round, after openProducts has reloaded the
        // store, so that no pointer or emptied field of the previous round is carried over.
        TSession *s = env.session();
        TWebproduct *p1 = s->Findproduct(QStringLiteral("P1"));
        ASSERT_TRUE(p1);
        TWebproductcat *c1 = p1->pare;
        // References into the item itself, not copies: clearing the name or resetting the job
        // below changes what the step sees when the button is clicked.
        QString &image = c.kind == Kind::category ? c1->image : p1->image;
        WebResourcePtr &job = c.kind == Kind::category ? c1->image_stream : p1->image_stream;
        // The item has its job as soon as the catalogue is loaded, before any click has asked for
        // the picture.
        ASSERT_TRUE(job);
        // Another picture waits in the queue before it.
        TWebproductcat *c2 = s->Findproduct(QStringLiteral("P3"))->pare;
        // With C2's picture already queued, being first in the queue differs from merely being in
        // it.
        s->AddWebResource(c2->image_stream);
        switch (c.state) {
        case State::emptyName:
            image.clear();
            break;
        case State::keptFile:
            keepFile(products(), image, pngOf(Qt::darkGreen));
            break;
        case State::jobWithData:
            // The job is finished by hand, with its bytes in st, instead of through env.deliver.
            // The row needs a job that holds data while no file was put in the folder beforehand.
            job->st = pngOf(Qt::darkCyan);
            job->CancelGetted();
            job->Finalize(false);
            break;
        case State::queued:
            break;
        case State::noJob:
            job.reset();
            break;
        }
        // Taken after the state is set, so it is null in the noJob rows. In the others this shared
        // pointer keeps the job comparable even if the item lets go of it during the clicks.
        const WebResourcePtr asked = job;
        // The product buttons depend on the chosen category, so the product rows click C1 as well.
        // That click asks for C1's picture, and P1's must then move ahead of it: P1, C1, then C2.
        WindowTestEnvironment::clickOver(categoryButton("C1"));
        if (c.kind == Kind::product)
            WindowTestEnvironment::clickOver(productButton("P1"));
        const QList<WebResourcePtr> queue = env.pending();
        switch (c.state) {
        case State::emptyName:
        case State::noJob:
            EXPECT_TRUE(step()->Ima()->Bitmap().isNull());
            // In the product rows C1's picture is still to be downloaded, so the click on C1
            // starts a wait that the click on P1 has to end.
            EXPECT_FALSE(waiting());
            break;
        case State::keptFile:
            EXPECT_EQ(shown(), QColor(Qt::darkGreen));
            EXPECT_FALSE(waiting());
            break;
        case State::jobWithData:
            EXPECT_EQ(shown(), QColor(Qt::darkCyan));
            EXPECT_FALSE(waiting());
            break;
        case State::queued:
            EXPECT_TRUE(step()->Ima()->Bitmap().isNull());
            EXPECT_TRUE(waiting());
            EXPECT_EQ(step()->TImawait()->text(), "Leyendo...");
            ASSERT_FALSE(queue.isEmpty());
            EXPECT_EQ(queue.first(), asked);
            // Asking for a picture reorders the queue without dropping what was waiting there.
            EXPECT_TRUE(queue.contains(c2->image_stream));
            break;
        }
        // An item without a picture name still has a job, and that job must not be queued. In the
        // noJob rows there is nothing to look for, hence the test of asked.
        if (c.state != State::queued && asked)
            EXPECT_FALSE(queue.contains(asked));
        if (c.kind == Kind::product && c.state == State::queued)
            WindowTestEnvironment::screenshot(env.main, QStringLiteral("picture-waiting"));
    }
}

// The product change confirmation waits for pictures it has asked for: both
// products' pictures go to the front of the queue, the new one first.
TEST_F(CataloguePictures, TheProductChangeConfirmationAsksFirstForBothProductsPictures)
{
    // Without kept files, P1 and P2 both have to be downloaded.
    QDir(products()).removeRecursively();
    env.loadStore(productsReply(pictureStore()));
    TSession *s = env.session();
    TWebproduct *current = s->Findproduct(QStringLiteral("P1"));
    TWebproduct *offered = s->Findproduct(QStringLiteral("P2"));
    TWebproduct *kept = s->Findproduct(QStringLiteral("P3"));
    ASSERT_TRUE(current && offered && kept && current->image_stream && offered->image_stream);
    // The session's product is the current one of the comparison, while the argument of Init is
    // the one offered in its place.
    s->prod = current;
    // Another picture waits in the queue before them.
    s->AddWebResource(kept->pare->image_stream);
    // A product whose picture is kept waits for nothing.
    keepFile(products(), kept->image, pngOf(Qt::darkGreen));

    Twndconfirmproductchange dialog;
    dialog.Init(offered);
    const QList<WebResourcePtr> queue = env.pending();
    // Guards the indexed reads below. The three expected entries are P2's picture, P1's picture
    // and C2's, which was queued earlier.
    ASSERT_GE(queue.size(), 3);
    EXPECT_EQ(queue[0], offered->image_stream);
    EXPECT_EQ(queue[1], current->image_stream);
    // The dialog is never shown, so isVisible() would be false for its labels in any case.
    // isHidden() tells whether a label itself was hidden.
    EXPECT_FALSE(dialog.label(QStringLiteral("TImawaitActual"))->isHidden());
    EXPECT_FALSE(dialog.label(QStringLiteral("TImawaitNou"))->isHidden());

    // A download that ended without its file leaves no endless wait.
    offered->image_stream.reset();
    // Showing the kept product first hides the label, so the next Init with P2 proves that an item
    // with neither file nor job does not bring the wait back.
    dialog.Init(kept);
    EXPECT_TRUE(dialog.label(QStringLiteral("TImawaitNou"))->isHidden());
    dialog.Init(offered);
    EXPECT_TRUE(dialog.label(QStringLiteral("TImawaitNou"))->isHidden());
    s->prod = nullptr;
}

// The opening picture follows a different rule from the clicked ones: a job's data is ignored and
// only a kept file counts.
TEST_F(CataloguePictures, TheStepsOpeningPictureIsNeverTakenFromADownloadInFlight)
{
    // The environment's picture at the product step's opening: a download
    // that has its data already is asked for again.
    env.loadStore(productsReply(pictureStore()));
    TSession *s = env.session();
    s->entorno = s->FindEntorno(QStringLiteral("E1"));
    const WebResourcePtr job = s->entorno->image_stream;
    ASSERT_TRUE(job);
    // The same finished state as the jobWithData rows above, where a click shows the bytes at
    // once. Here the display must stay empty and the step must wait.
    job->st = pngOf(Qt::darkCyan);
    job->CancelGetted();
    job->Finalize(false);
    ASSERT_TRUE(env.show(step()));
    EXPECT_TRUE(step()->Ima()->Bitmap().isNull());
    EXPECT_TRUE(waiting());
    ASSERT_FALSE(env.pending().isEmpty());
    // It is the same job that goes to the front again, not a new one made for the second request.
    EXPECT_EQ(env.pending().first(), job);
    // Kept, the file is shown.
    env.show(env.start);
    // The step was left just before this, because the opening picture is chosen when the step is
    // shown. Writing the file while the step was open would not test that choice.
    keepFile(products(), QStringLiteral("e1.png"), pngOf(Qt::darkYellow));
    ASSERT_TRUE(env.show(step()));
    EXPECT_EQ(shown(), QColor(Qt::darkYellow));
    EXPECT_FALSE(waiting());
}

TEST_F(CataloguePictures, AnArrivingPictureIsKeptAndShownOnlyForTheItemOnScreen)
{
    openProducts();
    TSession *s = env.session();
    TWebproduct *p1 = s->Findproduct(QStringLiteral("P1"));
    TWebproduct *p2 = s->Findproduct(QStringLiteral("P2"));
    // The items forget their jobs once these are delivered. These copies keep the jobs alive, so
    // that the raw addresses collected in confirmed can still be compared at the end.
    const WebResourcePtr job1 = p1->image_stream;
    const WebResourcePtr job2 = p2->image_stream;
    // Every product picture that arrives is handed on to the product change
    // confirmation.
    QList<TObject *> confirmed;
    // The sender passed to the hook is the download job, not the product, which is why the
    // expected list below is made of job addresses.
    ConfirmProductImageHookGuard confirm([&](TObject *sender, bool) { confirmed.append(sender); });
    WindowTestEnvironment::clickOver(categoryButton("C1"));
    WindowTestEnvironment::clickOver(productButton("P1"));
    ASSERT_TRUE(waiting());
    // P2's picture is not on screen: kept, not shown.
    s->AddWebResource(job2);
    env.deliver(job2, pngOf(Qt::darkBlue));
    EXPECT_TRUE(QFile::exists(products() + QStringLiteral("/p2.png")));
    // P1 is on screen and still waiting, so P2's arrival must neither fill the display nor end the
    // wait.
    EXPECT_TRUE(step()->Ima()->Bitmap().isNull());
    EXPECT_TRUE(waiting());
    EXPECT_FALSE(p2->image_stream); // the item forgets its finished job
    // P1's is, marked and packed as the downloader leaves a picture.
    QBuffer packed;
    packed.open(QIODevice::ReadWrite);
    packed.write(pngOf(Qt::darkRed));
    QString mime = QStringLiteral("image/png");
    PackImageResource(mime, packed);
    // PackImageResource rewrites the buffer in place and puts a '?' in front. The assertion makes
    // sure that the delivery below really carries marked data and not a plain PNG.
    ASSERT_EQ(packed.data().front(), '?');
    env.deliver(job1, packed.data());
    EXPECT_TRUE(QFile::exists(products() + QStringLiteral("/p1.png")));
    EXPECT_EQ(shown(), QColor(Qt::darkRed));
    EXPECT_FALSE(waiting());
    // Both arrivals are listed in the order of delivery, P2 before P1, although P2 was not on
    // screen when it came.
    EXPECT_EQ(confirmed, (QList<TObject *>{job2.get(), job1.get()}));
    // Shown again later, P2's picture comes from its file.
    WindowTestEnvironment::clickOver(productButton("P2"));
    EXPECT_EQ(shown(), QColor(Qt::darkBlue));
    // And P1's from its kept, marked file.
    WindowTestEnvironment::clickOver(productButton("P1"));
    EXPECT_EQ(shown(), QColor(Qt::darkRed));
    // A cancelled download keeps nothing and shows nothing.
    TWebproduct *p3 = s->Findproduct(QStringLiteral("P3"));
    const WebResourcePtr job3 = p3->image_stream;
    WindowTestEnvironment::clickOver(categoryButton("C2"));
    // C2 holds a single product, and clicking the category already selects it, so P3 is on screen
    // without a product click.
    ASSERT_EQ(s->prod, p3);
    env.deliver(job3, pngOf(Qt::darkGray), true);
    EXPECT_FALSE(QFile::exists(products() + QStringLiteral("/p3.png")));
    // The cancelled delivery does not end the wait either: the display stays as it was before.
    EXPECT_TRUE(waiting());
}

TEST_F(CataloguePictures, ADownloadThatIsNoPictureShowsNothingAndTheKeptFileGoes)
{
    openProducts();
    TSession *s = env.session();
    TWebproduct *p1 = s->Findproduct(QStringLiteral("P1"));
    const WebResourcePtr job = p1->image_stream;
    WindowTestEnvironment::clickOver(categoryButton("C1"));
    WindowTestEnvironment::clickOver(productButton("P1"));
    // The wait must have begun before the file below is written. Had p1.png existed at the click,
    // the step would have shown it and never waited.
    ASSERT_TRUE(waiting());
    // A file of an earlier session under that name.
    keepFile(products(), QStringLiteral("p1.png"), pngOf(Qt::darkRed));
    // The delivery itself is not cancelled; only its content is wrong. The handler therefore has
    // to judge the bytes, not just the way the download ended.
    env.deliver(job, QByteArray("<html>Service unavailable</html>"));
    EXPECT_TRUE(step()->Ima()->Bitmap().isNull());
    EXPECT_FALSE(waiting());
    EXPECT_FALSE(QFile::exists(products() + QStringLiteral("/p1.png")));
    // The comparison with a set optional asks for two things: that the message was logged, and
    // that it was logged as an error.
    EXPECT_EQ(env.loggedError(QStringLiteral("OnImageProdGetted: no picture for p1.png")), std::optional<bool>(true));
    // The step stays usable.
    WindowTestEnvironment::clickOver(productButton("P2"));
    EXPECT_EQ(s->prod, s->Findproduct(QStringLiteral("P2")));
    EXPECT_TRUE(env.main->BNext()->Enabled());
}

TEST_F(CataloguePictures, APictureNameFromTheCatalogueIsKeptUnderItsBareName)
{
    // Names that reach out of the folder are kept inside it, by their last
    // part.
    QList<EnvironmentSpec> store = pictureStore();
    // Joined to PRODUCTS as it stands, this name would lead to the parent of the application
    // folder. The last check of the test looks there, and the one before it in the application
    // folder itself.
    store[0].categories[0].products[0].image = QStringLiteral("../../outside.png");
    // An absolute name is a case of its own, since QDir::filePath returns an absolute path
    // unchanged and ignores the folder.
    store[0].categories[0].products[1].image = QStringLiteral("/tmp/absolute.png");
    env.loadStore(productsReply(store));
    TSession *s = env.session();
    s->entorno = s->FindEntorno(QStringLiteral("E1"));
    // The product step is not opened here: the download handler must keep the files without a step
    // on screen.
    for (const char *id : {"P1", "P2"}) {
        TWebproduct *p = s->Findproduct(QString::fromLatin1(id));
        ASSERT_TRUE(p && p->image_stream);
        const WebResourcePtr job = p->image_stream;
        s->AddWebResource(job);
        env.deliver(job, pngOf(Qt::darkRed));
    }
    EXPECT_TRUE(QFile::exists(products() + QStringLiteral("/outside.png")));
    EXPECT_TRUE(QFile::exists(products() + QStringLiteral("/absolute.png")));
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + QStringLiteral("outside.png")));
    EXPECT_FALSE(QFile::exists(QDir(TSession::GetAppDir()).filePath(QStringLiteral("../outside.png"))));
}

TEST_F(CataloguePictures, ALanguageChangeReTextsTheStepWithoutRebuildingItsButtons)
{
    openProducts();
    TSession *s = env.session();
    WindowTestEnvironment::clickOver(categoryButton("C1"));
    WindowTestEnvironment::clickOver(productButton("P2"));
    // These lists hold the button pointers, so comparing them later proves that the very same
    // widgets are still there, not just equal captions.
    const QList<TBitmapSpeedButton *> cats = step()->LButCats;
    const QList<TBitmapSpeedButton *> prods = step()->LButProducts;
    s->GetLang(QStringLiteral("EN"));
    // Called after the language is loaded, as this is the call that puts the new texts on the
    // existing buttons.
    step()->SetDescription();
    EXPECT_EQ(step()->LButCats, cats);
    EXPECT_EQ(step()->LButProducts, prods);
    EXPECT_EQ(WizardEnvironment::captions(step()->LButCats), QStringList({"EN C1", "EN C2"}));
    EXPECT_EQ(WizardEnvironment::captions(step()->LButProducts), QStringList({"EN P1", "EN P2"}));
    // The description is that of P2, so the product chosen before the language change is still the
    // chosen one.
    EXPECT_TRUE(step()->MDesc()->toPlainText().contains(QStringLiteral("EN desc P2")));
    // The category step too.
    env.show(env.entornos);
    // Taken once the step is shown and before the language goes back to ES, where the captions
    // return from "EN E1" to "Name E1".
    const QList<TBitmapSpeedButton *> envs = env.entornos->LButEntornos;
    s->GetLang(QStringLiteral("ES"));
    env.entornos->SetDescription();
    EXPECT_EQ(env.entornos->LButEntornos, envs);
    EXPECT_EQ(WizardEnvironment::captions(envs), QStringList({"Name E1", "Name E2"}));
}

// ---------------------------------------------------------------- theme templates

TEST_F(CataloguePictures, TheThemesTemplatesReplaceTheThemeListsAndResetTheChoices)
{
    TSession *s = env.session();
    env.loadStore(productsReply(pictureStore()));
    env.loadThemes();
    s->theme = s->FindTheme(QStringLiteral("T1"));
    ASSERT_TRUE(s->theme);
    // Choices and lists of an earlier theme.
    auto *oldCover = new TWebtemplate;
    oldCover->id = QStringLiteral("OLD1");
    auto *oldSingle = new TWebtemplate;
    oldSingle->id = QStringLiteral("OLD2");
    // The old templates stand both in the theme's lists and in the choices. Replacing the lists
    // without resetting the choices would leave the choices pointing to templates that are no
    // longer listed.
    s->LTapaTemplates.fromtheme.LDobles.append(oldCover);
    s->LTapaTemplates.fromtheme.Lsimples.append(oldSingle);
    oldCover->L.append(new TBasePage);
    // The cover choice is a page of the old template rather than the template itself, so it has to
    // be reset along with it.
    s->selectionstapa.template_ = oldCover->L.first();
    s->selectionscos.template_dobles.append(oldCover);
    s->selectionscos.template_simples.append(oldSingle);
    int thumbs = 0;
    CoverColecThumbHookGuard cover([&](TObject *, bool) { ++thumbs; });

    // The lists are already filled when the call returns, so the checks can follow without
    // waiting.
    ASSERT_TRUE(env.themes->GetTemplates());
    EXPECT_FALSE(env.busy());
    EXPECT_EQ(s->selectionstapa.template_, nullptr);
    EXPECT_TRUE(s->selectionscos.template_dobles.isEmpty());
    EXPECT_TRUE(s->selectionscos.template_simples.isEmpty());
    // One entry, and not two, shows that the list was replaced: OLD1 is gone and only the fetched
    // cover is left.
    EXPECT_EQ(s->LTapaTemplates.fromtheme.LDobles.size(), 1);
    EXPECT_TRUE(s->LTapaTemplates.fromtheme.Lsimples.isEmpty()); // the theme's single covers stay empty
    EXPECT_EQ(s->Lcostemplates.fromtheme.Lsimples.size(), 1);
    EXPECT_EQ(s->Lcostemplates.fromtheme.LDobles.size(), 1);
    EXPECT_EQ(s->LTapaTemplates.fromtheme.LDobles.first()->id, "demo_portada");
    const QUrlQuery q = env.lastQuery(QStringLiteral("GetTemplates"));
    EXPECT_EQ(q.queryItemValue("THEMEID"), "T1");
    EXPECT_EQ(q.queryItemValue("STORE"), "ST1");
    // The templates are asked for by theme and store; no product takes part in the request.
    EXPECT_FALSE(q.hasQueryItem("PRODID"));
}

TEST_F(CataloguePictures, ATemplateFetchThatFailsIsLoggedAndGoesOffline)
{
    TSession *s = env.session();
    env.loadStore(productsReply(pictureStore()));
    env.loadThemes();
    s->theme = s->FindTheme(QStringLiteral("T1"));
    // A row with a rule makes the server fail, and a row with a reply changes the file it serves.
    // A dropped connection is logged without the error flag, a refusal or an unreadable reply with
    // it.
    const struct
    {
        const char *label;
        QJsonObject rule;
        QByteArray reply;
        bool errorFlag;
    } cases[] = {
        {"refused", {{"status", 500}}, {}, true},
        {"connection dropped", {{"drop", true}}, {}, false},
        {"a broken reply", {}, "<templates><tapas><template", true},
    };
    const QByteArray original =
        testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/wizard/GetTemplates.xml"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        env.server().reset();
        // Without this, a reply cached in an earlier round could be used and the failure set up
        // for this row would not be met.
        env.forgetServerCache();
        // Each round ends offline, so the flag is raised again here. Otherwise the last check
        // would hold from the second row on without proving anything.
        THttpUtil::instance()->Online = true;
        if (!c.rule.isEmpty()) {
            QJsonObject rule = c.rule;
            rule.insert("action", "GetTemplates");
            rule.insert("times", 0);
            env.server().addRule(rule);
        }
        if (!c.reply.isEmpty())
            env.server().setFile(QStringLiteral("GetTemplates.xml"), c.reply);
        EXPECT_FALSE(env.themes->GetTemplates());
        // Put back in each round, changed or not, so that the truncated reply cannot reach a later
        // fetch.
        env.server().setFile(QStringLiteral("GetTemplates.xml"), original);
        EXPECT_FALSE(env.busy());
        EXPECT_EQ(env.loggedError(QStringLiteral("GetTemplates:T1:")), std::optional<bool>(c.errorFlag));
        // A reply that arrives but cannot be read counts like a lost connection: this too takes
        // the program offline.
        EXPECT_FALSE(THttpUtil::instance()->Online);
    }
}

// ---------------------------------------------------------------- finishes

TEST_F(CataloguePictures, FinishPicturesAreKeptInTheirFolderAndHandedOn)
{
    TSession *s = env.session();
    env.loadFinishes();
    QList<std::pair<FinishDownload, bool>> handedOn;
    FinishDownloadForwardHookGuard forward(
        [&](FinishDownload kind, TObject *, bool cancel) { handedOn.append({kind, cancel}); });
    TwebAcabado *a1 = s->findacabado(QStringLiteral("A1"));
    ASSERT_TRUE(a1);
    // A1H is an option inside the finish A1, with a picture and an icon of its own.
    TWebAcabadoOption *hard = a1->Find2(QStringLiteral("A1H"));
    ASSERT_TRUE(hard);
    const QString folder = TSession::GetAppDir() + QStringLiteral("INVOICEOPTIONS/");

    env.deliver(a1->ico_stream, pngOf(Qt::red));
    env.deliver(a1->image_stream, pngOf(Qt::green));
    env.deliver(hard->image_stream, pngOf(Qt::blue));
    // An option without a button is kept but not handed on.
    env.deliver(hard->ico_stream, pngOf(Qt::yellow));
    // As with the products, a finish and its option drop their jobs once these are delivered.
    EXPECT_FALSE(a1->ico_stream);
    EXPECT_FALSE(a1->image_stream);
    EXPECT_FALSE(hard->image_stream);
    EXPECT_FALSE(hard->ico_stream);
    // An icon's file is told from the picture's by "ico" after the lower-case id: A1H gives
    // a1h.png and a1hico.png.
    for (const char *name : {"a1ico.png", "a1.png", "a1h.png", "a1hico.png"})
        EXPECT_TRUE(QFile::exists(folder + QLatin1String(name))) << name;
    // Four deliveries but three entries, in the order of delivery, because the option's icon is
    // missing from them.
    const QList<std::pair<FinishDownload, bool>> expected{
        {FinishDownload::ico, false}, {FinishDownload::image, false}, {FinishDownload::subImage, false}};
    EXPECT_EQ(handedOn, expected);

    // A cancelled download keeps nothing and hands nothing on.
    TwebAcabado *a2 = s->findacabado(QStringLiteral("A2"));
    handedOn.clear();
    // The first half of the test left a1.png behind. It has to go, or the check after the
    // cancelled download could not tell a new file from the old one.
    QFile::remove(folder + QStringLiteral("a1.png"));
    TwebAcabado *again = s->findacabado(QStringLiteral("A1"));
    ASSERT_TRUE(a2 && again);
    // A1 gave up its picture job when that was delivered, so a new one is made with the same
    // handler that finish pictures use.
    auto job = std::make_shared<TWebResource>(QStringLiteral("http://127.0.0.1/x"), finishPictureHandlers().OnImageGetted,
                                              again, QString());
    env.deliver(job, pngOf(Qt::green), true);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("a1.png")));
    EXPECT_TRUE(handedOn.isEmpty());
}

TEST_F(CataloguePictures, TheFinishesListIsFilledAndEmptiedForTheProductStep)
{
    // These finishes live on the stack, so the list may only point to them. Clearacabados must
    // empty the list without deleting its entries.
    TprodAcabado a;
    TprodAcabado b;
    env.finishes->currentacabadopos = 3;
    env.finishes->Addacabado(&a);
    env.finishes->Addacabado(&b);
    EXPECT_EQ(*env.finishes->LAcabados, (QList<TprodAcabado *>{&a, &b}));
    env.finishes->Clearacabados();
    EXPECT_TRUE(env.finishes->LAcabados->isEmpty());
    env.finishes->LAcabados.reset();
    // A missing list is reported as an error with this text and is not treated as an empty one.
    EXPECT_EQ(errorOf([&] { env.finishes->Clearacabados(); }), "wndacabados>lacabados not assigned");
    // The step gets a list again, so that nothing using it afterwards, up to the end of the
    // fixture, meets the missing one.
    env.finishes->LAcabados = std::make_unique<QList<TprodAcabado *>>();
}

} // namespace
