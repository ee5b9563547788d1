// Templates on disk, page counts, upload size and the session's look-ups in
// the catalogue.
#include "usession.h"

#include "clock.h"
#include "exceptions.h"
#include "fileio.h"
#include "rounding.h"
#include "safepath.h"
#include "ubaseffect.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ufilecolec.h"
#include "uhttputil.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

QString templatesDir()
{
    return TSession::GetAppDir() + QStringLiteral("TEMPLATES/");
}

// One picture a template page names: its name and the object it belongs to.
struct TTemplatePicture
{
    QString file;
    // Borrowed from the page's object, so an entry may be used just as long as the page lives.
    const Timainfo *imainfo = nullptr;
    // The object's actual class as typeid finds it at run time, not the base class it was tested
    // against; DownloadTemplate passes it on to the resource callback.
    const std::type_info *clase = nullptr;
};

// The pictures of a page: its objects in order, then its left and right
// backgrounds; of each object its own picture, then its masks' and frames'.
QList<TTemplatePicture> templatePictures(const TBasePage &bp)
{
    QList<TTemplatePicture> out;
    // A copy of the list, so that appending the two backgrounds leaves the page itself unchanged.
    // Either background may be null, hence the test in the loop.
    QList<TBaseshape *> objects = bp.LShapes;
    objects.append(bp.FBackGroundXmlDataL.get());
    objects.append(bp.FBackGroundXmlDataR.get());
    for (const TBaseshape *shape : objects) {
        if (!shape)
            continue;
        if (const auto *image = dynamic_cast<const TbaseImage *>(shape); image && !image->ffilename.isEmpty())
            out.append({image->ffilename, image->FImaInfo.get(), &typeid(*image)});
        // Effects without a picture of their own, or with an empty name, are passed over. A
        // picture named by two objects is listed twice.
        for (const Tbaseffect *e : shape->LEffects)
            if (const auto *r = dynamic_cast<const TBaseResourceEffect *>(e); r && !r->ffilename.isEmpty())
                out.append({r->ffilename, r->FImaInfo.get(), &typeid(*r)});
    }
    return out;
}

// The folder of the template that holds bp, ending with "/".
QString templateFolder(const TBasePage &bp)
{
    const auto *t = dynamic_cast<const TWebtemplate *>(bp.data);
    return safeJoin(templatesDir(), t ? t->name : QString()) + QLatin1Char('/');
}

// Whether the picture is in the folder; a ".png" may be there as ".JNG" or
// ".MNG".
bool picturePresent(const QString &folder, const QString &file)
{
    const QString path = safeJoin(folder, file);
    if (QFileInfo::exists(path))
        return true;
    // The other two extensions match what DownloadTemplate writes when the server answers with a
    // JNG or MNG picture. For other file types just the exact name counts.
    if (ExtractFileExt(path).compare(QLatin1String(".PNG"), Qt::CaseInsensitive) != 0)
        return false;
    return QFileInfo::exists(ChangeFileExt(path, QStringLiteral(".JNG"))) ||
           QFileInfo::exists(ChangeFileExt(path, QStringLiteral(".MNG")));
}

// The first page with the id wins, so the order of the templates matters to callers. The page
// still belongs to its template.
TBasePage *findPage(const QList<TWebtemplate *> &templates, const QString &id)
{
    for (const TWebtemplate *t : templates)
        for (TBasePage *p : t->L)
            if (p->id == id)
                return p;
    return nullptr;
}

// The selected option of a product finish, when it has a sub-finish.
TSubprodAcabado *selectedSub(const TprodAcabado &pa)
{
    // Null when nothing is selected, and also when the product has no sub-finish for the selected
    // option; callers test for both at once.
    return pa.selected ? pa.Find(pa.selected->id) : nullptr;
}

// For lists that own their objects. qDeleteAll leaves the deleted pointers in the list, so the
// clear has to follow.
template<class T>
void clearList(QList<T *> &L)
{
    qDeleteAll(L);
    L.clear();
}

} // namespace

// ------------------------------------------------------------------ projects

bool TSession::NewProtoProject(const QString &filename)
{
    return THttpUtil::instance()->NewProtoproject(storeid, userid, FileBaseName(filename));
}

bool TSession::ExistsProtoProject(const QString &filename)
{
    // Uses the base name just as NewProtoProject does, so both calls speak of the same project.
    return THttpUtil::instance()->ExistsProtoproject(FileBaseName(filename));
}

// ------------------------------------------------------------------ templates

void TSession::InstallTemplatesFromCurrentThemeAndProdAndAcabados(bool, const TTemplatesInstallProgress &OnProgress,
                                                                  bool prod, bool tema, bool acabados)
{
    // OnProgress is called without a test, so the caller has to pass a callable one, unlike in
    // DownloadTemplate.
    OnProgress(0);
    if (!prod && !tema && !acabados)
        return;
    QList<TWebtemplate *> all;
    // The pointer to member selects the source, so one lambda collects the single and double
    // templates of both lists for theme, product and finishes alike.
    auto gather = [&](TDuoTemplateList2 TDuoTemplateList::*source) {
        for (TDuoTemplateList *dl : {&LTapaTemplates, &Lcostemplates}) {
            all += (dl->*source).Lsimples;
            all += (dl->*source).LDobles;
        }
    };
    if (tema)
        gather(&TDuoTemplateList::fromtheme);
    if (prod)
        gather(&TDuoTemplateList::fromprod);
    if (acabados)
        gather(&TDuoTemplateList::fromacabados);
    const auto n = all.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A template whose XML is already on disk is not fetched again. The first failed LoadDoc
        // ends the run with an exception.
        const QString file = safeJoin(templatesDir(), all[i]->name + QStringLiteral(".xml"));
        if (!QFileInfo::exists(file) && !THttpUtil::instance()->LoadDoc(file, QStringLiteral("ADMIN")))
            throw Exception(QStringLiteral("DownloadDocError"));
        // Reports the share before the current one: four templates give 0, 25, 50 and 75, and 100
        // is not sent.
        OnProgress(static_cast<int>(i * 100 / n));
    }
}

// Tests the same picture list as DownloadTemplate, and just for presence, not content. A page that
// names no pictures counts as downloaded.
bool TSession::CheckDescargada(const TBasePage *bp)
{
    const QString folder = templateFolder(*bp);
    for (const TTemplatePicture &p : templatePictures(*bp))
        if (!picturePresent(folder, p.file))
            return false;
    return true;
}

// Fetches the pictures that picturePresent does not find. A failure is logged and gives false, but
// the pictures written before it stay on disk, so the next call goes on with the rest.
bool TSession::DownloadTemplate(const TBasePage *bp, const TSessionDownloadProgress &FOnDownloadProgress)
{
    const QString folder = templateFolder(*bp);
    QList<TTemplatePicture> missing;
    for (const TTemplatePicture &p : templatePictures(*bp))
        if (!picturePresent(folder, p.file))
            missing.append(p);
    QDir().mkpath(folder);
    const TOnWebResNeeded fetch = OnWebResNeeded();
    const auto n = missing.size();
    try {
        for (qsizetype i = 0; i < n; ++i) {
            if (FOnDownloadProgress)
                FOnDownloadProgress(roundHalfEvenInt(static_cast<double>(i) * 100.0 / n));
            // Tested inside the loop, so a page with nothing missing succeeds even without a
            // callback.
            if (!fetch)
                throw Exception(QStringLiteral("no resource callback"));
            QBuffer ms;
            ms.open(QIODevice::ReadWrite);
            QString mimetype;
            QString target = safeJoin(folder, missing[i].file);
            fetch(target, QStringLiteral("LOW"), &ms, missing[i].imainfo, *missing[i].clase,
                  genconfig && genconfig->data->downloadinjng, false, mimetype);
            // The extension follows the type received: "a.png" sent as image/x-jng is stored as
            // "a.JNG", one of the names picturePresent tries for a PNG.
            if (mimetype == QLatin1String("image/x-jng"))
                target = ChangeFileExt(target, QStringLiteral(".JNG"));
            else if (mimetype == QLatin1String("video/x-mng"))
                target = ChangeFileExt(target, QStringLiteral(".MNG"));
            // Presence is the sole test for a finished download, so a half-written file under this
            // name would pass for a complete one.
            writeFileAtomic(target, ms.data());
        }
    } catch (const std::exception &e) {
        AddLog(QStringLiteral("Template download error:") + exceptionMessage(e), dateTimeToDays(Clock::now()), true);
        return false;
    }
    return true;
}

// Searches Lcostemplates before LTapaTemplates, and in each the single templates of product and
// theme before the double ones. Templates from finishes are not searched. Null when no page has
// the id.
TBasePage *TSession::FindTemplate(const QString &id) const
{
    for (const TDuoTemplateList *dl : {&Lcostemplates, &LTapaTemplates})
        for (const QList<TWebtemplate *> *l :
             {&dl->fromprod.Lsimples, &dl->fromtheme.Lsimples, &dl->fromprod.LDobles, &dl->fromtheme.LDobles})
            if (TBasePage *p = findPage(*l, id))
                return p;
    return nullptr;
}

// Compares ids, not pointers, so a copy of a page with the same id counts as well. Extra templates
// from the callback are looked at first.
bool TSession::checkistemplatesimple(const TBasePage *bp) const
{
    QList<TWebtemplate *> candidates;
    if (OnGetExtraTemplates) {
        TWebtemplate *simples = nullptr;
        // The callback fills both pointers; the double template plays no part in this test.
        TWebtemplate *dobles = nullptr;
        OnGetExtraTemplates(simples, dobles);
        if (simples)
            candidates.append(simples);
    }
    candidates += Lcostemplates.fromprod.Lsimples;
    candidates += Lcostemplates.fromtheme.Lsimples;
    candidates += LTapaTemplates.fromprod.Lsimples;
    candidates += LTapaTemplates.fromtheme.Lsimples;
    return findPage(candidates, bp->id) != nullptr;
}

// Deletes the templates too, so a page pointer that FindTemplate returned from this list is
// invalid afterwards.
void TSession::ClearTemplates(QList<TWebtemplate *> &L)
{
    clearList(L);
}

void TSession::ClearFondos(QList<TWebFondo *> &L)
{
    clearList(L);
}

void TSession::ClearClipArts(QList<TWebClipart *> &L)
{
    clearList(L);
}

void TSession::ClearMasks(QList<TWebMask *> &L)
{
    clearList(L);
}

void TSession::ClearFrames(QList<TWebFrame *> &L)
{
    clearList(L);
}

// ------------------------------------------------------------------ page counts

void TSession::CalcCurrentMinMaxpag(int &minpag, int &maxpag)
{
    if (!prod)
        throw Exception(QStringLiteral("no current product"));
    // A finish not chosen yet takes its preset option: the catalogue's, or
    // the one the product's own sub-finish presets.
    for (TprodAcabado *pa : prod->Lacabados) {
        if (pa->selected)
            continue;
        TwebAcabado *a = findacabado(pa->id);
        if (!a)
            throw Exception(QStringLiteral("error, no se encuentra el acabado ") + pa->id);
        // The first category with a preset option decides; later categories are not looked at.
        for (TWebAcabadoCatOption *cat : a->LCatOptions) {
            auto it = std::find_if(cat->LOptions.begin(), cat->LOptions.end(),
                                   [](const TWebAcabadoOption *o) { return o->predef; });
            if (it != cat->LOptions.end()) {
                pa->selected = *it;
                break;
            }
        }
        // Comes after the catalogue's preset so that the product's own one replaces it. The choice
        // is stored in the product and remains after this call.
        if (const TSubprodAcabado *sub = pa->TeModifPredef())
            pa->selected = a->Find2(sub->id);
    }
    prod->findpaginespossibles(minpag, maxpag, nullptr);
}

// Finds the smallest page count with room for contimas pictures. With 20 to 40 pages, a step of 4
// and 2 pictures a page, 50 pictures give 28: the room grows from 40 to 48 to 56.
// CalcCurrentMinMaxpag runs first and throws without a product, so prod can be used after it.
int TSession::CalcPaginesOptimes(int contimas)
{
    int minpag = 0;
    int maxpag = 0;
    CalcCurrentMinMaxpag(minpag, maxpag);
    const double p = prod->IMAS_PER_PAGE_OPTIMUS;
    const int step = prod->incpag;
    if (contimas < minpag)
        return minpag;
    if (contimas > roundHalfEvenInt(maxpag * p))
        return maxpag;
    // Without a positive step only the minimum is offered.
    if (step <= 0)
        return minpag;
    float room = static_cast<float>(minpag * p);
    // Counted in 64 bits so that adding the step cannot overflow near the largest int.
    for (qint64 pages = minpag; pages <= maxpag; pages += step) {
        if (room >= contimas)
            return static_cast<int>(pages);
        room = static_cast<float>(static_cast<double>(room) + p * step);
    }
    // Reached when the steps miss the maximum. With 20 to 30 pages, a step of 4 and 2 pictures a
    // page, 59 pictures find room for 40, 48 and 56, and the next count, 32, is past the limit.
    return maxpag;
}

// ------------------------------------------------------------------ look-ups

TWebMainTheme *TSession::FindMainTheme(const QString &id) const
{
    // A null result means either that there is no list or that the id is unknown; the caller
    // cannot tell which.
    if (!LMainThemes)
        return nullptr;
    for (TWebMainTheme *m : *LMainThemes)
        if (m->id == id)
            return m;
    return nullptr;
}

TWebTheme *TSession::FindTheme(const QString &id) const
{
    if (!store)
        throw Exception(QStringLiteral("TSession.FindEntorno.store=nil"));
    if (!LMainThemes)
        return nullptr;
    TWebTheme *found = nullptr;
    for (const TWebMainTheme *m : *LMainThemes)
        for (TWebTheme *t : m->L)
            if (t->id == id) {
                // The break leaves the inner loop, so if several main themes hold the id, the
                // theme from the last of them is returned.
                found = t;
                break;
            }
    return found;
}

TWebproductEntorno *TSession::FindEntorno(const QString &entornoid) const
{
    // No store is an exception, while an unknown id is a null result, so callers have to allow for
    // both.
    if (!store)
        throw Exception(QStringLiteral("TSession.FindEntorno.store=nil"));
    for (TWebproductEntorno *e : store->L)
        if (e->id == entornoid)
            return e;
    return nullptr;
}

TWebproduct *TSession::Findproduct(const QString &productid) const
{
    if (!store)
        throw Exception(QStringLiteral("TSession.FindEntorno.store=nil"));
    TWebproduct *found = nullptr;
    for (const TWebproductEntorno *e : store->L)
        for (const TWebproductcat *c : e->L)
            for (TWebproduct *p : c->L)
                if (p->id == productid) {
                    // As in FindTheme, the search goes on with the next category, and a later
                    // match replaces this one.
                    found = p;
                    break;
                }
    return found;
}

TwebAcabado *TSession::findacabado(const QString &acabadoid) const
{
    // Gives null without a list as well as for an unknown id; CalcCurrentMinMaxpag turns either
    // into an exception.
    if (!LAcabados)
        return nullptr;
    for (TwebAcabado *a : *LAcabados)
        if (a->id == acabadoid)
            return a;
    return nullptr;
}

TWebAcabadoOption *TSession::findacabadooption(const QString &acabadooptionid) const
{
    if (!LAcabados)
        return nullptr;
    // Looks through the options of every finish in list order and stops at the first match.
    for (const TwebAcabado *a : *LAcabados)
        for (const TWebAcabadoCatOption *c : a->LCatOptions)
            if (TWebAcabadoOption *o = c->Find(acabadooptionid))
                return o;
    return nullptr;
}

namespace {
// The flag to test is passed as a pointer to member, so templates and cliparts share this loop. An
// option counts when it is selected and has a sub-finish in the product; of several, the last in
// Lacabados wins.
TWebAcabadoOption *lastForcing(const TWebproduct *prod, bool TWebAcabadoOption::*flag)
{
    TWebAcabadoOption *found = nullptr;
    if (!prod)
        return found;
    for (const TprodAcabado *pa : prod->Lacabados)
        if (selectedSub(*pa) && pa->selected->*flag)
            found = pa->selected;
    return found;
}
} // namespace

TWebAcabadoOption *TSession::CheckForceAcabadosTemplates() const
{
    return lastForcing(prod, &TWebAcabadoOption::tapa_templates_force);
}

TWebAcabadoOption *TSession::CheckForceAcabadosCliparts() const
{
    return lastForcing(prod, &TWebAcabadoOption::tapa_cliparts_force);
}

// One matching finish is enough. With eliminalomo alone the width does not matter; with
// eliminalomo2 as well it must be below 8, so 7.5 gives true and 8 moves on to the next finish.
bool TSession::ProdTeAcabadoEliminaLlom(float lomow) const
{
    if (!prod)
        return false;
    for (const TprodAcabado *pa : prod->Lacabados) {
        const TSubprodAcabado *sub = selectedSub(*pa);
        if (!sub || !sub->eliminalomo)
            continue;
        if (!sub->eliminalomo2 || lomow < 8)
            return true;
    }
    return false;
}

namespace {

// Names compared without regard to letter case, hashed and compared in
// place: a lowered copy of every name of a large selection costs more than
// the count itself.
struct CaseBlindHash
{
    size_t operator()(const QString &s) const noexcept
    {
        size_t h = 1469598103934665603ull;
        for (const QChar c : s) {
            char16_t u = c.unicode();
            // Letters are folded before they are hashed because names that compare equal need
            // equal hashes, or the set would keep both. ASCII takes the short way: 'A' is 65 and
            // becomes 97, 'a'.
            if (u < 128)
                u = (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
            else
                u = c.toCaseFolded().unicode();
            h ^= u;
            h *= 1099511628211ull;
        }
        return h;
    }
};
struct CaseBlindEqual
{
    bool operator()(const QString &a, const QString &b) const noexcept
    {
        // The same name again is the common case.
        return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
    }
};

} // namespace

// Counts selected files by name across all collections: "A.JPG" in one and "a.jpg" in another
// count once. The reserve uses the number of all files, an upper limit, so the set need not grow
// while it fills.
int TSession::GetNumUniqueImas(const QList<TFileColec *> &LDirs) const
{
    qsizetype total = 0;
    for (const TFileColec *c : LDirs)
        total += c->lfiles.size();
    std::unordered_set<QString, CaseBlindHash, CaseBlindEqual> names;
    names.reserve(size_t(total));
    for (const TFileColec *c : LDirs)
        for (const auto &f : c->lfiles)
            if (f->selected)
                names.insert(f->filename);
    return static_cast<int>(names.size());
}

// Compares names exactly, letter case included, unlike GetNumUniqueImas.
TDocImageInfo *TSession::FindImaInfo(const QString &filename) const
{
    for (TDocImageInfo *i : LAutoPagesInfo.Lused)
        if (i->filename == filename)
            return i;
    return nullptr;
}

// Reports a missing product or template in basis.error instead of throwing, and then leaves the
// sizes unfilled, so error has to be looked at first.
UploadSizeBasis TSession::uploadSizeBasis() const
{
    UploadSizeBasis basis;
    if (!prod) {
        basis.error = QStringLiteral("no current product");
        return basis;
    }
    const bool cover = prod->apptype == 0 || prod->apptype == 6 || (prod->apptype == 7 && prod->targeta1cara);
    const QList<TWebtemplate *> &first = cover ? LTapaTemplates.fromprod.LDobles : Lcostemplates.fromprod.Lsimples;
    const QList<TWebtemplate *> &second = cover ? LTapaTemplates.fromtheme.LDobles : Lcostemplates.fromtheme.Lsimples;
    // The theme's templates are used just when the product has none of its own. The first page of
    // the first template then stands for the whole list.
    const QList<TWebtemplate *> &list = first.isEmpty() ? second : first;
    if (list.isEmpty()) {
        basis.error = QStringLiteral("no template list");
        return basis;
    }
    if (list.first()->L.isEmpty()) {
        basis.error = QStringLiteral("no template");
        return basis;
    }
    const TBasePage *page = list.first()->L.first();
    basis.pageWidth = page->FDocWidth;
    basis.pageHeight = page->FDocHeight;
    basis.uploadsize = genconfig->data->uploadsize;
    basis.uploadsize2 = genconfig->data->uploadsize2;
    return basis;
}

int TSession::FindUploadSize() const
{
    return uploadSizeFrom(uploadSizeBasis());
}

// Without an m_uploadSize nothing is worked out. A basis that carries an error is published like
// any other.
void TSession::publishUploadSize()
{
    if (m_uploadSize)
        m_uploadSize->publish(uploadSizeBasis());
}

// Looks for a pixel size that nearly fills the image, between 1 and 200: first down from 50 until
// the text fits with a margin, then up until it passes 80 percent of either side. For a width of
// 600 the text must be under 500 to stop shrinking, and growth ends above 480.
void TSession::DrawVoidImaText(QImage &bm, const QString &str)
{
    if (str.isEmpty())
        return;
    QPainter painter(&bm);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    QFont font = painter.font();
    auto measure = [&](int size) {
        font.setPixelSize(size);
        // The rectangle is far larger than the images, so the result is the text's own extent.
        return QFontMetricsF(font).boundingRect(QRectF(0, 0, 65000, 65000), Qt::AlignLeft | Qt::AlignTop, str).size();
    };
    const double w = bm.width();
    const double h = bm.height();
    int size = 50;
    while (size > 1) {
        const QSizeF m = measure(size);
        if (m.width() < w - 0.2 * m.width() && m.height() < h - 0.2 * m.height())
            break;
        --size;
    }
    while (size < 200) {
        const QSizeF m = measure(size);
        if (m.width() > 0.8 * w || m.height() > 0.8 * h)
            break;
        ++size;
    }
    // Set again because measure changes font as it goes: when the loop ends at 200, the last size
    // measured was 199.
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setOpacity(1);
    painter.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, str);
}
