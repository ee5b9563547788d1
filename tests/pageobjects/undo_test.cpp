// The change protocol of a page and the document's undo history.

#include "pagetest.h"

#include "udtprectangle.h"
#include "udtpundo.h"

#include <stdexcept>

namespace {

class Undo : public PageTest
{
protected:
    Undo()
    {
        doc->OnUndosRedosChanged = [this](TObject *, bool isclear) { listEvents << isclear; };
    }

    // A current page with its change events counted.
    TDtpPage *currentPage()
    {
        TDtpPage *p = newPage(300, 200);
        doc->setCurrentpage(p);
        p->onPageChanged = [this](TObject *) { ++pageChanged; };
        doc->OnCurrentpagechange = [this](TObject *) { ++docChanged; };
        listEvents.clear();
        doc->setModified(false);
        return p;
    }

    QList<bool> listEvents;
    int pageChanged = 0;
    int docChanged = 0;
};

TEST_F(Undo, NestedChangesMakeOneSnapshotAndOneAnnouncement)
{
    TDtpPage *p = currentPage();
    const QString id = p->AddUndoAndLock();
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(p->AddUndoAndLock(), QString()); // nested: no snapshot
    changeModel(p);
    EXPECT_EQ(doc->UndosCount(), 1);
    EXPECT_TRUE(doc->modified());
    EXPECT_EQ(doc->GetUndo(0)->id, id);
    EXPECT_EQ(doc->FindUndo(id), doc->GetUndo(0));
    p->ConfirmUndoAndUnLock();
    EXPECT_EQ(pageChanged, 0);
    p->ConfirmUndoAndUnLock();
    EXPECT_EQ(p->changing(), 0);
    EXPECT_EQ(pageChanged, 1);
    EXPECT_EQ(docChanged, 1);
    EXPECT_EQ(doc->UndosCount(), 1);

    // Closing at 0 stays at 0 and still announces.
    p->ConfirmUndoAndUnLock();
    EXPECT_EQ(p->changing(), 0);
    EXPECT_EQ(pageChanged, 2);
    EXPECT_EQ(docChanged, 2);
}

TEST_F(Undo, CancelRemovesOnlyAKnownSnapshot)
{
    TDtpPage *p = currentPage();
    const QString id = p->AddUndoAndLock();
    p->CancelUndoAndUnLock(QStringLiteral("unknown"));
    EXPECT_EQ(p->changing(), 1);
    EXPECT_EQ(doc->UndosCount(), 1);
    p->CancelUndoAndUnLock(id);
    EXPECT_EQ(p->changing(), 0);
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(doc->FindUndo(id), nullptr);
    EXPECT_EQ(pageChanged, 0);
    EXPECT_EQ(docChanged, 0);
    EXPECT_EQ(listEvents, QList<bool>({false, false})); // added, deleted
}

TEST_F(Undo, SnapshotHoldsOnePageWithoutStates)
{
    TDtpPage *p = currentPage();
    p->NewShape("TDtpRectangle");
    doc->setUndoswidthbitmaps(false);
    p->AddUndoAndLock();
    changeModel(p);
    p->ConfirmUndoAndUnLock();
    ASSERT_EQ(doc->UndosCount(), 2);
    const TDtpUndo *u = doc->GetUndo(1);
    EXPECT_EQ(u->bm.size(), QSize(1, 1));
    const XmlNode root = u->xml->documentElement();
    EXPECT_EQ(root.name(), "xml");
    const QList<XmlNode> children = root.childElements();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].name(), "pag");
    EXPECT_TRUE(children[0].firstChild("states").isNull());
    // The page with its rectangle, read back by a fresh model.
    TBasePage back;
    back.loadfromnode(children[0], true, false, pp_both, true, nullptr, nullptr, QString(), false);
    EXPECT_EQ(back.LShapes.size(), 1);
    EXPECT_TRUE(u->date.isValid());
    EXPECT_EQ(doc->lastaddedundotime(), u->date);
}

TEST_F(Undo, SnapshotThumbnailIsPageThumbWidthWide)
{
    TDtpPage *p = currentPage();
    // 1024 pixels wide at 60 dpi; the page rectangle's height at half scale.
    p->SetSize(1024 * 25.4f / 60, 512 * 25.4f / 60, true);
    ASSERT_NEAR(p->GetLayout()->rect().width(), 1024, 0.01);
    const int h = qRound(p->GetLayout()->rect().height() / 2);
    p->AddUndoAndLock();
    EXPECT_EQ(doc->GetUndo(doc->UndosCount() - 1)->bm.width(), 512);
    const QImage bm = p->getthumb(2);
    EXPECT_EQ(bm.size(), QSize(512, h));
    for (const QPoint pt : {QPoint(0, 0), QPoint(511, 0), QPoint(0, h - 1), QPoint(511, h - 1), QPoint(200, 0)})
        EXPECT_EQ(bm.pixel(pt), 0xFFFFFFFFu) << pt.x() << "," << pt.y();
    EXPECT_FALSE(p->OnGetThumbState());

    // A hidden page is painted and stays hidden.
    p->setVisible(false);
    const QImage hidden = p->getthumb(2);
    EXPECT_EQ(hidden.size(), QSize(512, h));
    EXPECT_EQ(hidden.pixel(100, 100), 0xFFFFFFFFu); // the white page
    EXPECT_FALSE(p->GetLayout()->isVisible());
}

TEST_F(Undo, UndosOffLeaveTheCounterButConfirmStillAnnounces)
{
    TDtpPage *p = currentPage();
    doc->setUndosEnabled(false);
    EXPECT_EQ(p->AddUndoAndLock(), QString());
    EXPECT_EQ(p->changing(), 0);
    EXPECT_EQ(doc->UndosCount(), 0);
    changeModel(p);
    p->ConfirmUndoAndUnLock();
    EXPECT_EQ(pageChanged, 1);
    EXPECT_TRUE(doc->modified());
    doc->setModified(false);
    doc->setLoading(true);
    p->ConfirmUndoAndUnLock();
    EXPECT_FALSE(doc->modified()); // a load is no edit
    doc->setLoading(false);
}

TEST_F(Undo, ScopeClosesTheChangeOnEveryExitPath)
{
    TDtpPage *p = currentPage();
    // An exception inside the outermost change: its snapshot goes, the
    // counter is back, nothing is announced.
    EXPECT_THROW(
        {
            TPageChangeScope change(p);
            EXPECT_EQ(doc->UndosCount(), 1);
            throw std::runtime_error("failed edit");
        },
        std::runtime_error);
    EXPECT_EQ(p->changing(), 0);
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(pageChanged, 0);

    // An exception in a nested change that the outer one survives.
    {
        TPageChangeScope outer(p);
        try {
            TPageChangeScope inner(p);
            EXPECT_TRUE(inner.undoid().isEmpty());
            throw std::runtime_error("failed inner edit");
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(p->changing(), 1);
        changeModel(p);
        outer.confirm();
    }
    EXPECT_EQ(p->changing(), 0);
    EXPECT_EQ(doc->UndosCount(), 1);
    EXPECT_EQ(pageChanged, 1);

    // Later edits are recorded again.
    p->NewShape("TDtpRectangle");
    EXPECT_EQ(doc->UndosCount(), 2);
    EXPECT_EQ(p->changing(), 0);
}

// A change opened inside a scope and never closed (a fault of the work
// inside) is closed with the scope and logged, confirmed or not: the page's
// later edits are steps of their own again. A scope that keeps its change
// keeps what was done as one step also when an exception passes.
TEST_F(Undo, ScopeClosesWhatWasLeftOpenInsideIt)
{
    ProductSession session; // the log
    TDtpPage *p = currentPage();
    const auto leftOpenLogged = [] {
        bool any = false;
        return int(TSession::instance()->GetLog(any).count(QStringLiteral("left open")));
    };
    const struct
    {
        const char *what;
        TPageChangeScope::Unconfirmed unconfirmed;
        bool fails;
        int steps; // the steps the change leaves
    } rows[] = {
        {"confirmed", TPageChangeScope::Unconfirmed::cancel, false, 1},
        {"failed and cancelled", TPageChangeScope::Unconfirmed::cancel, true, 0},
        {"failed and kept", TPageChangeScope::Unconfirmed::keep, true, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        doc->ClearUndos();
        pageChanged = 0;
        const int logged = leftOpenLogged();
        try {
            TPageChangeScope change(p, r.unconfirmed);
            p->NewShape("TDtpRectangle");
            p->AddUndoAndLock();
            p->AddUndoAndLock();
            if (r.fails)
                throw std::runtime_error("failed edit");
            change.confirm();
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(p->changing(), 0);
        EXPECT_EQ(doc->UndosCount(), r.steps);
        EXPECT_EQ(pageChanged, r.steps);
        EXPECT_EQ(leftOpenLogged(), logged + 1);
        // The next edit is a step of its own.
        p->NewShape("TDtpRectangle");
        EXPECT_EQ(doc->UndosCount(), r.steps + 1);
        EXPECT_EQ(p->changing(), 0);
    }
    // A scope whose work closes everything it opened logs nothing.
    const int logged = leftOpenLogged();
    {
        TPageChangeScope change(p);
        p->NewShape("TDtpRectangle");
        change.confirm();
    }
    EXPECT_EQ(leftOpenLogged(), logged);
}

// A change left open by a fault still lets the edits made in it count as
// changes of the project, and the page that is shown anew with it open
// logs it; its later edits are steps of their own again.
TEST_F(Undo, EditsInsideAChangeLeftOpenCountAndThePageLogsIt)
{
    ProductSession session; // the log
    TDtpPage *p = currentPage();
    TDtpPage *other = newPage(300, 200);
    const auto leftOpenLogged = [] {
        bool any = false;
        return int(TSession::instance()->GetLog(any).count(QStringLiteral("left open")));
    };
    p->AddUndoAndLock(); // never closed
    doc->setModified(false);
    p->NewShape("TDtpRectangle");
    EXPECT_TRUE(doc->modified());
    EXPECT_EQ(p->changing(), 1);
    const int logged = leftOpenLogged();
    doc->setCurrentpage(other);
    doc->setCurrentpage(p);
    EXPECT_EQ(leftOpenLogged(), logged + 1);
    EXPECT_EQ(p->changing(), 0);
    doc->setModified(false);
    p->NewShape("TDtpRectangle");
    EXPECT_EQ(doc->UndosCount(), 1);
    EXPECT_TRUE(doc->modified());
    // A page shown anew with nothing open logs nothing.
    doc->setCurrentpage(other);
    doc->setCurrentpage(p);
    EXPECT_EQ(leftOpenLogged(), logged + 1);
}

// A change after which the page is what its snapshot holds changed
// nothing, however it got there: its snapshot goes, the document's flag is
// as before it (unless a save wrote it meanwhile), nothing is announced and
// the redo list stays. A change of the page's model stays a change, also
// one that cancels its step.
TEST_F(Undo, AChangeThatChangesNothingLeavesTheHistoryAndTheFlagAsTheyWere)
{
    using Walk = std::function<void(TDtpPage *, TDtpRectangle *)>;
    const auto move = [](TDtpRectangle *r, float left) {
        r->setdocbounds(left, r->DocTop(), r->DocWidth(), r->DocHeight(), r->DocAngle(), true);
    };
    const struct
    {
        const char *what;
        bool modifiedBefore;
        Walk walk;
        bool step;     // one step made, announced, the redo list emptied
        bool modified; // the flag after it
    } rows[] = {
        {"opened and closed", false, [](TDtpPage *p, TDtpRectangle *) {
             p->AddUndoAndLock();
             p->ConfirmUndoAndUnLock();
         }, false, false},
        {"opened and closed on a project changed before", true, [](TDtpPage *p, TDtpRectangle *) {
             p->AddUndoAndLock();
             p->ConfirmUndoAndUnLock();
         }, false, true},
        {"opened and cancelled", false, [](TDtpPage *p, TDtpRectangle *) {
             p->CancelUndoAndUnLock(p->AddUndoAndLock());
         }, false, false},
        {"moved and moved back inside one change", false, [&move](TDtpPage *p, TDtpRectangle *r) {
             TPageChangeScope change(p);
             const float left = r->DocLeft();
             move(r, left + 15);
             move(r, left);
             change.confirm();
         }, false, false},
        {"the same colour set again", false, [](TDtpPage *, TDtpRectangle *r) { r->setColor(r->color()); }, false,
         false},
        {"saved while nothing changed", true, [](TDtpPage *p, TDtpRectangle *) {
             TPageChangeScope change(p);
             p->parent->setModified(false);
             change.confirm();
         }, false, false},
        {"moved", false, [&move](TDtpPage *, TDtpRectangle *r) { move(r, r->DocLeft() + 15); }, true, true},
        {"the model changed and the step cancelled", false, [](TDtpPage *p, TDtpRectangle *) {
             const QString id = p->AddUndoAndLock();
             changeModel(p);
             p->CancelUndoAndUnLock(id);
         }, false, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        TDtpPage *p = currentPage();
        auto *rect = dynamic_cast<TDtpRectangle *>(p->NewShape("TDtpRectangle"));
        ASSERT_TRUE(rect);
        // One step undone: the redo list holds it.
        move(rect, rect->DocLeft() + 5);
        doc->MoveToUndo(doc->GetUndo(doc->UndosCount() - 1), true);
        rect = dynamic_cast<TDtpRectangle *>(p->GetDtpShapes().first());
        ASSERT_EQ(doc->RedosCount(), 1);
        const int undos = doc->UndosCount();
        doc->setModified(r.modifiedBefore);
        pageChanged = docChanged = 0;

        r.walk(p, rect);
        EXPECT_EQ(p->changing(), 0);
        EXPECT_EQ(doc->UndosCount(), undos + (r.step ? 1 : 0));
        EXPECT_EQ(doc->RedosCount(), r.step ? 0 : 1);
        EXPECT_EQ(pageChanged, r.step ? 1 : 0);
        EXPECT_EQ(docChanged, r.step ? 1 : 0);
        EXPECT_EQ(doc->modified(), r.modified);
    }
}

// Back to a mark: a page that is what it was at the mark keeps none of the
// steps taken since, and the flag is as it was then unless someone else
// (a save) wrote it; a page changed since, or a history taken back below
// the mark, stays as it is.
TEST_F(Undo, BackToAMarkTakesTheStepsSince)
{
    const auto move = [](TDtpRectangle *r, float by) {
        r->setdocbounds(r->DocLeft() + by, r->DocTop(), r->DocWidth(), r->DocHeight(), r->DocAngle(), true);
    };
    using Walk = std::function<void(TDtpPage *, TDtpRectangle *&)>;
    const struct
    {
        const char *what;
        bool modifiedAtMark;
        Walk walk;
        bool back;
        int steps; // the steps after it, counted from the mark's
        bool modified;
    } rows[] = {
        {"moved and moved back in two steps", false, [&move](TDtpPage *, TDtpRectangle *&r) {
             move(r, 15);
             move(r, -15);
         }, true, 0, false},
        {"the same on a project changed before", true, [&move](TDtpPage *, TDtpRectangle *&r) {
             move(r, 15);
             move(r, -15);
         }, true, 0, true},
        {"saved meanwhile", true, [&move](TDtpPage *p, TDtpRectangle *&r) {
             move(r, 15);
             p->parent->setModified(false);
             move(r, -15);
             p->parent->setModified(false);
         }, true, 0, false},
        {"moved", false, [&move](TDtpPage *, TDtpRectangle *&r) { move(r, 15); }, false, 1, true},
        {"the step before the mark undone and made again", false, [&move](TDtpPage *p, TDtpRectangle *&r) {
             p->parent->MoveToUndo(p->parent->GetUndo(p->parent->UndosCount() - 1), true);
             r = dynamic_cast<TDtpRectangle *>(p->GetDtpShapes().first());
             move(r, 5);
         }, false, 0, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        TDtpPage *p = currentPage();
        auto *rect = dynamic_cast<TDtpRectangle *>(p->NewShape("TDtpRectangle"));
        ASSERT_TRUE(rect);
        move(rect, 5);
        doc->setModified(r.modifiedAtMark);
        const int undos = doc->UndosCount();
        const PageHistoryMark mark = p->historyMark();
        r.walk(p, rect);
        EXPECT_EQ(p->backToMark(mark), r.back);
        EXPECT_EQ(doc->UndosCount(), undos + r.steps);
        EXPECT_EQ(doc->modified(), r.modified);
    }
}

TEST_F(Undo, HistoryListOperations)
{
    TDtpPage *p = currentPage();
    for (int i = 0; i < 3; ++i) {
        p->AddUndoAndLock();
        changeModel(p);
        p->ConfirmUndoAndUnLock();
    }
    ASSERT_EQ(doc->UndosCount(), 3);
    EXPECT_NE(errorOf([&] { doc->GetUndo(3); }), QString());
    EXPECT_NE(errorOf([&] { doc->GetRedo(0); }), QString());
    TDtpUndo *middle = doc->GetUndo(1);
    const QString last = doc->GetUndo(2)->id;
    listEvents.clear();
    doc->DelUndo(middle);
    EXPECT_EQ(doc->UndosCount(), 2);
    EXPECT_EQ(doc->GetUndo(1)->id, last);
    doc->ClearRedos();
    doc->ClearUndos();
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(listEvents, QList<bool>({false, false, true}));

    // Changing the current page empties the history.
    p->AddUndoAndLock();
    changeModel(p);
    p->ConfirmUndoAndUnLock();
    doc->setCurrentpage(newPage(300, 200));
    EXPECT_EQ(doc->UndosCount(), 0);
}

} // namespace
