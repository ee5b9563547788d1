// A page taking another template: the old objects of a part are taken off
// the page, the template is loaded, and the new objects take the old ones'
// content by name, by the template's key or by kind.
#include "udtppage.h"

#include "pagesession.h"
#include "ubasecalendar.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "uwebproduct.h"

#include <algorithm>

namespace {

const TbaseMemo *memoModel(const TDtpShape *s)
{
    // Null for a model of another kind, so the result doubles as the kind test in the functions
    // below.
    return dynamic_cast<const TbaseMemo *>(s->xmldata());
}

const TbaseCalendar *calendarModel(const TDtpShape *s)
{
    return dynamic_cast<const TbaseCalendar *>(s->xmldata());
}

// The template's own text is still shown.
bool memoShowsTemplateText(const TDtpShape *s)
{
    const TbaseMemo *m = memoModel(s);
    // Two empty texts are equal as well, so an empty memo whose original text was empty counts as
    // showing the template's.
    return m && m->ftext == m->forigtext;
}

// What the template put in a new object: its text, its picture or its month.
QString templateKeyOf(const TDtpShape *o)
{
    if (const TbaseMemo *m = memoModel(o))
        return m->forigtext;
    if (auto *image = dynamic_cast<const TDtpImage *>(o))
        return image->getxmlData()->forigfilename;
    if (const TbaseCalendar *c = calendarModel(o))
        return QString::number(c->fmes);
    return QString();
}

// The same for a candidate, which counts only for the exact kinds.
bool candidateKey(const TDtpShape *c, QString &key)
{
    if (c->ClassName() == QLatin1String("TDtpMemo")) {
        key = memoModel(c) ? memoModel(c)->forigtext : QString();
        return true;
    }
    if (isExactly<TDtpImage>(c)) {
        key = static_cast<const TDtpImage *>(c)->getxmlData()->forigfilename;
        return true;
    }
    if (const TbaseCalendar *cal = calendarModel(c)) {
        key = QString::number(cal->fmes);
        return true;
    }
    // Refusing is not the same as returning an empty key: templateKeyOf gives an empty string for
    // kinds without a key, and two such objects would otherwise match on nothing.
    return false;
}

bool checkTemplateMatch(const TDtpShape *c, bool landscape, bool orientationTest, bool contentTest)
{
    if (!orientationTest)
        return true;
    // A square candidate fits both orientations, while one of 80 by 50 fits only a landscape
    // object.
    const bool fits =
        (c->DocWidth() >= c->DocHeight() && landscape) || (c->DocHeight() >= c->DocWidth() && !landscape);
    if (!fits)
        return false;
    // Prefers candidates with content of their own: an image without a file or a memo still
    // showing the template's text is turned down here.
    if (contentTest) {
        if (auto *image = dynamic_cast<const TDtpImage *>(c); image && image->filename().isEmpty())
            return false;
        if (memoShowsTemplateText(c))
            return false;
    }
    return true;
}

// One row of the search tables in FindMatch: which identity must agree and which checks of
// checkTemplateMatch are asked for.
struct MatchPass
{
    bool byName, byKey, orientation, content;
};

// Returns the first candidate in the order of L2 that meets the whole pass, or null. The class
// name must equal C in every pass, so an object never receives the content of another class.
TDtpShape *findMatchPass(const MatchPass &pass, const QString &C, const QString &N, const QString &K,
                         const QList<TDtpShape *> &L2, bool F, bool strict, bool landscape)
{
    for (TDtpShape *c : L2) {
        if (pass.byKey) {
            QString key;
            if (!candidateKey(c, key) || key != K)
                continue;
        }
        if (c->ClassName() != C)
            continue;
        if (pass.byName && c->xmldata()->name != N)
            continue;
        if (strict && c->isfromtemplate() != F)
            continue;
        if (checkTemplateMatch(c, landscape, pass.orientation, pass.content))
            return c;
    }
    return nullptr;
}

bool hasMaskFrameOrBorder(const TDtpShape *s)
{
    return s->FindDtpEffect<TMaskEffect>() || s->FindDtpEffect<TFrameEffect>() || s->FindDtpEffect<TFiletEffect>();
}

} // namespace

void TDtpPage::getelements(QList<TDtpShape *> &L, TPagePart pos) const
{
    // Only the left edge decides the side: on a page 400 wide, an object starting at 150 belongs
    // to the left part even if it reaches across the middle. L is appended to, not cleared.
    const float middle = DocWidth() / 2;
    for (TDtpShape *s : GetDtpShapes()) {
        if (pos == pp_both || (pos == pp_left && s->DocLeft() < middle) ||
            (pos == pp_right && s->DocLeft() > middle))
            L.append(s);
    }
}

void TDtpPage::cutelements(const QList<TDtpShape *> &L)
{
    // Only the model's entry in the page's list goes; the shape stays alive and dimmed, so
    // uncutelements can put it back or freeelements can delete it. Walking from the end keeps the
    // indices still to be visited valid after removeAt.
    QList<TBaseshape *> &models = fxmldata->LShapes;
    for (int i = models.size() - 1; i >= 0; --i) {
        auto *s = dynamic_cast<TDtpShape *>(models[i]->data);
        if (s && L.contains(s)) {
            s->setOpacity(0.2);
            models.removeAt(i);
        }
    }
}

void TDtpPage::uncutelements(const QList<TDtpShape *> &L)
{
    // The models go to the end of the list, last element of L first: a, b, c are appended as c, b,
    // a. Nothing checks whether a model is already listed, so call this only for elements that
    // were cut.
    for (int i = L.size() - 1; i >= 0; --i) {
        L[i]->setOpacity(1);
        fxmldata->LShapes.append(L[i]->xmldata());
    }
}

void TDtpPage::freeelements(QList<TDtpShape *> &L)
{
    for (TDtpShape *s : L) {
        // The selection must not outlive the object.
        if (s == FCurrentShape)
            FCurrentShape = nullptr;
        delete s;
    }
    // Leaves the caller no pointers to the deleted objects.
    L.clear();
}

TDtpShape *TDtpPage::FindMatch(const QString &C, const QString &N, const QString &K, const QList<TDtpShape *> &L2,
                               bool F, bool strict, bool landscape)
{
    // The columns follow MatchPass: byName, byKey, orientation, content. The tables are tried from
    // the top and the first hit ends the search, so the order of the rows is the order of
    // preference.
    static const MatchPass byName[] = {
        {true, false, true, true}, {true, false, false, true}, {true, false, true, false}, {true, false, false, false}};
    static const MatchPass byKey[] = {
        {false, true, true, true}, {false, true, false, true}, {false, true, true, false}, {false, true, false, false}};
    static const MatchPass byKind[] = {{false, false, true, true},
                                       {false, false, false, true},
                                       {false, false, true, false},
                                       {false, false, false, false}};
    // Without this test an unnamed object would match every unnamed candidate of its class as if
    // by name, ahead of the key passes.
    if (!N.isEmpty())
        for (const MatchPass &p : byName)
            if (TDtpShape *c = findMatchPass(p, C, N, K, L2, F, strict, landscape))
                return c;
    // The arrays decay to pointers in this list and lose their length, so the 4 must be kept equal
    // to the number of rows in both tables.
    for (const auto *group : {byKey, byKind})
        for (int i = 0; i < 4; ++i)
            if (TDtpShape *c = findMatchPass(group[i], C, N, K, L2, F, strict, landscape))
                return c;
    return nullptr;
}

void TDtpPage::assignelements(const QList<TDtpShape *> &L, TPagePart pos, bool fillimaareas, QList<TDtpShape *> &L2)
{
    const float half = extents().F / 2;
    const TWebproduct *prod = currentProduct();
    const bool frameFlag = prod && prod->noframereassignontemplate;
    // The candidates still free. Each match is taken out below, so on return L2 holds the old
    // objects that found no successor, and L is unchanged.
    L2 = L;

    // Sorts a copy, so the page keeps its own object order. Without the sort, an unnamed object
    // could take by kind the very candidate that a later object would claim by name.
    QList<TBaseshape *> models = fxmldata->LShapes;
    // Named objects choose first.
    std::stable_sort(models.begin(), models.end(),
                     [](const TBaseshape *a, const TBaseshape *b) { return !a->name.isEmpty() && b->name.isEmpty(); });

    TDtpShape *lastPhoto = nullptr;
    for (TBaseshape *m : models) {
        auto *o = dynamic_cast<TDtpShape *>(m->data);
        if (!o || !m->editable)
            continue;
        if ((pos == pp_left && o->DocLeft() > half) || (pos == pp_right && o->DocLeft() < half))
            continue;
        const QString key = templateKeyOf(o);
        const bool landscape = !(o->DocHeight() > o->DocWidth());
        // The strict search runs through all its passes first, so a mere match by kind with the
        // same isfromtemplate value wins over a match by name with a different one.
        TDtpShape *match = FindMatch(o->ClassName(), m->name, key, L2, o->isfromtemplate(), true, landscape);
        if (!match)
            match = FindMatch(o->ClassName(), m->name, key, L2, o->isfromtemplate(), false, landscape);

        auto *image = isExactly<TDtpImage>(o) ? static_cast<TDtpImage *>(o) : nullptr;
        const bool noFrames = image && image->getxmlData()->fnomodifframes;
        if (!match) {
            // A new photo that gets no old one borrows the effects of the last matched photo,
            // provided it has no mask, frame or border itself and neither flag forbids it. Photos
            // handled before the first match have nothing to borrow from.
            if (image && lastPhoto && !hasMaskFrameOrBorder(o) && !frameFlag && hasMaskFrameOrBorder(lastPhoto) &&
                !noFrames)
                o->AssignEffects(lastPhoto);
            continue;
        }

        bool onlymainprop = false;
        if (memoModel(o)) {
            onlymainprop = true;
        } else if (image) {
            lastPhoto = o;
            // False only when the old photo has a mask, frame or border, the new one has none, and
            // neither the product nor the image forbids the change.
            onlymainprop = !(!hasMaskFrameOrBorder(o) && !frameFlag && hasMaskFrameOrBorder(match) && !noFrames);
        }
        // Clip art keeps what the template gave it, and a memo is not overwritten with old
        // template text that was still unchanged.
        const bool skip = dynamic_cast<TDtpClipArt *>(o) || (memoModel(match) && memoShowsTemplateText(match));
        if (!skip) {
            o->Assign(match, false, onlymainprop);
            if (fillimaareas && o->ClassName() == QLatin1String("TDtpImage"))
                static_cast<TDtpImage *>(o)->FillArea(true, true);
        }
        // Also done when the copy was skipped: the old object is used up and cannot go to a later
        // one.
        L2.removeOne(match);
    }
}

void TDtpPage::setInAcceptToBackgroundDragged(bool v, ShapeClassTest excludeclass)
{
    FInModeAccceptTemplate = v;
    // Shapes for which excludeclass returns true keep their current hit test; a null test excludes
    // none.
    for (TDtpShape *s : GetDtpShapes())
        if (!excludeclass || !excludeclass(s))
            s->setHittest(!v);
    // Leaving the mode does not turn this hit test back on while the finish removes the spine.
    if (fllom)
        fllom->setHittest(!v && !spineRemovedByFinish());
}
