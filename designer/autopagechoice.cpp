#include "autopagechoice.h"

#include "clock.h"
#include "exceptions.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ufilecolec.h"
#include "uwebtemplate.h"

#include <typeinfo>

namespace {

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
    const bool upright = p.angle == 0 || p.angle == 180;
    const double ratio = upright ? double(p.width) / double(p.height) : double(p.height) / double(p.width);
    return float(ratio) >= 1.0f;
}

void countPhoto(KindCounts &c, bool featured, bool landscape)
{
    if (landscape)
        ++(featured ? c.featuredLandscape : c.landscape);
    else
        ++(featured ? c.featuredPortrait : c.portrait);
}

KindCounts slotCounts(const TBasePage &page)
{
    KindCounts c;
    for (const TBaseshape *s : page.LShapes) {
        if (typeid(*s) != typeid(TbaseImage) || !s->editable)
            continue;
        const auto *ima = static_cast<const TbaseImage *>(s);
        countPhoto(c, ima->destacadaenbackoffice, s->FDocWidth >= s->FDocHeight);
    }
    return c;
}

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
        const qint32 pivot = L[(l + r) >> 1]->tag_int;
        do {
            while (L[i]->tag_int < pivot)
                ++i;
            while (L[j]->tag_int > pivot)
                --j;
            if (i <= j) {
                if (i != j)
                    L.swapItemsAt(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            quickSortByUse(L, l, j);
        l = i;
    } while (i < r);
}

} // namespace

TBasePage *ChooseTemplatePage(const QList<TWebtemplate *> *templates, const QList<TDocImageInfo *> *photos, int mode,
                              int photoCount, bool lineal, int index)
{
    QList<TBasePage *> qualified;
    if (templates) {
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
    for (int i = 0; i < count; ++i) {
        const int j = int(Clock::random(quint32(count)));
        if (j != i)
            qualified.move(i, j);
    }
    quickSortByUse(qualified, 0, count - 1);
    return qualified.first();
}
