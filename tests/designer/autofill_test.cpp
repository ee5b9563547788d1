// The automatic filling of a book: the pages, the photo entries in slot
// order, the empty slots, and the spreads added or removed to reach an
// allowed page count.
#include "designerscenes.h"

#include "autopagechoice.h"
#include "errorof.h"
#include "hookguards.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ufilecolec.h"
#include "usession.h"
#include "uwebtemplate.h"

using namespace designertest;
using S = ShapeSpec;

namespace {

// Photos named by the test; "-" stands for an empty entry.
struct PhotoList
{
    std::vector<std::unique_ptr<TDocImageInfo>> list;
    void add(const QString &name, int w, int h, int angle = 0, bool featured = false)
    {
        list.push_back(std::make_unique<TDocImageInfo>(name, angle, featured, w, h, 0));
    }
    // n plain landscape photos p0, p1, …
    static PhotoList landscape(int n)
    {
        PhotoList l;
        for (int i = 0; i < n; ++i)
            l.add(QStringLiteral("p%1").arg(i), 1200, 800);
        return l;
    }
    QList<TDocImageInfo *> pointers() const
    {
        QList<TDocImageInfo *> l;
        for (const auto &p : list)
            l << p.get();
        return l;
    }
};

QStringList names(const QList<TDocImageInfo *> &used)
{
    QStringList l;
    for (const TDocImageInfo *i : used)
        l << (i->filename.isEmpty() ? QStringLiteral("-") : i->filename);
    return l;
}

// A page of n landscape slots (and extra fixed images), named id.
PageSpec slotsPage(const QString &id, int n, int fixed = 0, float w = 600)
{
    PageSpec p{w, 300, {}, id};
    for (int i = 0; i < n; ++i)
        p.shapes << ShapeSpec{S::slot, float(10 + 40 * i), 10, 36, 24};
    for (int i = 0; i < fixed; ++i)
        p.shapes << ShapeSpec{S::fixedImage, float(10 + 40 * i), 100, 36, 24};
    return p;
}

QStringList pageIds(const QList<TPageInfo *> &pages)
{
    QStringList l;
    for (const TPageInfo *p : pages)
        l << (p->template_ ? p->template_->id : QStringLiteral("?")) + (p->doble ? "" : "/s");
    return l;
}

// One run's outcome, freeing what the run made.
struct Filling
{
    QList<TPageInfo *> pages;
    QList<TDocImageInfo *> used;
    int leftover = -1, empty = -1;
    ~Filling()
    {
        ClearAutoPagesInfo(pages);
        FreeAutoPhotoEntries(used);
    }
    void fill(const QList<TWebtemplate *> *singles, const QList<TWebtemplate *> &spreads, int fls, float ipp,
              const PhotoList &photos, int thinner = 0, bool lineal = false)
    {
        pages = FillAutoPages(singles, spreads, fls, ipp, photos.pointers(), leftover, {}, used, empty, thinner,
                              lineal);
    }
    QList<int> slotsPerPage() const
    {
        QList<int> l;
        for (const TPageInfo *p : pages)
            l << AddEmptySlotEntries(p->template_, 0, nullptr, false);
        return l;
    }
};

} // namespace

TEST(AutoFill, WithoutPhotosTheBookHasNoPage)
{
    std::unique_ptr<TWebtemplate> d(makeTemplate("D", "1", {slotsPage("D1", 4)}));
    Filling r;
    r.fill(nullptr, {d.get()}, 2, 2.0f, PhotoList());
    EXPECT_TRUE(r.pages.isEmpty());
    EXPECT_EQ(r.leftover, 0);
    EXPECT_EQ(r.empty, 0);
    EXPECT_TRUE(r.used.isEmpty());
}

TEST(AutoFill, SinglePagesAtBothEndsTheLastReadBackward)
{
    std::unique_ptr<TWebtemplate> s(makeTemplate("S", "1", {slotsPage("S1", 2, 0, 300)}));
    std::unique_ptr<TWebtemplate> d(makeTemplate("D", "1", {slotsPage("D1", 4)}));
    const QList<TWebtemplate *> singles{s.get()};
    {
        // Exactly R photos left after the first page: the last page holds
        // them, the last photo first.
        Filling r;
        r.fill(&singles, {d.get()}, 1, 2.0f, PhotoList::landscape(4));
        EXPECT_EQ(pageIds(r.pages), QStringList({"S1/s", "S1/s"}));
        EXPECT_EQ(names(r.used), QStringList({"p0", "p1", "p3", "p2"}));
        EXPECT_EQ(r.empty, 0);
        EXPECT_EQ(r.leftover, 0);
        EXPECT_EQ(s->L[0]->tag_int, 2) << "both uses counted";
    }
    {
        // One photo left: the last page reads that one (it used to read R
        // and fail on every change), its empty entry before it.
        Filling r;
        r.fill(&singles, {d.get()}, 1, 2.0f, PhotoList::landscape(3));
        EXPECT_EQ(names(r.used), QStringList({"p0", "p1", "-", "p2"}));
        EXPECT_EQ(r.empty, 1);
        EXPECT_EQ(CountAutoPages(r.pages), 2);
    }
    {
        // Spreads go between the two single pages.
        Filling r;
        RandomHookGuard high([](quint32 bound) { return bound - 1; });
        r.fill(&singles, {d.get()}, 1, 2.0f, PhotoList::landscape(8));
        EXPECT_EQ(pageIds(r.pages), QStringList({"S1/s", "D1", "S1/s"}));
        EXPECT_EQ(names(r.used), QStringList({"p0", "p1", "p2", "p3", "p4", "p5", "p7", "p6"}));
        EXPECT_EQ(CountAutoPages(r.pages), 4);
    }
    // Reading backward past the photos still to place is an error.
    PhotoList one = PhotoList::landscape(1);
    QList<TDocImageInfo *> remaining = one.pointers(), used;
    EXPECT_EQ(errorOf([&] { FillAutoPage(false, 0, remaining, 0, 2, &singles, used, true, 0); }),
              "LImasPerUsar.Add:1:1");
}

TEST(AutoFill, ThinnerSpreadsTakeOnePhotoFewer)
{
    std::unique_ptr<TWebtemplate> d(makeTemplate(
        "D", "1", {slotsPage("D0", 0), slotsPage("D1", 1), slotsPage("D3", 3), slotsPage("D4", 4), slotsPage("D5", 5)}));
    struct Case
    {
        float ipp;
        int thinner;
        quint32 draw; // 0: below one half, else above
        int photos;
        QList<int> perPage;
    };
    const QList<Case> cases = {
        {2.0f, 2, 1, 14, {3, 3, 4, 4}},
        {2.0f, 2, 0, 14, {3, 3, 3, 5}}, // a thinner spread at random, then a fuller one
        {2.0f, 0, 1, 8, {4, 4}},
        {0.5f, 2, 1, 3, {1, 1, 1}}, // T = 1 is never thinned (no spread of no photo)
    };
    for (const Case &c : cases) {
        RandomHookGuard random([&c](quint32 bound) { return c.draw ? bound - 1 : 0; });
        Filling r;
        r.fill(nullptr, {d.get()}, 2, c.ipp, PhotoList::landscape(c.photos), c.thinner);
        EXPECT_EQ(r.slotsPerPage(), c.perPage) << c.ipp << " " << c.thinner << " " << c.draw;
        EXPECT_EQ(r.used.size(), c.photos);
        EXPECT_EQ(r.empty, 0);
        EXPECT_EQ(r.leftover, 0);
    }
}

TEST(AutoFill, APageWithMoreSlotsThanPhotosKeepsAnEmptyEntry)
{
    std::unique_ptr<TWebtemplate> d(makeTemplate("D", "1", {slotsPage("D4", 4)}));
    RandomHookGuard high([](quint32 bound) { return bound - 1; });
    Filling r;
    r.fill(nullptr, {d.get()}, 2, 2.0f, PhotoList::landscape(3));
    EXPECT_EQ(pageIds(r.pages), QStringList({"D4"}));
    EXPECT_EQ(names(r.used), QStringList({"p0", "p1", "p2", "-"}));
    EXPECT_EQ(r.empty, 1);
}

TEST(AutoFill, ALinealThemeFollowsItsSequence)
{
    std::unique_ptr<TWebtemplate> d(
        makeTemplate("D", "1", {slotsPage("A", 2), slotsPage("B", 2), slotsPage("C", 3)}));
    Filling r;
    r.fill(nullptr, {d.get()}, 2, 2.0f, PhotoList::landscape(4), 0, true);
    EXPECT_EQ(pageIds(r.pages), QStringList({"A", "B"}));
    EXPECT_EQ(names(r.used), QStringList({"p0", "p1", "p2", "p3"}));
    EXPECT_EQ(r.empty, 3) << "C's slots stay empty";
    EXPECT_EQ(r.leftover, 0);
    // More photos than the sequence takes: the rest is left over.
    Filling more;
    more.fill(nullptr, {d.get()}, 2, 2.0f, PhotoList::landscape(9), 0, true);
    EXPECT_EQ(pageIds(more.pages), QStringList({"A", "B", "C"}));
    EXPECT_EQ(more.leftover, 2);
    EXPECT_EQ(more.empty, 0);
}

TEST(AutoFill, TemplatesThatCannotTakeThePhotosEndTheRun)
{
    std::unique_ptr<TWebtemplate> empty(makeTemplate("E", "1", {}));
    std::unique_ptr<TWebtemplate> noSlot(makeTemplate("N", "1", {slotsPage("N0", 0, 2)}));
    std::unique_ptr<TWebtemplate> d(makeTemplate("D", "1", {slotsPage("D4", 4)}));
    const QList<TWebtemplate *> noSingles{empty.get()};
    struct Case
    {
        const char *what;
        const QList<TWebtemplate *> *singles;
        QList<TWebtemplate *> spreads;
        int fls;
        QString error;
    };
    const QString spreadError = "No spread template page takes the photos still to place (4 left)";
    const QList<Case> cases = {
        {"no single page", &noSingles, {d.get()}, 1, "Error Message #Q13243"},
        {"no spread page", nullptr, {empty.get()}, 2, spreadError},
        {"no spread template", nullptr, {}, 2, spreadError},
        {"no image slot", nullptr, {noSlot.get()}, 2, spreadError},
    };
    for (const Case &c : cases) {
        QList<TDocImageInfo *> used;
        int leftover = 0, emptySlots = 0;
        const PhotoList photos = PhotoList::landscape(4);
        EXPECT_EQ(errorOf([&] {
                      FillAutoPages(c.singles, c.spreads, c.fls, 2.0f, photos.pointers(), leftover, {}, used,
                                    emptySlots, 0, false);
                  }),
                  c.error)
            << c.what;
        FreeAutoPhotoEntries(used);
    }
}

TEST(AutoFill, TheUnmatchedNoticeCountsThePhotosByKind)
{
    // One page of four plain landscape slots; the photos are 2 plain
    // landscape (one of them upright by its turn), 1 featured landscape,
    // 1 plain portrait.
    std::unique_ptr<TWebtemplate> d(makeTemplate("D", "1", {slotsPage("D4", 4)}));
    PhotoList photos;
    photos.add("a", 1200, 800);
    photos.add("b", 800, 1200, 90);
    photos.add("c", 1200, 800, 0, true);
    photos.add("d", 800, 1200);
    QList<TDocImageInfo *> remaining = photos.pointers(), used;
    QList<QList<int>> notices;
    const QList<TWebtemplate *> list{d.get()};
    TBasePage *page = FillAutoPage(false, 0, remaining, 0, 4, &list, used, false, 0,
                                   [&](int l, int k, int n, int m) { notices.append({l, k, n, m}); });
    EXPECT_EQ(page, d->L[0]) << "taken in mode 0";
    EXPECT_EQ(notices, QList<QList<int>>({{2, 1, 1, 0}}));
    EXPECT_TRUE(remaining.isEmpty());
    FreeAutoPhotoEntries(used);
}

TEST(AutoFill, OnlyEditableImagesOfTheBaseClassAreSlots)
{
    // One slot, a fixed image and an editable clipart: one slot, two image
    // shapes.
    std::unique_ptr<TWebtemplate> t(makeTemplate("T", "1", {slotsPage("T1", 1, 1)}));
    auto *clipart = new Tbaseclipart(nullptr);
    clipart->editable = true;
    clipart->FDocWidth = 40, clipart->FDocHeight = 30;
    t->L[0]->LShapes.append(clipart);
    const QList<TWebtemplate *> list{t.get()};
    PhotoList one = PhotoList::landscape(1), two = PhotoList::landscape(2);
    const QList<TDocImageInfo *> a = one.pointers(), b = two.pointers();
    EXPECT_EQ(ChooseTemplatePage(&list, &a, 3, 0, false, 0), t->L[0]);
    EXPECT_EQ(ChooseTemplatePage(&list, &b, 0, 0, false, 0), nullptr);
    EXPECT_EQ(ChooseTemplatePage(&list, nullptr, 1, 1, false, 0), t->L[0]);
    EXPECT_EQ(AddEmptySlotEntries(t->L[0], 0, nullptr, false), 1);
    EXPECT_EQ(RandomPageWithImageCount(list, 2), t->L[0]) << "the fixed image counts as an image shape";
    EXPECT_EQ(RandomPageWithImageCount(list, 3), nullptr) << "the clipart does not";
}

TEST(AutoFill, EmptySlotEntriesAndPageCounts)
{
    // Three slots and a fixed image: the fixed image is no slot.
    std::unique_ptr<TWebtemplate> t(makeTemplate("T", "1", {slotsPage("T3", 3, 1)}));
    const TBasePage *page = t->L[0];
    PhotoList photos = PhotoList::landscape(2);
    struct Case
    {
        int placed;
        bool insert;
        QStringList before, after;
        int added;
    };
    const QList<Case> cases = {
        {1, false, {"p0", "p1"}, {"p0", "p1", "-", "-"}, 2},
        {1, true, {"p0", "p1"}, {"p0", "-", "-", "p1"}, 2},
        {2, true, {"p0", "p1"}, {"-", "p0", "p1"}, 1},
        {3, false, {"p0"}, {"p0"}, 0},
    };
    for (const Case &c : cases) {
        // The list owns its entries: copies of the photos.
        QList<TDocImageInfo *> list;
        for (int i = 0; i < c.before.size(); ++i)
            list << new TDocImageInfo(*photos.list[i]);
        EXPECT_EQ(AddEmptySlotEntries(page, c.placed, &list, c.insert), c.added);
        EXPECT_EQ(names(list), c.after) << c.placed << c.insert;
        FreeAutoPhotoEntries(list);
    }
    EXPECT_EQ(AddEmptySlotEntries(page, 0, nullptr, false), 3);
    EXPECT_EQ(photos.list[0]->filename, "p0") << "the photos themselves stay";

    QList<TPageInfo *> pages;
    for (auto [tpl, doble] : {std::pair<TBasePage *, bool>{t->L[0], true}, {t->L[0], false}, {nullptr, true}}) {
        auto *e = new TPageInfo;
        e->template_ = tpl;
        e->doble = doble;
        pages << e;
    }
    EXPECT_EQ(CountAutoPages(pages), 3);
    ClearAutoPagesInfo(pages);
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_EQ(CountAutoPages(pages), 0);
}

namespace {

// A page list of a first single page S, n spreads Dk and a last single page
// L, with photo entries named by page.
struct Book
{
    std::unique_ptr<TWebtemplate> singles{makeTemplate("S", "1", {slotsPage("S", 1, 0, 300), slotsPage("L", 2, 0, 300)})};
    // The spreads to add from: the fewest image shapes win, a fixed image
    // counting as one.
    std::unique_ptr<TWebtemplate> spreads{
        makeTemplate("D", "1", {slotsPage("D3", 3), slotsPage("D1", 0, 1), slotsPage("D2", 2)})};
    QList<TPageInfo *> pages;
    QList<TDocImageInfo *> used;
    Book(int fls, int spreadCount)
    {
        auto add = [this](TBasePage *p, bool doble, const QString &name) {
            auto *e = new TPageInfo;
            e->template_ = p;
            e->doble = doble;
            pages << e;
            for (int i = 0; i < AddEmptySlotEntries(p, 0, nullptr, false); ++i)
                usedNames << QStringLiteral("%1.%2").arg(name).arg(i);
        };
        if (fls == 1)
            add(singles->L[0], false, "S");
        for (int i = 0; i < spreadCount; ++i)
            add(spreads->L[0], true, QStringLiteral("D%1").arg(i));
        if (fls == 1)
            add(singles->L[1], false, "L");
        used.clear();
        for (const QString &n : usedNames)
            used << new TDocImageInfo(n, 0, false, 1, 1, 0);
    }
    ~Book()
    {
        ClearAutoPagesInfo(pages);
        FreeAutoPhotoEntries(used);
    }
    QStringList usedNames;
};

} // namespace

TEST(AutoFill, AddingAndRemovingSpreadsReachesAnAllowedCount)
{
    const QStringList allowed{"20", "24", "28"};
    struct Case
    {
        int fls, spreads, current, min, max;
        int result;
        QStringList pages;          // page ids after, "…" for the kept middle
        QStringList usedTail;       // the last entries of the used list
    };
    const QList<Case> cases = {
        // 22 → 24: one spread of the fewest image shapes before the last
        // page; its empty entry goes before the entry just before the last
        // page's two.
        {1, 10, 22, 20, 28, 24, {"D3", "D1", "L/s"}, {"D9.1", "-", "D9.2", "L.0", "L.1"}},
        {1, 10, 21, 20, 28, 24, {"D3", "D1", "L/s"}, {"D9.1", "-", "D9.2", "L.0", "L.1"}},
        {2, 11, 22, 20, 28, 24, {"D3", "D3", "D1"}, {"D10.1", "D10.2", "-"}},
        // 32 at a maximum of 28: two spreads go, each with the entries
        // just before the last page's.
        {1, 16, 32, 20, 28, 28, {"D3", "D3", "L/s"}, {"D13.1", "D13.2", "L.0", "L.1"}},
        {2, 16, 32, 20, 28, 28, {"D3", "D3", "D3"}, {"D13.1", "D13.2"}},
        // Within the range without a larger allowed count: unchanged.
        {2, 15, 30, 20, 32, 30, {"D3", "D3", "D3"}, {"D14.1", "D14.2"}},
    };
    for (const Case &c : cases) {
        RandomHookGuard first([](quint32) { return 0u; });
        Book b(c.fls, c.spreads);
        const qsizetype entries = b.pages.size(), usedBefore = b.used.size();
        const int result = AdjustAutoPagesToAllowedCount(c.fls, c.min, c.max, allowed, c.current,
                                                         {b.spreads.get()}, b.pages, b.used, 2.0f);
        EXPECT_EQ(result, c.result) << c.current;
        EXPECT_EQ(pageIds(b.pages).mid(b.pages.size() - c.pages.size()), c.pages) << c.current;
        const QStringList tail = names(b.used).mid(b.used.size() - c.usedTail.size());
        EXPECT_EQ(tail, c.usedTail) << c.current;
        const int spreadsChanged = int(b.pages.size() - entries);
        const qsizetype shapes = spreadsChanged > 0 ? spreadsChanged : spreadsChanged * 3;
        EXPECT_EQ(b.used.size() - usedBefore, shapes) << c.current;
    }
}
