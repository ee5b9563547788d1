// Stepping through the current page's history, and copying and pasting
// page objects.

#include "pagetest.h"

#include "udtpbarcode.h"
#include "udtprectangle.h"
#include "safepath.h"
#include "ubasecalendar.h"
#include "udtpundo.h"

#include <QFile>

#include <array>
#include <cstdlib>

namespace {

class History : public PageTest
{
protected:
    History()
    {
        doc->OnUndosRedosChanged = [this](TObject *, bool isclear) { listEvents << isclear; };
        doc->OnCurrentpagechange = [this](TObject *) { ++pageShown; };
    }

    // The current page after n confirmed changes, each adding a rectangle
    // whose left edge is 10 x its number: the undo list holds the pages with
    // 0 .. n - 1 rectangles.
    TDtpPage *pageWithChanges(int n, bool istapa = false)
    {
        TDtpPage *p = newPage(300, 200, pe_all, istapa);
        doc->setCurrentpage(p);
        for (int i = 0; i < n; ++i)
            place(p, "TDtpRectangle", 10.0f * (i + 1), 10, 30, 20);
        listEvents.clear();
        pageShown = 0;
        doc->setModified(false);
        return p;
    }

    // A listed object placed as one confirmed change (one history entry).
    template<class T = TDtpShape>
    T *place(TDtpPage *p, const QString &classe, float x, float y, float w, float h)
    {
        TDtpShape *s = TDtpShape::CreateFromString(classe, p->GetLayout(), p).release();
        s->setdocbounds(x, y, w, h, 0, false); // before the page listens
        TPageChangeScope change(p);
        p->AttachShape(s, true);
        change.confirm();
        return dynamic_cast<T *>(s);
    }

    // The left edges of the page's objects: which state it shows.
    static QList<float> lefts(const TDtpPage *p)
    {
        QList<float> L;
        for (const TDtpShape *s : p->GetDtpShapes())
            L << s->DocLeft();
        return L;
    }

    // The number of rectangles of each entry's page, oldest first.
    static QList<int> states(const TdtpDocument &d, bool undos)
    {
        QList<int> L;
        for (int i = 0; i < (undos ? d.UndosCount() : d.RedosCount()); ++i) {
            const TDtpUndo *u = undos ? d.GetUndo(i) : d.GetRedo(i);
            int n = 0;
            for (const XmlNode &e : u->xml->documentElement().firstChild("pag").firstChild("formes").children("elem"))
                n += e.attribute("clase") == "TbaseRectangle";
            L << n;
        }
        return L;
    }

    QList<bool> listEvents;
    int pageShown = 0;
};

TEST_F(History, WorkedSequenceOfUndoRedoAndGoingBack)
{
    TDtpPage *p = pageWithChanges(3);
    const QStringList ids = [&] {
        QStringList L;
        for (const TDtpShape *s : p->GetDtpShapes())
            L << s->xmldata()->id;
        return L;
    }();
    ASSERT_EQ(states(*doc, true), QList<int>({0, 1, 2})); // [A, B, C], the page S shows 3

    doc->MoveToUndo(doc->GetUndo(2), true);
    EXPECT_EQ(lefts(p), QList<float>({10, 20}));
    EXPECT_EQ(states(*doc, true), QList<int>({0, 1}));
    EXPECT_EQ(states(*doc, false), QList<int>({3}));
    EXPECT_EQ(p->GetDtpShapes()[1]->xmldata()->id, ids[1]); // the stored ids come back
    EXPECT_TRUE(doc->modified());
    EXPECT_EQ(pageShown, 1);
    EXPECT_EQ(listEvents, QList<bool>({false}));
    EXPECT_FALSE(doc->lastaddedundotime().isValid());
    EXPECT_TRUE(doc->UndosEnabled());
    ASSERT_TRUE(p->onPageNotifyDocChanged);

    doc->MoveToUndo(doc->GetUndo(1), true);
    EXPECT_EQ(lefts(p), QList<float>({10}));
    EXPECT_EQ(states(*doc, true), QList<int>({0}));
    EXPECT_EQ(states(*doc, false), QList<int>({3, 2}));

    doc->MoveToRedo(doc->GetRedo(1), true);
    EXPECT_EQ(lefts(p), QList<float>({10, 20}));
    EXPECT_EQ(states(*doc, true), QList<int>({0, 1}));
    EXPECT_EQ(states(*doc, false), QList<int>({3}));

    // Picking the oldest entry in the panel.
    doc->MoveToUndo(doc->GetUndo(0), false);
    doc->ClearRedos();
    EXPECT_EQ(lefts(p), QList<float>());
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(doc->RedosCount(), 0);

    // The page's changes are recorded and announced again.
    TPageChangeScope change(p);
    changeModel(p);
    change.confirm();
    EXPECT_EQ(doc->UndosCount(), 1);
    EXPECT_EQ(pageShown, 5);
}

TEST_F(History, UndoThenRedoGivesBackThePageAndGoingBackTwoCutsBoth)
{
    TDtpPage *p = pageWithChanges(3);
    doc->MoveToUndo(doc->GetUndo(2), true);
    doc->MoveToRedo(doc->GetRedo(0), true);
    EXPECT_EQ(lefts(p), QList<float>({10, 20, 30}));
    EXPECT_EQ(doc->UndosCount(), 3);
    EXPECT_EQ(doc->RedosCount(), 0);

    doc->MoveToUndo(doc->GetUndo(1), false); // two entries back at once
    EXPECT_EQ(lefts(p), QList<float>({10}));
    EXPECT_EQ(states(*doc, true), QList<int>({0}));
    EXPECT_EQ(doc->RedosCount(), 0);
}

TEST_F(History, ThumbnailsOfHistoryEntries)
{
    TDtpPage *p = pageWithChanges(1);
    doc->setUndoswidthbitmaps(false);
    // Small blocks freed just before are handed out again with what the
    // allocator keeps in them: a picture left unfilled would not be blank.
    std::array<volatile char *, 7> blocks{};
    for (volatile char *&b : blocks) {
        b = static_cast<volatile char *>(std::malloc(4));
        b[0] = 1;
    }
    for (volatile char *b : blocks)
        std::free(const_cast<char *>(b));
    doc->MoveToUndo(doc->GetUndo(0), true);
    EXPECT_EQ(doc->GetRedo(0)->bm.size(), QSize(1, 1));
    EXPECT_EQ(doc->GetRedo(0)->bm.pixel(0, 0), 0u) << "a blank picture";
    doc->setUndoswidthbitmaps(true);
    doc->MoveToRedo(doc->GetRedo(0), true);
    EXPECT_EQ(doc->GetUndo(0)->bm.width(), PageThumbWidth);
    EXPECT_EQ(lefts(p), QList<float>({10}));
}

TEST_F(History, RefusalsAndTheirState)
{
    // No current page: nothing changes.
    {
        TDtpUndo orphan(QImage(), std::make_unique<XmlDocument>(), QDateTime());
        EXPECT_EQ(errorOf([&] { doc->MoveToUndo(&orphan, true); }), "movetoundo:currentpage=nil");
    }

    TDtpPage *p = pageWithChanges(2);
    // An undo entry given to the redo step: the page is shown, the entry
    // made on the way stays, and the step fails.
    TDtpUndo *first = doc->GetUndo(0);
    EXPECT_EQ(errorOf([&] { doc->MoveToRedo(first, true); }), "Lredos.IndexOf(u)<0");
    EXPECT_EQ(lefts(p), QList<float>());
    EXPECT_EQ(states(*doc, true), QList<int>({0, 1, 2}));
    EXPECT_TRUE(doc->UndosEnabled());

    // A redo entry given to the undo step would cut the whole undo list:
    // refused before anything changes.
    doc->MoveToUndo(doc->GetUndo(2), true);
    const QList<float> shown = lefts(p);
    EXPECT_EQ(errorOf([&] { doc->MoveToUndo(doc->GetRedo(0), true); }), "LUndos.IndexOf(u)<0");
    EXPECT_EQ(lefts(p), shown);
    EXPECT_EQ(doc->UndosCount(), 2);
    EXPECT_EQ(doc->RedosCount(), 1);
}

TEST_F(History, SnapshotThatDoesNotReadBackLeavesPageAndListsAsTheyWere)
{
    TDtpPage *p = pageWithChanges(3);
    const QList<float> shown = lefts(p);
    const QString pageId = p->xmldata()->id;
    TDtpUndo *damaged = doc->GetUndo(1);
    XmlNode pag = damaged->xml->documentElement().firstChild("pag");
    pag.removeChild(pag.firstChild("formes"));
    int notified = 0;
    auto previous = p->onPageNotifyDocChanged;
    p->onPageNotifyDocChanged = [&](TObject *o) {
        ++notified;
        previous(o);
    };

    EXPECT_EQ(errorOf([&] { doc->MoveToUndo(damaged, true); }), "movetoundo:basepage.load()>formes not found");
    EXPECT_EQ(lefts(p), shown);
    EXPECT_EQ(p->xmldata()->id, pageId);
    EXPECT_EQ(states(*doc, true), QList<int>({0, 0, 2})); // the damaged entry counts none
    EXPECT_EQ(doc->RedosCount(), 0);
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_EQ(pageShown, 0);

    // Undos and the page's notification work again.
    TPageChangeScope change(p);
    changeModel(p);
    change.confirm();
    EXPECT_EQ(doc->UndosCount(), 4);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(pageShown, 1);
}

// An entry taken of another page is laid over no page: the step is
// refused before anything changes, in both directions, and the history
// keeps working for the page shown.
TEST_F(History, AnEntryOfAnotherPageIsRefused)
{
    TDtpPage *other = newPage(300, 200);
    place(other, "TDtpRectangle", 70, 10, 30, 20);
    TDtpPage *p = pageWithChanges(2);
    const QString otherXml = QString::fromUtf8(other->snapshotxml()->toBytes());
    const QString shownXml = QString::fromUtf8(p->snapshotxml()->toBytes());
    QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
    none.fill(Qt::transparent);
    doc->AddUndo(none, other->snapshotxml());
    ASSERT_EQ(doc->UndosCount(), 3);
    const QString refused = "the history entry belongs to another page";
    EXPECT_EQ(errorOf([&] { doc->MoveToUndo(doc->GetUndo(2), true); }), refused);
    EXPECT_EQ(QString::fromUtf8(p->snapshotxml()->toBytes()), shownXml);
    EXPECT_EQ(QString::fromUtf8(other->snapshotxml()->toBytes()), otherXml);
    EXPECT_EQ(doc->UndosCount(), 3);
    EXPECT_EQ(doc->RedosCount(), 0);
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_EQ(pageShown, 0);
    // Going back past it to an entry of the page shown works.
    doc->DelUndo(doc->GetUndo(2));
    doc->MoveToUndo(doc->GetUndo(1), true);
    EXPECT_EQ(lefts(p), QList<float>({10}));
    // A redo entry of another page is refused alike.
    doc->MoveToUndo(doc->GetUndo(0), true);
    ASSERT_EQ(doc->RedosCount(), 2);
    const QString before = QString::fromUtf8(p->snapshotxml()->toBytes());
    TDtpUndo *last = doc->GetRedo(1);
    last->xml = other->snapshotxml();
    EXPECT_EQ(errorOf([&] { doc->MoveToRedo(last, true); }), refused);
    EXPECT_EQ(QString::fromUtf8(p->snapshotxml()->toBytes()), before);
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(doc->RedosCount(), 2);
}

TEST_F(History, CoverIsReadWithoutItsSpineAndLaidOutWithTheCurrentOne)
{
    doc->setGruix_pagina(0.1f);
    doc->setGruix_minim(5);
    TDtpPage *p = pageWithChanges(1, true);
    doc->setGruix_pagina(0.2f); // thicker since the snapshot
    const float thicker = p->GetLayout()->rect().width();
    doc->MoveToUndo(doc->GetUndo(0), true);
    EXPECT_FLOAT_EQ(doc->gruix_pagina(), 0.2f);
    EXPECT_FLOAT_EQ(doc->gruix_minim(), 5);
    EXPECT_FLOAT_EQ(p->GetLayout()->rect().width(), thicker);
    EXPECT_EQ(lefts(p), QList<float>());
}

// ------------------------------------------------------------------ clipboard

TEST_F(History, PasteOffsetsAnUnmovedCopyAndStacksTheSecondOnTheFirst)
{
    TDtpPage *p = pageWithChanges(0);
    auto *r = place<TDtpRectangle>(p, "TDtpRectangle", 40, 50, 30, 20);
    r->SetRectProps_NoEventsCall(0xFF336699u);
    p->shapecopy(r);
    EXPECT_EQ(doc->clipboard().id, r->xmldata()->id);
    EXPECT_EQ(doc->clipboard().classtype, "TDtpRectangle");
    EXPECT_EQ(doc->clipboard().xml->documentElement().name(), "clipboard");
    r->SetRectProps_NoEventsCall(0xFF000000u); // after the copy

    const struct
    {
        const char *what;
        std::function<void()> before;
        float left, top;
    } cases[] = {
        {"unmoved", [] {}, 42, 52},
        {"again", [] {}, 42, 52},
        {"moved", [&] { r->setdocbounds(100, 100, 30, 20, 0, true); }, 40, 50},
    };
    QStringList ids{r->xmldata()->id};
    for (const auto &c : cases) {
        c.before();
        const int undos = doc->UndosCount();
        auto *pasted = dynamic_cast<TDtpRectangle *>(p->shapepaste());
        ASSERT_NE(pasted, nullptr) << c.what;
        EXPECT_BOUNDS(pasted, c.left, c.top, 30, 20);
        EXPECT_EQ(pasted->color(), 0xFF336699u) << c.what;
        EXPECT_EQ(pasted->PaintBoxBm().size(), QSize(71, 47)) << c.what; // drawn in high resolution
        EXPECT_FALSE(ids.contains(pasted->xmldata()->id)) << c.what;
        ids << pasted->xmldata()->id;
        EXPECT_EQ(p->CurrentShape(), pasted);
        EXPECT_EQ(doc->UndosCount(), undos + 1) << c.what;
    }

    // On another page the copy keeps its place.
    TDtpPage *other = newPage(300, 200);
    doc->setCurrentpage(other);
    auto *onOther = dynamic_cast<TDtpShape *>(other->shapepaste());
    ASSERT_NE(onOther, nullptr);
    EXPECT_BOUNDS(onOther, 40, 50, 30, 20);
}

TEST_F(History, ClipboardElementThatDoesNotReadBackLeavesThePage)
{
    TDtpPage *p = pageWithChanges(0);
    auto *b = place<TDtpBarcode>(p, "TDtpBarcode", 40, 50, 30, 30);
    p->shapecopy(b);
    XmlNode root = doc->clipboard().xml->documentElement();
    root.removeChild(root.firstChild("Tbasebarcode"));
    const int undos = doc->UndosCount();
    EXPECT_EQ(errorOf([&] { p->shapepaste(); }),
              "paste: the copied object does not read back: n2=nil for \"Tbasebarcode\"");
    EXPECT_EQ(p->GetDtpShapes(), QList<TDtpShape *>({b}));
    EXPECT_EQ(doc->UndosCount(), undos) << "the page as it was: no step";
    EXPECT_EQ(p->changing(), 0);
}

// A paste that pastes nothing changes nothing: no step, and a saved
// project stays unmodified.
TEST_F(History, NothingToPasteMakesNoStep)
{
    TDtpPage *p = pageWithChanges(0);
    EXPECT_EQ(p->shapepaste(), nullptr);
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(p->changing(), 0);
    EXPECT_FALSE(doc->modified());
}

// Pasting and undoing register the pictures by the names stored in the
// clipboard or the snapshot, inside the project's image folder only.
class HistoryPhotos : public History
{
protected:
    void SetUp() override
    {
        SessionEnvironment::useServer("http://lab.invalid/x.dll");
        s = startedSession();
        s->userid = "U1";
        s->currentproj->filename = env.home.path() + "/PROJECTS/P1.xml";
        dirImas = s->GetDirImas();
        QDir().mkpath(dirImas);
        QImage bm(40, 30, QImage::Format_RGB32);
        bm.fill(Qt::darkCyan);
        ASSERT_TRUE(bm.save(dirImas + "photo.jpg", "JPG"));
        ASSERT_TRUE(bm.save(env.home.path() + "/outside.jpg", "JPG"));
        // The objects show their pictures by bare name; only the
        // registration looks at the stored name as it is.
        ASSERT_TRUE(bm.save(dirImas + "outside.jpg", "JPG"));
        ASSERT_TRUE(bm.save(dirImas + "passwd", "JPG"));
    }
    // The pages go while the session still exists.
    void TearDown() override { doc.reset(); }

    SessionEnvironment env;
    TSession *s = nullptr;
    QString dirImas;
};

TEST_F(HistoryPhotos, BackgroundPastesIntoTheLeftBackgroundWhenItMay)
{
    TDtpPage *p = pageWithChanges(0);
    TDtpBackGround *bg = p->backgroundL();
    bg->setFilename("photo.jpg");
    p->shapecopy(bg);
    EXPECT_EQ(doc->clipboard().filename, "photo.jpg");

    TDtpPage *target = newPage(300, 200);
    doc->setCurrentpage(target);
    const struct
    {
        const char *what;
        bool visible;
        QString editableuser;
        QString filename;
        bool loaded;
    } cases[] = {
        {"hidden", false, "", "photo.jpg", false},
        {"another user's", true, "U2", "photo.jpg", false},
        {"outside the folder", true, "", "../outside.jpg", false},
        {"editable", true, "", "photo.jpg", true},
    };
    for (const auto &c : cases) {
        TDtpBackGround *left = target->backgroundL();
        left->xmldata()->visible = c.visible;
        left->xmldata()->editableuser = c.editableuser;
        const_cast<TClipBoardInfo &>(doc->clipboard()).filename = c.filename;
        const int undos = doc->UndosCount();
        EXPECT_EQ(target->shapepaste(), nullptr) << c.what;
        // A background that may not take the paste changes nothing.
        EXPECT_EQ(doc->UndosCount(), undos + (c.loaded ? 1 : 0)) << c.what;
        EXPECT_EQ(left->filename() == "photo.jpg", c.loaded) << c.what;
        EXPECT_EQ(target->CurrentShape() == left, c.loaded) << c.what;
    }
    LocalResourcePtr job = s->FindResourceBySenderId(target->backgroundL()->id());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->filename(), dirImas + "photo.jpg");
}

TEST_F(HistoryPhotos, PastedAndRestoredPhotosRegisterOnlyInsideTheImageFolder)
{
    TDtpPage *p = pageWithChanges(0);
    const QString outside = env.home.path() + "/outside.jpg";
    // The objects register their own pictures by bare name when they load
    // them; a stored name that reaches out of the folder must never be
    // registered as it stands.
    auto nothingOutside = [&](const char *when) {
        EXPECT_EQ(s->FindLocalResource(outside), nullptr) << when;
        EXPECT_EQ(s->FindLocalResource(dirImas + "../outside.jpg"), nullptr) << when;
        EXPECT_EQ(s->FindLocalResource("/etc/passwd"), nullptr) << when;
    };
    for (const char *name : {"photo.jpg", "../outside.jpg", "/etc/passwd"}) {
        auto *image = place<TDtpImage>(p, "TDtpImage", 10, 10, 60, 40);
        image->setFilename(name);
        p->shapecopy(image);
        auto *pasted = dynamic_cast<TDtpImage *>(p->shapepaste());
        ASSERT_NE(pasted, nullptr) << name;
    }
    nothingOutside("paste");
    LocalResourcePtr photo = s->FindLocalResource(dirImas + "photo.jpg");
    ASSERT_NE(photo, nullptr);
    EXPECT_FALSE(photo->putted()); // to upload

    // Day photos of a calendar are registered by their stored names too.
    auto *cal = place(p, "TDtpCalendar", 10, 100, 100, 80);
    auto *calModel = static_cast<TbaseCalendar *>(cal->xmldata());
    const QString goodDay = calModel->addevent(3, "", "", "", "", "", "photo.jpg", false, false)->id;
    const QString badDay = calModel->addevent(4, "", "", "", "", "", "../outside.jpg", false, false)->id;

    // Undo rebuilds the objects (with new live ids); each user photo not
    // queued yet is queued as already uploaded.
    const int before = doc->UndosCount();
    TPageChangeScope change(p);
    changeModel(p);
    change.confirm();
    ASSERT_EQ(doc->UndosCount(), before + 1);
    doc->MoveToUndo(doc->GetUndo(before), true);
    nothingOutside("undo");
    int photos = 0;
    for (TDtpShape *shape : p->GetDtpShapes()) {
        auto *image = dynamic_cast<TDtpImage *>(shape);
        if (!image)
            continue;
        LocalResourcePtr job = s->FindResourceBySenderId(image->id());
        if (!job)
            continue;
        EXPECT_TRUE(isInsideFolder(dirImas, job->filename())) << job->filename().toStdString();
        photos += job->filename() == dirImas + "photo.jpg";
    }
    EXPECT_EQ(photos, 2); // the copied photo and its paste
    LocalResourcePtr day = s->FindResourceBySenderId(goodDay);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->filename(), dirImas + "photo.jpg");
    // The rebuilt calendar registers its day photo itself, to upload while
    // the photo is not uploaded yet.
    EXPECT_FALSE(day->putted());
    EXPECT_EQ(s->FindResourceBySenderId(badDay), nullptr);
}

} // namespace
