// The session's operations on its workers' queues.
#include "sessiontest.h"

#include "fileio.h"
#include "ubasepage.h"
#include "uimaaction.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QFile>

#include <memory>

namespace {

class Queues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SessionEnvironment::useServer("http://lab.invalid/x.dll");
        s = startedSession();
        // The image worker would take jobs (and free a discarded job's tag)
        // while the tests look at its queue: it takes none here.
        {
            TThreadObjectList<TLocalImage>::Locker lock(s->imageloader->LPending);
            s->imageloader->hybernate = true;
        }
        s->userid = "U1";
        s->currentproj->filename = env.home.path() + "/PROJECTS/proj1.xml";
    }

    WebResourcePtr web(const QString &precheck, int *calls = nullptr)
    {
        return std::make_shared<TWebResource>(
            "http://a/b",
            [calls](TObject *, bool) {
                if (calls)
                    ++*calls;
            },
            nullptr, precheck);
    }

    // An image job tagged with id; the tags live as long as the test.
    LocalImagePtr image(const QString &id)
    {
        tags.push_back(std::make_unique<TImaAction>(id, false));
        return std::make_shared<TLocalImage>("f.jpg", TNotifyEvent(), tags.back().get(), false);
    }

    QStringList imageOrder()
    {
        QStringList out;
        for (const auto &li : s->imageloader->LPending)
            out << (li->p ? static_cast<TImaAction *>(li->p)->id : QStringLiteral("-"));
        return out;
    }

    LocalResourcePtr upload(const QString &file, bool putted, TResOrigin origin = ro_user, const QString &sender = {})
    {
        Timainfo info;
        info.origin = origin;
        auto lc = std::make_shared<TLocalResource>("u", "u2", file, TNotifyEvent(), putted, "T", &info, sender);
        s->putter->LLocalResPending.Add(lc);
        return lc;
    }

    SessionEnvironment env;
    TSession *s = nullptr;
    std::vector<std::unique_ptr<TImaAction>> tags;
};

TEST_F(Queues, DownloadQueue)
{
    auto &q = s->getter->LWebResPending;
    const WebResourcePtr a = web("/c/a.jpg");
    s->AddWebResource(a);
    s->AddWebResource(a);
    s->AddWebResource(nullptr);
    EXPECT_EQ(q.Count(), 1);
    const WebResourcePtr a2 = web("/c/a.jpg");
    const WebResourcePtr b = web("/c/b.jpg");
    s->AddWebResource(a2);
    s->AddWebResource(b);
    EXPECT_EQ(q.Count(), 3);

    s->PriorizeWebResource(a);         // already first
    s->PriorizeWebResource(web("/x")); // not queued
    EXPECT_EQ(q[0], a);
    s->PriorizeWebResource(b);
    EXPECT_EQ(q[0], b);
    EXPECT_EQ(q[1], a);
    EXPECT_EQ(q[2], a2);

    EXPECT_TRUE(s->FindWebResource("/c/a.jpg"));
    EXPECT_FALSE(s->FindWebResource("/C/A.JPG"));
    EXPECT_EQ(s->FindWebResource2("/c/a.jpg"), a);
    EXPECT_EQ(s->FindWebResource2("/none"), nullptr);

    int calls = 0;
    const WebResourcePtr c = web("/c/c.jpg", &calls);
    s->AddWebResource(c);
    EXPECT_EQ(s->RemoveWebResource2("/c/c.jpg"), c);
    EXPECT_TRUE(c->removedfromlist);
    c->Finalize(false);
    EXPECT_EQ(calls, 0); // no callback any more
    EXPECT_TRUE(s->RemoveWebResource("/c/a.jpg"));
    EXPECT_EQ(q.Count(), 2); // the first of the two, a, went
    EXPECT_EQ(q[1], a2);
    EXPECT_FALSE(s->RemoveWebResource("/c/c.jpg"));
}

TEST_F(Queues, ImageQueuePositionsAndTags)
{
    const struct
    {
        int pos;
        QStringList order;
    } cases[] = {{5, {"a", "b", "n"}}, {-7, {"n", "a", "b"}}, {-1, {"a", "b", "n"}}, {1, {"a", "n", "b"}}};
    for (const auto &c : cases) {
        s->imageloader->LPending.Clear();
        ASSERT_TRUE(s->LoadImage(image("a"), -1));
        ASSERT_TRUE(s->LoadImage(image("b"), -1));
        EXPECT_TRUE(s->LoadImage(image("n"), c.pos));
        EXPECT_EQ(imageOrder(), c.order) << c.pos;
    }

    // A tag id already queued is refused, also when that job is discarded.
    s->CancelLoadImage("a");
    EXPECT_TRUE(s->imageloader->LPending[0]->discart);
    EXPECT_FALSE(s->LoadImage(image("a"), 0));
    EXPECT_EQ(imageOrder(), (QStringList{"a", "n", "b"}));
    EXPECT_EQ(s->LoadImageCount(), 2); // discarded and untagged jobs do not count
    s->imageloader->LPending.Add(std::make_shared<TLocalImage>("x.jpg", TNotifyEvent(), nullptr, true));
    EXPECT_EQ(s->LoadImageCount(), 2);

    s->PriorizeLoadImage("b");
    EXPECT_EQ(imageOrder().first(), "b");
    s->PriorizeLoadImage("none");
    EXPECT_EQ(imageOrder().first(), "b");
}

TEST_F(Queues, PendingUploads)
{
    bool error = true;
    EXPECT_EQ(s->GetPendingtoUpload(error), 0);
    EXPECT_FALSE(error);
    upload("/p/done.jpg", true);
    upload("/p/colec.jpg", false, ro_colec);
    EXPECT_EQ(s->GetPendingtoUpload(error), 0);
    EXPECT_FALSE(error);

    const LocalResourcePtr once = upload("/p/once.jpg", false);
    const LocalResourcePtr failed = upload("/p/failed.jpg", false);
    const LocalResourcePtr failedDone = upload("/p/faileddone.jpg", true);
    once->setRetries(1);
    failed->setRetries(2);
    failedDone->setRetries(2);
    EXPECT_EQ(s->GetPendingtoUpload(error), 2);
    EXPECT_TRUE(error);

    s->ResetPendingToUploadErrors();
    EXPECT_EQ(once->retries(), 1);
    EXPECT_EQ(failed->retries(), 0);
    EXPECT_EQ(failedDone->retries(), 2);
    EXPECT_EQ(s->GetPendingtoUpload(error), 2);
    EXPECT_FALSE(error);

    EXPECT_EQ(s->FindLocalResource("/p/once.jpg"), once);
    EXPECT_EQ(s->FindLocalResource("once.jpg"), nullptr);
    EXPECT_TRUE(s->EstaPujada("done.jpg"));
    EXPECT_FALSE(s->EstaPujada("once.jpg"));
    EXPECT_FALSE(s->EstaPujada("/p/done.jpg"));

    // Priority: in the resizer's queue first, else in the uploader's.
    s->resizer->LLocalResPending.Add(once);
    s->resizer->LLocalResPending.Add(failed);
    s->PriorizeLocalResource(failed);
    EXPECT_EQ(s->resizer->LLocalResPending[0], failed);
    EXPECT_EQ(s->putter->LLocalResPending.IndexOf(failed.get()), 3);
    s->PriorizeLocalResource(failed); // first already: the uploader's queue moves
    EXPECT_EQ(s->putter->LLocalResPending[0], failed);

    s->ClearLocalResources();
    for (const auto &lc : s->putter->LLocalResPending)
        EXPECT_TRUE(lc->avoid);
    EXPECT_EQ(s->putter->LLocalResPending.Count(), 5);
}

TEST_F(Queues, LookupsBySender)
{
    const QString photo = env.home.path() + "/pics/Beach.JPG";
    testsupport::writeFile(photo, QByteArray(1234, 'x'));
    const QString key = MD5Hex("Beach") + "1234";
    const QString internal = s->GetDirImas() + key + ".JPG";
    const struct
    {
        QString sender;
        bool putted;
    } jobs[] = {{"S1", false}, {"s1", false}, {"S2", true}, {"", false}};
    for (const auto &j : jobs)
        upload(internal, j.putted, ro_user, j.sender);
    upload("/elsewhere/other.jpg", false, ro_user, "S3");

    int cont = -1;
    bool putted = false;
    QStringList senders;
    s->FindResourceInstancesWithSenderid(photo, cont, putted, &senders);
    EXPECT_EQ(cont, 2);
    EXPECT_TRUE(putted);
    EXPECT_EQ(senders, (QStringList{"S1", "S2"}));
    s->FindResourceInstancesWithSenderid(env.home.path() + "/pics/none.jpg", cont, putted, nullptr);
    EXPECT_EQ(cont, 0);
    EXPECT_FALSE(putted);

    EXPECT_EQ(s->FindResourceBySenderId("S3")->filename(), "/elsewhere/other.jpg");
    EXPECT_EQ(s->FindResourceBySenderId("s3"), nullptr);
    QStringList lines{"kept"};
    s->ListResources(lines);
    EXPECT_EQ(lines, (QStringList{"kept", key + ":S1", key + ":s1", key + ":S2", key + ":", "other:S3"}));
}

// A picture is copied into the project's folder under the MD5 of its base
// name and its size; a second, different picture of the same name and size
// gets a name of its own; the same picture again reuses its copy.
TEST_F(Queues, AddLocalResourceNamesAndCopies)
{
    const QString dir = s->GetDirImas();
    const QString a = env.home.path() + "/one/Beach.JPG";
    const QString b = env.home.path() + "/two/Beach.JPG";
    testsupport::writeFile(a, "AAAA");
    testsupport::writeFile(b, "BBBB");
    const QString plain = dir + MD5Hex("Beach") + "4.JPG";
    const QString second = dir + MD5Hex("Beach") + "4_1.JPG";

    QFile fa(a), fb(b);
    EXPECT_EQ(s->AddLocalResource(&fa, a, true, false, false, {}, "", nullptr, ""), plain);
    EXPECT_EQ(testsupport::readFile(plain), "AAAA");
    EXPECT_EQ(s->AddLocalResource(&fb, b, true, false, false, {}, "", nullptr, ""), second);
    EXPECT_EQ(testsupport::readFile(second), "BBBB");
    EXPECT_EQ(s->AddLocalResource(&fa, a, true, false, false, {}, "", nullptr, ""), plain);
    EXPECT_EQ(s->AddLocalResource(&fb, b, true, false, false, {}, "", nullptr, ""), second);
    EXPECT_EQ(testsupport::readFile(plain), "AAAA");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);

    // The look-up by sender finds each picture's own jobs.
    upload(plain, false, ro_user, "SA");
    upload(second, false, ro_user, "SB");
    int cont = 0;
    bool putted = false;
    QStringList senders;
    s->FindResourceInstancesWithSenderid(b, cont, putted, &senders);
    EXPECT_EQ(senders, QStringList{"SB"});
    senders.clear();
    s->FindResourceInstancesWithSenderid(a, cont, putted, &senders);
    EXPECT_EQ(senders, QStringList{"SA"});

    // Bytes of a picture whose file is not on disk: size 0 in the name.
    QBuffer ms;
    ms.setData("PNGDATA");
    const QString fromMemory = s->AddLocalResource(&ms, "/nowhere/pic.png", true, false, false, {}, "", nullptr, "");
    EXPECT_EQ(fromMemory, dir + MD5Hex("pic") + "0.png");
    EXPECT_EQ(testsupport::readFile(fromMemory), "PNGDATA");

    // A missing ".png" is copied from its ".JNG".
    const QString jngSource = env.home.path() + "/three/logo.JNG";
    testsupport::writeFile(jngSource, "JNG!");
    QFile fl(env.home.path() + "/three/logo.png");
    const QString logo =
        s->AddLocalResource(&fl, env.home.path() + "/three/logo.png", true, false, false, {}, "", nullptr, "");
    EXPECT_EQ(logo, dir + MD5Hex("logo") + "0.png");
    EXPECT_EQ(testsupport::readFile(logo), "JNG!");

    // ... also when its extension is written in lower case.
    testsupport::writeFile(env.home.path() + "/four/anim.mng", "MNG!");
    QFile fm(env.home.path() + "/four/anim.png");
    const QString anim =
        s->AddLocalResource(&fm, env.home.path() + "/four/anim.png", true, false, false, {}, "", nullptr, "");
    EXPECT_EQ(testsupport::readFile(anim), "MNG!");

    // Not copied: the name itself.
    EXPECT_EQ(s->AddLocalResource(nullptr, a, false, false, false, {}, "", nullptr, ""), a);
}

// An upload job is queued when asked, also for a picture registered as
// uploaded, with the configuration's extra quality.
TEST_F(Queues, AddLocalResourceQueuesUploads)
{
    const QString a = env.home.path() + "/one/Sea.jpg";
    testsupport::writeFile(a, "12345");
    Timainfo info;
    info.origin = ro_user;
    s->genconfig->extraq = true;
    int done = 0;
    QFile fa(a);
    const QString name = s->AddLocalResource(
        &fa, a, true, true, false, [&](TObject *) { ++done; }, "ID", &info, "S1");
    const QString again = s->AddLocalResource(&fa, a, true, false, true, {}, "ID2", &info, "S2");
    EXPECT_EQ(name, again);
    s->AddLocalResource(&fa, a, true, false, false, {}, "ID3", &info, "S3");

    auto &q = s->putter->LLocalResPending;
    ASSERT_EQ(q.Count(), 2);
    EXPECT_EQ(q[0]->filename(), name);
    EXPECT_FALSE(q[0]->putted());
    EXPECT_EQ(q[0]->targetid(), "ID");
    EXPECT_EQ(q[0]->senderid(), "S1");
    EXPECT_TRUE(q[0]->url().startsWith("http://lab.invalid/x.dll/PutLocalResource?FILE=" + FileBaseName(name) +
                                       ".jpg&USERID=U1&PROJECTID=proj1"));
    EXPECT_TRUE(q[0]->url().endsWith("&EXTRAQUALITY=TRUE"));
    EXPECT_TRUE(q[1]->putted());
    q[0]->Finalize();
    EXPECT_EQ(done, 1);

    bool error = false;
    EXPECT_EQ(s->GetPendingtoUpload(error), 0);
}

// The upload workers size their jobs from a copy of the product's values that
// the main thread hands them when it queues a job: freeing the templates
// afterwards leaves the workers a consistent answer, and the next job brings
// the change.
TEST_F(Queues, UploadWorkersReadTheUploadSizeFromACopy)
{
    ASSERT_NE(s->putter->uploadSize, nullptr);
    EXPECT_EQ(s->resizer->uploadSize, s->putter->uploadSize);
    EXPECT_EQ(errorOf([&] { s->putter->uploadSize->size(); }), "no current product");

    TWebproduct p; // apptype 0: measured on the cover's double templates
    s->prod = &p;
    auto *t = new TWebtemplate;
    auto *page = new TBasePage(t);
    page->FDocWidth = 300;
    page->FDocHeight = 210;
    t->L.append(page);
    s->LTapaTemplates.fromtheme.LDobles.append(t);
    s->genconfig->data->uploadsize = 3000;
    s->genconfig->data->uploadsize2 = 30;

    const QString a = env.home.path() + "/one/Sea.jpg";
    testsupport::writeFile(a, "12345");
    Timainfo info;
    info.origin = ro_user;
    QFile fa(a);
    s->AddLocalResource(&fa, a, true, true, false, {}, "ID", &info, "S1");
    EXPECT_EQ(s->putter->uploadSize->size(), 3000);

    TSession::ClearTemplates(s->LTapaTemplates.fromtheme.LDobles);
    EXPECT_EQ(errorOf([&] { s->FindUploadSize(); }), "no template list");
    EXPECT_EQ(s->resizer->uploadSize->size(), 3000);

    s->AddLocalResource(&fa, a, true, true, false, {}, "ID2", &info, "S2");
    EXPECT_EQ(errorOf([&] { s->putter->uploadSize->size(); }), "no template list");
    s->prod = nullptr;
}

TEST_F(Queues, ResourceCallbacks)
{
    int calls = 0;
    WebResNeededGuard callback([&](const QString &, const QString &, QIODevice *, const Timainfo *,
                                   const std::type_info &, bool, bool, QString &) { ++calls; });
    EXPECT_EQ(errorOf([] { TSession::Set_OnWebResNeeded({}); }), "v not defined");
    EXPECT_EQ(errorOf([&] { s->SetOnImageNotFound({}); }), "v not defined");
    QString mime;
    TSession::OnWebResNeeded()("f", "LOW", nullptr, nullptr, typeid(int), false, false, mime);
    EXPECT_EQ(calls, 1); // the earlier callback stays

    TSession::Set_OnWebQRCodeNeeded({});
    EXPECT_FALSE(TSession::OnWebQRCodeNeeded());
}

} // namespace
