/*
 * Chooses template pages for a photo book and shares the photos out among their slots, leaving a
 * page list and a matching list of photo entries. A fill takes photos from a shrinking list of
 * those still to place, asks for a page whose slots suit them, and loosens the match or thins the
 * set until one is found. Use counts kept on the template pages steer later choices to less used
 * ones, so they are zeroed at the start of a run and raised after each choice. The photo entries
 * handed out are copies owned by their list. Once the book is filled, a separate step can add or
 * remove spreads to reach a permitted page count.
 */
#include "autopagechoice.h"

#include "clock.h"
#include "rounding.h"
#include "usession.h"
#include "exceptions.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ufilecolec.h"
#include "uwebtemplate.h"

#include <typeinfo>

namespace {

// Slots or photos by kind. The same struct serves both sides, so qualifies can compare them field
// by field.
struct KindCounts
{
    int featuredLandscape = 0;
    int landscape = 0;
    int featuredPortrait = 0;
    int portrait = 0;
    int total() const { return featuredLandscape + landscape + featuredPortrait + portrait; }
};

// A photo's orientation for the choice: width / height, or height / width
// when it is turned a quarter, computed in double and kept in single.
bool choiceLandscape(const TDocImageInfo &p)
{
    // Any angle other than 0 and 180 counts as a quarter turn, so 3000 by 2000 at 90 gives 2000 /
    // 3000 and is portrait.
    const bool upright = p.angle == 0 || p.angle == 180;
    const double ratio = upright ? double(p.width) / double(p.height) : double(p.height) / double(p.width);
    // A square photo gives 1 and is landscape. Narrowing to single also lifts a ratio such as
    // 0.99999999 to 1. A size of 0 by 0 gives no number, and the comparison then answers portrait.
    return float(ratio) >= 1.0f;
}

void countPhoto(KindCounts &c, bool featured, bool landscape)
{
    if (landscape)
        ++(featured ? c.featuredLandscape : c.landscape);
    else
        ++(featured ? c.featuredPortrait : c.portrait);
}

// An image shape is exactly the base image class; a slot is an editable one.
bool isImageShape(const TBaseshape *s)
{
    // The type must match exactly, so a shape of a class derived from TbaseImage is not counted.
    // The pointer must not be null, since typeid throws on a null one.
    return typeid(*s) == typeid(TbaseImage);
}

bool isSlot(const TBaseshape *s)
{
    return isImageShape(s) && s->editable;
}

// Counts fixed images as well as editable ones, unlike slotCount. A null page has none.
int imageShapeCount(const TBasePage *page)
{
    int n = 0;
    if (page)
        for (const TBaseshape *s : page->LShapes)
            n += isImageShape(s) ? 1 : 0;
    return n;
}

int slotCount(const TBasePage *page)
{
    int n = 0;
    if (page)
        for (const TBaseshape *s : page->LShapes)
            n += isSlot(s) ? 1 : 0;
    return n;
}

KindCounts slotCounts(const TBasePage &page)
{
    KindCounts c;
    for (const TBaseshape *s : page.LShapes) {
        if (!isSlot(s))
            continue;
        // isSlot has just established the exact type, so the cast needs no run-time check.
        const auto *ima = static_cast<const TbaseImage *>(s);
        // A square slot counts as landscape, in line with the ratio of 1 for a square photo.
        countPhoto(c, ima->destacadaenbackoffice, s->FDocWidth >= s->FDocHeight);
    }
    return c;
}

// The modes loosen from 3 down to 0, and -1 takes what 0 refuses for having too many slots. With
// one featured and one plain landscape photo, a page of two featured landscape slots fails mode 3
// (0 plain slots against 1) but passes mode 2, since 2 >= 1 and the landscape totals are both 2.
bool qualifies(int mode, const KindCounts &photoSlots, const KindCounts &photos)
{
    const int slotsLandscape = photoSlots.landscape + photoSlots.featuredLandscape;
    const int slotsPortrait = photoSlots.portrait + photoSlots.featuredPortrait;
    const int photosLandscape = photos.landscape + photos.featuredLandscape;
    const int photosPortrait = photos.portrait + photos.featuredPortrait;
    switch (mode) {
    case 3:
        return photoSlots.landscape == photos.landscape && photoSlots.featuredLandscape == photos.featuredLandscape &&
               photoSlots.portrait == photos.portrait && photoSlots.featuredPortrait == photos.featuredPortrait;
    case 2:
        return photoSlots.featuredLandscape >= photos.featuredLandscape &&
               photoSlots.featuredPortrait >= photos.featuredPortrait && slotsPortrait == photosPortrait &&
               slotsLandscape == photosLandscape;
    case 1:
        return slotsPortrait == photosPortrait && slotsLandscape == photosLandscape;
    case 0:
        return photoSlots.total() == photos.total();
    case -1:
        // Strictly more: three photos accept a page of five slots here, while a page of three
        // belongs to mode 0.
        return photoSlots.total() > photos.total();
    default:
        return false;
    }
}

// The quicksort of the run-time library's lists: unstable, so equal use
// counts end in an order the shuffle decided.
void quickSortByUse(QList<TBasePage *> &L, int l, int r)
{
    int i = l;
    do {
        i = l;
        int j = r;
        // The pivot is a value taken from the middle, not a position. Both scans stop at items
        // equal to it, which keeps them inside the range and lets equal items change places.
        const qint32 pivot = L[(l + r) >> 1]->tag_int;
        do {
            while (L[i]->tag_int < pivot)
                ++i;
            while (L[j]->tag_int > pivot)
                --j;
            // With uses 1, 0, 0 the pivot is 0, so the first and third pages are swapped at once.
            // The third page ends up ahead of the second although their counts are equal.
            if (i <= j) {
                if (i != j)
                    L.swapItemsAt(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            quickSortByUse(L, l, j);
        // The left part was sorted by the recursion; the loop goes on with the right part, from i
        // to r.
        l = i;
    } while (i < r);
}

} // namespace

TBasePage *ChooseTemplatePage(const QList<TWebtemplate *> *templates, const QList<TDocImageInfo *> *photos, int mode,
                              int photoCount, bool lineal, int index)
{
    QList<TBasePage *> qualified;
    if (templates) {
        // The photos are counted once, before the candidates are walked. A list that is empty is
        // not the same as null: its zero counts let modes 3 to 0 take pages without slots and mode
        // -1 pages that have some.
        KindCounts wanted;
        if (photos)
            for (const TDocImageInfo *p : *photos)
                countPhoto(wanted, p->destaca, choiceLandscape(*p));
        for (const TWebtemplate *t : *templates)
            for (TBasePage *page : t->L) {
                const KindCounts photoSlots = slotCounts(*page);
                bool ok = false;
                if (photos)
                    ok = qualifies(mode, photoSlots, wanted);
                else if (mode == 1)
                    ok = photoSlots.total() == photoCount;
                else
                    ok = mode == 0;
                if (ok)
                    qualified.append(page);
            }
    }
    // This path draws no random number and ignores the use counts, so an index names the same
    // candidate as long as the templates stay the same. It answers a page or throws.
    if (lineal) {
        if (index < 0 || index >= qualified.size())
            throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
        return qualified[index];
    }
    if (qualified.isEmpty())
        return nullptr;
    if (qualified.size() == 1)
        return qualified.first();
    const int count = int(qualified.size());
    // The shuffle must come before the sort. Without it, pages with equal use counts would come
    // out in an order fixed by the template list.
    for (int i = 0; i < count; ++i) {
        const int j = int(Clock::random(quint32(count)));
        if (j != i)
            qualified.move(i, j);
    }
    // With uses 2, 0, 0 the answer is one of the two unused pages. The count is not raised here;
    // FillAutoPages does that once it accepts the page.
    quickSortByUse(qualified, 0, count - 1);
    return qualified.first();
}

// ------------------------------------------------------------------ filling

namespace {

// The entries the filling makes belong to the list they are put into (the
// session's, for the project): one owner, whoever else made entries of it.
TDocImageInfo *newEntry(const QString &filename, qint32 angle, bool destaca, qint32 width, qint32 height,
                        TDateTime data)
{
    return new TDocImageInfo(filename, angle, destaca, width, height, data);
}

TDocImageInfo *copyEntry(const TDocImageInfo &i)
{
    return newEntry(i.filename, i.angle, i.destaca, i.width, i.height, i.data);
}

// The empty filename marks a slot that has no photo; the size and angle are zero.
TDocImageInfo *emptyEntry()
{
    return newEntry(QString(), 0, false, 0, 0, 0);
}

void freeEntry(TDocImageInfo *e)
{
    delete e;
}

// A multiple of 1/16777216, used as a coin toss when the size of a spread is varied.
double randomReal()
{
    constexpr quint32 steps = 1u << 24;
    return double(Clock::random(steps)) / double(steps);
}

// Takes the stored size without the angle: 3000 by 2000 turned by 90 is landscape here and
// portrait for choiceLandscape.
bool rawLandscape(const TDocImageInfo &p)
{
    return p.width >= p.height;
}

// Landscape for the unmatched notice: upright by the raw size, turned a
// quarter by the other side.
bool noticeLandscape(const TDocImageInfo &p)
{
    return (p.angle == 0 || p.angle == 180) ? p.width >= p.height : p.width < p.height;
}

// Takes the last featured photo out of the set. It stays in the caller's list of remaining photos,
// so a later page can take it. With strict, two eligible photos are required, which leaves at
// least one featured photo in the set.
bool PushOutFeaturedPhoto(QList<TDocImageInfo *> &set, bool strict)
{
    int eligible = 0;
    // The off field counts how often a photo was pushed out since FillAutoPage zeroed it; from two
    // on it no longer makes the set eligible. The count stops at two because no higher number
    // matters.
    for (const TDocImageInfo *p : set)
        if (p->destaca && p->off < 2 && ++eligible == 2)
            break;
    if ((strict && eligible < 2) || eligible == 0)
        return false;
    for (qsizetype i = set.size() - 1; i >= 0; --i)
        if (set[i]->destaca) {
            ++set[i]->off;
            set.removeAt(i);
            return true;
        }
    return false;
}

// Takes one plain photo out of the set, preferring the orientation opposite to the last featured
// one. From a featured landscape, a plain portrait and a plain landscape it takes the portrait,
// although the other plain photo stands later.
bool DropPlainPhoto(QList<TDocImageInfo *> &set)
{
    const TDocImageInfo *featured = nullptr;
    for (qsizetype i = set.size() - 1; i >= 0 && !featured; --i)
        if (set[i]->destaca)
            featured = set[i];
    // A lone photo is never dropped, so this step cannot empty the set.
    if (set.size() <= 1)
        return false;
    if (featured) {
        const bool other = !rawLandscape(*featured);
        for (qsizetype i = set.size() - 1; i >= 0; --i)
            if (!set[i]->destaca && rawLandscape(*set[i]) == other) {
                set.removeAt(i);
                return true;
            }
    }
    for (qsizetype i = set.size() - 1; i >= 0; --i)
        if (!set[i]->destaca) {
            set.removeAt(i);
            return true;
        }
    return false;
}

// Equals the length of the list ChooseTemplatePage builds without photos in mode 0, so its lineal
// indexes run from 0 to one less than this.
int candidateCount(const QList<TWebtemplate *> &templates)
{
    int n = 0;
    for (const TWebtemplate *t : templates)
        n += int(t->L.size());
    return n;
}

// The counts live on the template pages and outlast a run. Left as they were, they would bias the
// first choices of the next one.
void resetUses(const QList<TWebtemplate *> *templates)
{
    if (templates)
        for (const TWebtemplate *t : *templates)
            for (TBasePage *p : t->L)
                p->tag_int = 0;
}

// A page's retries in mode -1: k from min(target, left) up to target, then
// back down to 0; place(k) answers the page or null.
TBasePage *retryLowest(int target, int left, const std::function<TBasePage *(int k)> &place)
{
    // With target 4 and 3 photos left the counts tried are 3, 4, then 3, 2, 1, 0. With 6 left they
    // are 4, then 4, 3, 2, 1, 0.
    const int from = std::min(target, left);
    for (int k = from; k <= target; ++k)
        if (TBasePage *p = place(k))
            return p;
    for (int k = from; k >= 0; --k)
        if (TBasePage *p = place(k))
            return p;
    return nullptr;
}

// Frees the entries of a page list that is not handed out.
struct PageListGuard
{
    // A reference to the list being built, so entries added after the guard was made are freed too
    // if an exception ends the filling.
    QList<TPageInfo *> &pages;
    bool keep = false;
    ~PageListGuard()
    {
        if (!keep)
            ClearAutoPagesInfo(pages);
    }
};

} // namespace

void FreeAutoPhotoEntries(QList<TDocImageInfo *> &used)
{
    for (TDocImageInfo *e : used)
        freeEntry(e);
    used.clear();
}

TBasePage *FillAutoPage(bool lineal, int index, QList<TDocImageInfo *> &remaining, int start, int count,
                        const QList<TWebtemplate *> *templates, QList<TDocImageInfo *> &used, bool fromEnd,
                        int lowestMode, const TAutoUnmatchedEvent &onUnmatched)
{
    // The push-out counts cover one call only, so each retry with another photo count starts
    // afresh. This writes to the caller's photo objects.
    for (TDocImageInfo *p : remaining)
        p->off = 0;
    QList<TDocImageInfo *> set;
    // Positions outside the list are skipped here, so a count larger than what is left just gives
    // a shorter set.
    auto forward = [&](int n) {
        set.clear();
        for (int i = start; i < start + n && i < remaining.size(); ++i)
            if (i >= 0)
                set.append(remaining[i]);
    };
    // In lineal mode neither the mode nor the set matters: the index alone decides, and a bad
    // index throws instead of giving null.
    auto choose = [&](int mode) {
        return lineal ? ChooseTemplatePage(templates, nullptr, 0, 0, true, index)
                      : ChooseTemplatePage(templates, &set, mode, 0, false, 0);
    };
    TBasePage *page = nullptr;
    // Each mode starts again from the full set, so photos taken out under a stricter mode get
    // another chance under a looser one.
    for (int mode = 3; mode >= lowestMode && !page; --mode) {
        set.clear();
        if (!lineal) {
            if (!fromEnd) {
                forward(count);
            } else {
                // The set is read backward: start 7 and count 3 give photos 9, 8, 7. The later
                // thinning works from the end of the set and so removes the photos farthest from
                // the end of the book first.
                for (int i = start + count - 1; i >= start; --i) {
                    // Unlike forward, this does not clip the range. The caller has to pass one
                    // that lies inside the list, as FillAutoPages does for the last page.
                    if (i < 0 || i >= remaining.size())
                        throw Exception(QStringLiteral("LImasPerUsar.Add:%1:%2").arg(i).arg(remaining.size()));
                    set.append(remaining[i]);
                }
            }
        }
        page = choose(mode);
        if (page)
            break;
        // Told at most once in a call, and before any photo is taken out, so the numbers describe
        // the full set. A retry is a new call and may tell it again.
        if (mode == 3 && onUnmatched) {
            int l = 0, k = 0, n = 0, m = 0;
            for (const TDocImageInfo *p : set)
                ++(noticeLandscape(*p) ? (p->destaca ? k : l) : (p->destaca ? m : n));
            onUnmatched(l, k, n, m);
        }
        // Featured photos go first, and plain ones are dropped only from what that leaves. Modes 3
        // and 2 keep a featured photo in the set; from mode 1 down the last one may go as well,
        // which can leave the set empty.
        while (!page && PushOutFeaturedPhoto(set, mode >= 2))
            page = choose(mode);
        while (!page && DropPlainPhoto(set))
            page = choose(mode);
    }
    if (!page)
        return nullptr;
    // In lineal mode the page comes first and its slot count then decides how many photos to take.
    const int slotTotal = slotCount(page);
    if (lineal)
        forward(slotTotal);
    // Copies go to used and the originals leave remaining. Photos that were pushed out or dropped
    // are no longer in the set, so they stay in remaining for the next page.
    for (int i = 0; i < std::min(int(set.size()), slotTotal); ++i) {
        used.append(copyEntry(*set[i]));
        remaining.removeOne(set[i]);
    }
    return page;
}

int AddEmptySlotEntries(const TBasePage *page, int placed, QList<TDocImageInfo *> *list, bool insert)
{
    int slot = 0, added = 0;
    for (const TBaseshape *s : page->LShapes) {
        // The slot number advances for slots only, as the test before it skips other shapes. With
        // five slots and three placed, the slots numbered 3 and 4 get an entry and the answer is
        // 2.
        if (!isSlot(s) || slot++ < placed)
            continue;
        if (list) {
            // With three placed photos at the end of a list of three, the first entry goes in at 0
            // and the next at 1. The empty entries thus stand together ahead of the photos.
            if (insert)
                list->insert(list->size() - placed, emptyEntry());
            else
                list->append(emptyEntry());
        }
        ++added;
    }
    return added;
}

int CountAutoPages(const QList<TPageInfo *> &pages)
{
    int n = 0;
    for (const TPageInfo *p : pages)
        if (p->template_)
            n += p->doble ? 2 : 1;
    return n;
}

QList<TPageInfo *> FillAutoPages(const QList<TWebtemplate *> *singles, const QList<TWebtemplate *> &spreads,
                                 int firstLastSimple, float photosPerPage, const QList<TDocImageInfo *> &photos,
                                 int &leftover, const TAutoUnmatchedEvent &onUnmatched, QList<TDocImageInfo *> &used,
                                 int &emptySlots, int thinnerSpreads, bool lineal)
{
    emptySlots = 0;
    // The old entries are deleted here, so photos must not point to entries owned by used.
    FreeAutoPhotoEntries(used);
    resetUses(&spreads);
    resetUses(singles);
    QList<TPageInfo *> pages;
    PageListGuard guard{pages};
    QList<TDocImageInfo *> remaining = photos;
    // The two sizes are rounded separately, so a spread need not take twice a single page: 1.3
    // photos a page give 1 for a single page and 3 for a spread.
    const int R = roundHalfEvenInt(photosPerPage);
    const int T = roundHalfEvenInt(2.0 * double(photosPerPage));
    // The last page is filled before the spreads but its entries belong at the end of used, so
    // they wait here. The guard frees them on every way out.
    QList<TDocImageInfo *> lastUsed;
    struct LastGuard
    {
        QList<TDocImageInfo *> &l;
        ~LastGuard() { FreeAutoPhotoEntries(l); }
    } lastGuard{lastUsed};

    if (firstLastSimple == 1) {
        // The first page.
        int before = int(used.size());
        // The first try goes no lower than mode 0. Pages with more slots than photos are allowed
        // only in the retries, which go down to mode -1.
        TBasePage *page = FillAutoPage(lineal, 0, remaining, 0, R, singles, used, false, 0, onUnmatched);
        if (!page)
            page = retryLowest(R, int(remaining.size()), [&](int k) {
                return FillAutoPage(lineal, 0, remaining, 0, k, singles, used, false, -1, onUnmatched);
            });
        if (!page)
            throw Exception(QStringLiteral("Error Message #Q13243"));
        // Raised before the last page is chosen, so an equally suitable single page that is still
        // unused wins over this one.
        ++page->tag_int;
        auto *first = new TPageInfo;
        first->template_ = page;
        pages.append(first);
        emptySlots += AddEmptySlotEntries(page, int(used.size()) - before, &used, false);

        // The last page reads the last photos backward, never more than are
        // left: its first try as its retries.
        const int p = int(remaining.size());
        // With ten photos left and R at 3 the range starts at 7 and holds three; with two left it
        // starts at 0 and holds two. Taking them now keeps the end of the book from being used up
        // by the spreads.
        page = FillAutoPage(lineal, 1, remaining, std::max(0, p - R), std::min(R, p), singles, lastUsed, true, 0,
                            onUnmatched);
        if (!page)
            page = retryLowest(R, p, [&](int k) {
                return FillAutoPage(lineal, 1, remaining, std::max(0, p - k), std::min(k, p), singles, lastUsed, true,
                                    -1, onUnmatched);
            });
        if (!page)
            throw Exception(QStringLiteral("Error Message #Q13244"));
        ++page->tag_int;
        auto *last = new TPageInfo;
        last->template_ = page;
        pages.append(last);
        emptySlots += AddEmptySlotEntries(page, int(lastUsed.size()), &lastUsed, true);
    }

    const int total = lineal ? candidateCount(spreads) : 0;
    bool alternate = false;
    int placedSpreads = 0;
    // Without lineal the loop ends when no photo is left. With it, it also ends when the spread
    // candidates run out, which is how photos can remain.
    while (!remaining.isEmpty() && (!lineal || placedSpreads != total)) {
        int target = T;
        if (!lineal) {
            // The thinner spreads are spent first, one photo fewer each. After that a spread made
            // smaller by chance is followed by a larger one: with T at 4, a spread of 3 is
            // followed by one of 5.
            if (thinnerSpreads > 0 && target > 1) {
                --target;
                --thinnerSpreads;
            } else if (alternate) {
                alternate = false;
                ++target;
            } else if (randomReal() < 0.5) {
                alternate = true;
                --target;
            }
        }
        const int before = int(used.size());
        const int left = int(remaining.size());
        TBasePage *page = FillAutoPage(lineal, placedSpreads, remaining, 0, std::min(left, target), &spreads, used,
                                       false, 0, onUnmatched);
        if (!page)
            page = retryLowest(T, left, [&](int k) {
                return FillAutoPage(lineal, placedSpreads, remaining, 0, k, &spreads, used, false, -1, onUnmatched);
            });
        // Can be zero with a page found, since pushing out featured photos may empty the set and a
        // page can still match it.
        const int placed = int(used.size()) - before;
        // A spread that takes no photo would be tried again and again.
        if (!page || (placed == 0 && !lineal))
            throw Exception(QStringLiteral("No spread template page takes the photos still to place (%1 left)")
                                .arg(remaining.size()));
        auto *entry = new TPageInfo;
        entry->template_ = page;
        entry->doble = true;
        // The last single page is already in the list, so spreads go in just ahead of it and keep
        // their own order.
        if (firstLastSimple == 1)
            pages.insert(pages.size() - 1, entry);
        else
            pages.append(entry);
        emptySlots += AddEmptySlotEntries(page, placed, &used, false);
        ++page->tag_int;
        ++placedSpreads;
    }
    leftover = int(remaining.size());
    // Spread candidates that were not reached add their slots to the empty count, but get neither
    // a page nor entries.
    if (lineal)
        for (int i = placedSpreads; i < total; ++i)
            emptySlots += slotCount(ChooseTemplatePage(&spreads, nullptr, 0, 0, true, i));
    if (firstLastSimple == 1) {
        // Copied because lastUsed still owns its entries and frees them on return; sharing the
        // pointers would leave used with deleted ones.
        for (const TDocImageInfo *e : lastUsed)
            used.append(copyEntry(*e));
    }
    // Has to be set before the return, or the guard would free the entries the caller is about to
    // receive.
    guard.keep = true;
    return pages;
}

// ------------------------------------------------------------------ allowed counts

TBasePage *RandomPageWithImageCount(const QList<TWebtemplate *> &templates, int count)
{
    // Matches on image shapes, editable or not: a page with three slots and one fixed image is
    // found under 4.
    QList<TBasePage *> found;
    for (const TWebtemplate *t : templates)
        for (TBasePage *p : t->L)
            if (imageShapeCount(p) == count)
                found.append(p);
    if (found.isEmpty())
        return nullptr;
    return found[int(Clock::random(quint32(found.size())))];
}

namespace {

QString usedPositionError(qsizetype usedCount, int slotsOfLastPage)
{
    return QStringLiteral("(Limas.count-1-numimaslastpage)<0:%1/%2").arg(usedCount).arg(slotsOfLastPage);
}

void AddAutoSpread(int firstLastSimple, int slotsOfLastPage, const QList<TWebtemplate *> &spreads,
                   QList<TPageInfo *> &pages, QList<TDocImageInfo *> &used, int R)
{
    TBasePage *page = nullptr;
    // Looks for the smallest spread first, with one image, then two, up to R. Only when none of
    // these exists is a spread picked at random, whatever its image count.
    for (int i = 1; i <= R && !page; ++i)
        page = RandomPageWithImageCount(spreads, i);
    if (!page) {
        if (spreads.isEmpty())
            throw Exception(QStringLiteral("No spread template to add a page with"));
        const TWebtemplate *t = spreads[int(Clock::random(quint32(spreads.size())))];
        if (t->L.isEmpty())
            throw Exception(QStringLiteral("No spread template page to add a page with"));
        page = t->L[int(Clock::random(quint32(t->L.size())))];
    }
    // Held by a smart pointer until the list takes it, so an exception while the entries are added
    // does not leak it.
    auto entry = std::make_unique<TPageInfo>();
    entry->template_ = page;
    entry->doble = true;
    const int shapes = imageShapeCount(page);
    for (int i = 0; i < shapes; ++i) {
        if (firstLastSimple == 1) {
            const qsizetype pos = used.size() - slotsOfLastPage - 1;
            if (pos < 0)
                throw Exception(usedPositionError(used.size(), slotsOfLastPage));
            used.insert(pos, emptyEntry());
        } else {
            used.append(emptyEntry());
        }
    }
    if (firstLastSimple == 1 && !pages.isEmpty())
        pages.insert(pages.size() - 1, entry.release());
    else
        pages.append(entry.release());
}

void RemoveAutoSpread(int firstLastSimple, int slotsOfLastPage, QList<TPageInfo *> &pages,
                      QList<TDocImageInfo *> &used)
{
    // With a single last page the spread to remove is the last but one: of six entries, the one at
    // position 4.
    const qsizetype at = pages.size() - (firstLastSimple == 1 ? 2 : 1);
    if (at < 0)
        return;
    TPageInfo *entry = pages[at];
    const int shapes = imageShapeCount(entry->template_);
    for (int i = 0; i < shapes; ++i) {
        // With ten entries and three on the last page, position 6 is the last one before that
        // page. The list shrinks each time, so the next round takes the one before it.
        const qsizetype pos = firstLastSimple == 1 ? used.size() - slotsOfLastPage - 1 : used.size() - 1;
        if (pos < 0)
            throw Exception(usedPositionError(used.size(), slotsOfLastPage));
        freeEntry(used.takeAt(pos));
    }
    pages.removeAt(at);
    delete entry;
}

} // namespace

int AdjustAutoPagesToAllowedCount(int firstLastSimple, int minPages, int maxPages, const QStringList &allowed,
                                  int current, const QList<TWebtemplate *> &spreads, QList<TPageInfo *> &pages,
                                  QList<TDocImageInfo *> &used, float photosPerPage)
{
    const int R = roundHalfEvenInt(photosPerPage);
    // Measured once, since the spreads are added and removed ahead of the last page and leave it
    // as it is.
    const int slotsOfLastPage =
        firstLastSimple == 1 && !pages.isEmpty() ? imageShapeCount(pages.last()->template_) : 0;
    // Takes the first larger count in list order, so the list is expected to ascend. With 22 pages
    // and 20, 24, 30 allowed, it adds one spread and answers 24. Text that is not a number reads
    // as 0.
    for (const QString &a : allowed) {
        const int c = a.toInt();
        if (c > current) {
            for (int i = 0; i < (c - current) / 2; ++i)
                AddAutoSpread(firstLastSimple, slotsOfLastPage, spreads, pages, used, R);
            return c;
        }
    }
    // Within the range with no larger allowed count the list stays as it is
    // and so does the count.
    int result = current;
    // Reached only when no allowed count is larger. A spread is two pages, so going from 20 to a
    // minimum of 24 adds two.
    if (current < minPages) {
        for (int i = 0; i < (minPages - current) / 2; ++i)
            AddAutoSpread(firstLastSimple, slotsOfLastPage, spreads, pages, used, R);
        result = minPages;
    }
    if (current > maxPages) {
        // Going from 30 pages to a maximum of 24 removes three spreads, each with its photo
        // entries.
        for (int i = 0; i < (current - maxPages) / 2; ++i)
            RemoveAutoSpread(firstLastSimple, slotsOfLastPage, pages, used);
        result = maxPages;
    }
    return result;
}
