// The mask and frame effects: their pictures' binding, loading and quality
// switches, and their rendering.
#include "udtpeffect.h"

#include "exceptions.h"
#include "fileio.h"
#include "imagecodecs.h"
#include "imagefileutils.h"
#include "imageloader.h"
#include "pagesession.h"
#include "picturesettings.h"
#include "picturesource.h"
#include "safepath.h"
#include "ubasefmxdtp.h"
#include "udtpimage.h"
#include "udtpshape.h"
#include "uhttputil.h"
#include "uimaaction.h"
#include "ulocalimage.h"
#include "usession.h"
#include "ustrutils.h"
#include "uwebresource.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTransform>

namespace {

QImage clearedPicture(int w, int h)
{
    // Both sides are raised to at least one, because a QImage with a zero side is null and cannot
    // be painted on. The fill is needed since QImage leaves new pixels uninitialised.
    QImage bm(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::transparent);
    return bm;
}

} // namespace

// ------------------------------------------------------------------ lifetime

TresourceEffect::TresourceEffect(TDtpShape *pare) : TresourceEffect(pare, std::make_unique<TBaseResourceEffect>()) {}

TresourceEffect::TresourceEffect(TDtpShape *pare, std::unique_ptr<Tbaseffect> model)
    : TDtpEffect(pare, std::move(model))
{
}

TresourceEffect::~TresourceEffect() = default;

TMaskEffect::TMaskEffect(TDtpShape *pare) : TresourceEffect(pare, std::make_unique<TBaseMaskEffect>()) {}

TFrameEffect::TFrameEffect(TDtpShape *pare) : TresourceEffect(pare, std::make_unique<TBaseFrameEffect>()) {}

// ------------------------------------------------------------------ binding

QString TresourceEffect::projectFile() const
{
    // An empty result means no project folder or a name that is not accepted. The callers below
    // take it as nothing to load, so it must not be turned into a path.
    const QString D = projectImageFolder();
    if (D.isEmpty() || !acceptedPictureName(filename()))
        return QString();
    return safeJoin(D, filename());
}

void TresourceEffect::Initfromxmldata(std::unique_ptr<Tbaseffect> x, bool lowres, bool loadresources,
                                      const QString &overridedir)
{
    // The base takes x over first: the name read below and the record that bindPicture reads then
    // belong to the new model.
    TDtpEffect::Initfromxmldata(std::move(x), lowres, loadresources, overridedir);
    const QString name = filename();
    if (name.isEmpty())
        return;
    // The exception ends here, so TDtpShape::Initfromxmldata still counts the effect as built and
    // does not leave its model unbound merely because a picture is missing.
    try {
        bindPicture(lowres, loadresources, overridedir);
    } catch (const std::exception &e) {
        // The photo shows unmasked (unframed); the effect and its picture's
        // name stay in the project, and the next highres asks again.
        pageObjectsLog(ClassName() + QStringLiteral(" picture not loaded: ") + name + QLatin1Char(':') +
                           exceptionMessage(e),
                       true);
        // A null picture makes Apply return at once, and fo_webmini is the one origin from which
        // highres may either load a file or queue a download.
        Fbitmap = QImage();
        Bitmapchanged();
        forigin = fo_webmini;
    }
}

// Looks for the picture on disk first and fetches it only when it is not there. Both ways end in
// the load methods below, which register the picture with the session and store its name in the
// model.
void TresourceEffect::bindPicture(bool lowres, bool loadresources, const QString &overridedir)
{
    const QString D = overridedir.isEmpty() ? projectImageFolder() : IncludeTrailingPathDelimiter(overridedir);
    const QString name = filename();
    if (D.isEmpty() || !acceptedPictureName(name))
        return;
    const QString local = safeJoin(D, name);
    if (QFileInfo::exists(presentPictureName(local, false))) {
        TSession *s = sessionIfAny();
        Timainfo info;
        // A copy is passed because LoadImageFromFile overwrites the model's own FImaInfo from the
        // record it is given.
        info.assign(*imainfo());
        LoadImageFromFile(local, !overridedir.isEmpty(), !(s && s->EstaPujada(name)), {}, QString(), lowres, &info,
                          loadresources, true);
        return;
    }
    RemotePictureRequest r;
    r.folder = D;
    r.name = name;
    r.lowres = lowres;
    r.overridedir = overridedir;
    r.info = imainfo();
    r.classtype = &typeid(*xmldata());
    r.errorLog = QStringLiteral("download effect resource error");
    QBuffer st;
    // The fetch has to finish before the buffer can be opened. LoadImageFromStream does not touch
    // forigin, unlike LoadImageFromFile, so it is handed to the fetch here. QBuffer accepts
    // setData only while closed, hence the open that follows.
    st.setData(fetchRemotePicture(r, forigin));
    st.open(QIODevice::ReadOnly);
    Timainfo info;
    info.assign(*imainfo());
    LoadImageFromStream(&st, name, !overridedir.isEmpty(), false, {}, QString(), &info);
}

// ------------------------------------------------------------------ loading

void TresourceEffect::LoadImageFromFile(const QString &filename, bool addresource, bool uploadresource,
                                        TNotifyEvent OnUploaded, const QString &resid, bool thumb,
                                        const Timainfo *imainfoIn, bool loadresources, bool doshapechange)
{
    // The host's change opens here only when the load ends it with its
    // change event; otherwise the caller holds the change, and one opened
    // here would stay open and swallow every later edit of the page.
    const bool announced = doshapechange && loadresources;
    if (announced && OnPreChange)
        OnPreChange(this);
    try {
        Timainfo info;
        if (imainfoIn)
            info.assign(*imainfoIn);
        // Without imainfoIn this resets the model's record to a default one, so a caller that
        // wants to keep the present values must pass them in.
        model()->FImaInfo->assign(info);
        const QString N = presentPictureName(filename, false);
        QString registered = filename;
        {
            // The block closes the file before LoadAndInitialize opens it again by name. Without a
            // session nothing is registered and the name given is kept.
            QFile st(N);
            openFileForReading(st);
            if (TSession *s = sessionIfAny())
                registered = s->AddLocalResource(&st, filename, addresource, uploadresource, false,
                                                 std::move(OnUploaded), resid, &info, QString());
        }
        // Only the last part of the path goes into the model, since projectFile joins it to the
        // project folder again.
        model()->ffilename = ExtractFileName(registered);
        // The origin is set even when loadresources is false. From fo_localmini a later highres
        // queues the full picture; for fo_locallow it does nothing more.
        forigin = thumb ? fo_localmini : fo_locallow;
        if (Fbitmap.isNull())
            Fbitmap = clearedPicture(1, 1);
        if (loadresources)
            LoadAndInitialize(N, thumb, doshapechange);
    } catch (...) {
        // A load that fails still ends the change it opened.
        if (announced && OnEffectChange)
            OnEffectChange(this);
        throw;
    }
}

void TresourceEffect::LoadAndInitialize(const QString &filename, bool thumb, bool doshapechange)
{
    // Read whole before the picture changes: an undecodable file leaves the
    // effect as it was.
    QImage picture;
    // The picture is read into a local first, and Fbitmap changes only after that. ResourceLoaded
    // must come last, because the mask's override works on Fbitmap in its converted format.
    const QString N = presentPictureName(filename, false);
    if (thumb) {
        int w = 0, h = 0;
        LoadThumbnailFile(picture, N, 256, w, h);
    } else {
        LoadImageFromDirOrCache(N, picture, true);
    }
    Fbitmap = toBitmapFormat(picture);
    ResourceLoaded(doshapechange);
}

void TresourceEffect::loadProjectThumbnail()
{
    const QString file = projectFile();
    if (file.isEmpty() || !QFileInfo::exists(presentPictureName(file, false)))
        return;
    try {
        // Passing false keeps a mere preview from being reported as an edit. If the read throws,
        // Fbitmap still holds the earlier picture.
        LoadAndInitialize(file, true, false);
    } catch (const std::exception &e) {
        pageObjectsLog(ClassName() + QStringLiteral(" thumbnail not loaded: ") + filename() + QLatin1Char(':') +
                           exceptionMessage(e),
                       true);
    }
}

void TresourceEffect::LoadImageFromStream(QIODevice *st, const QString &filename, bool copytointernal, bool upload,
                                          TNotifyEvent OnUploaded, const QString &resid, const Timainfo *imainfoIn)
{
    // Decoding moves the stream on, so its start is kept and restored below; otherwise
    // AddLocalResource would receive the stream from wherever the decoder stopped.
    const qint64 pos = st->pos();
    QImage decoded;
    Loadmodif(decoded, *st);
    // Tested before OnPreChange, so a stream that cannot be decoded opens no change and leaves the
    // model and the picture alone.
    if (decoded.isNull())
        throw Exception(QStringLiteral("decode error ") + filename);
    st->seek(pos);
    if (OnPreChange)
        OnPreChange(this);
    Timainfo info;
    if (imainfoIn)
        info.assign(*imainfoIn);
    QString registered = filename;
    if (TSession *s = sessionIfAny())
        registered = s->AddLocalResource(st, filename, copytointernal, upload, false, std::move(OnUploaded), resid,
                                         &info, QString());
    model()->ffilename = ExtractFileName(registered);
    // Assigned after AddLocalResource has had the record's address, so the model receives the
    // record as it stands after registration.
    model()->FImaInfo->assign(info);
    QImage reduced;
    // The session was given the whole stream; only the picture kept for display is reduced, to
    // ThumbSide.
    ResizeToMinSide(decoded, reduced, ThumbSide(), false);
    Fbitmap = toBitmapFormat(reduced);
    ResourceLoaded(true);
}

void TresourceEffect::ResourceLoaded(bool doshapechange)
{
    // A newly loaded picture has not been turned yet. A flag left over from the old one would make
    // orientTo choose 270 degrees for its first turn.
    FRotated = false;
    if (doshapechange && OnEffectChange)
        OnEffectChange(this);
}

void TMaskEffect::ResourceLoaded(bool doshapechange)
{
    // The alpha is inverted and the cached mask dropped before the base fires the change event, so
    // a listener that renders at once already gets the new mask. Each loaded picture may pass here
    // only once, as a second pass would undo the inversion.
    if (!Fbitmap.isNull())
        InvertAlpha(Fbitmap);
    Bitmapchanged();
    TresourceEffect::ResourceLoaded(doshapechange);
}

void TresourceEffect::AssignPicture(const TresourceEffect &source)
{
    // The source's picture has already been through its own loading, inversion included, so it is
    // copied without ResourceLoaded. FRotated goes with it so that orientTo can still turn the
    // copy back the right way.
    Fbitmap = source.Fbitmap;
    forigin = source.forigin;
    FRotated = source.FRotated;
    Bitmapchanged();
}

// ------------------------------------------------------------------ quality switches

void TresourceEffect::lowres()
{
    lowerPictureOrigin(forigin, id());
    // A null picture stays null: an effect that shows nothing must not gain a transparent pixel,
    // which Apply would then render.
    if (!Fbitmap.isNull()) {
        Fbitmap = clearedPicture(1, 1);
        Bitmapchanged();
    }
}

void TresourceEffect::highres(bool sync)
{
    const QString file = projectFile();
    if (file.isEmpty())
        return;
    auto load = [&] {
        queuePictureLoad(pare ? pare->document() : nullptr, id(), file, sync, -1,
                         [this](TLocalImage *job) { OnImageLoaded(job); });
    };
    // Other origins than the two tested here do nothing. A fo_webmini picture already on disk is
    // loaded like a local one, and a download is queued only when it is absent and
    // TSession::OnWebResNeeded() allows it.
    if (forigin == fo_webmini) {
        if (QFileInfo::exists(file))
            load();
        else if (TSession::OnWebResNeeded())
            queueDownload(file);
    } else if (forigin == fo_localmini && QFileInfo::exists(file)) {
        load();
    }
}

void TresourceEffect::queueDownload(const QString &file)
{
    const bool injng = downloadInJng();
    const Timainfo *info = imainfo();
    // The lambda captures injng, info and file by reference, so it may run only while this call is
    // in progress. It must not be stored for later.
    queuePictureDownload(pare ? pare->document() : nullptr, id(),
                         [&](const TWebresourceEndevent &done, TObject *tag) {
                             THttpUtil *http = THttpUtil::instance();
                             // The origin in the picture's record picks the request. A collection
                             // picture also depends on whether this is a mask or a frame; any
                             // other case answers an empty WebResourcePtr, meaning no request.
                             switch (info->origin) {
                             case ro_colec:
                                 if (dynamic_cast<TMaskEffect *>(this))
                                     return http->GetMask(info->colec, info->name, injng, false, false, false, done,
                                                          tag, file);
                                 if (dynamic_cast<TFrameEffect *>(this))
                                     return http->GetFrame(info->colec, info->name, injng, false, false, false, done,
                                                           tag, file);
                                 return WebResourcePtr();
                             case ro_template:
                                 // The template request takes the name before the collection, the
                                 // reverse of the mask and frame requests above.
                                 return http->GetTemplateImageResource(info->name, info->colec, QStringLiteral("LOW"),
                                                                       done, tag, injng, false, file);
                             default:
                                 return WebResourcePtr();
                             }
                         });
}

void TresourceEffect::OnImageDownloaded(TObject *Sender)
{
    // A sender of another type or a missing project file ends the matter quietly. The picture is
    // not set here: pictureDownloaded gets the job, the id and the path to carry on with.
    auto *job = dynamic_cast<TWebResource *>(Sender);
    const QString file = projectFile();
    if (!job || file.isEmpty())
        return;
    pictureDownloaded(pare ? pare->document() : nullptr, *job, id(), file);
}

void TresourceEffect::OnImageLoaded(TObject *Sender)
{
    auto *job = dynamic_cast<TLocalImage *>(Sender);
    if (!job)
        return;
    // The tag may be null, which is why it is tested again before dochange is read at the end.
    const auto *tag = dynamic_cast<const TImaAction *>(job->p);
    if (job->error() || job->bm.isNull()) {
        // The photo keeps what it shows; the next highres asks again.
        pageObjectsLog(ClassName() + QStringLiteral(" picture not loaded: ") + job->filename(), true);
        return;
    }
    // Reached only after a good load; on failure forigin keeps its value, and that is what lets
    // highres try again.
    raisePictureOrigin(forigin);
    Fbitmap = toBitmapFormat(job->bm);
    FRotated = false;
    // This path does not go through ResourceLoaded, so the inversion, the FRotated reset and the
    // dropping of cached data are done here for the job's raw picture.
    if (invertsOpacity())
        TMaskEffect::InvertAlpha(Fbitmap);
    Bitmapchanged();
    // The photo is rendered again with it: a repaint alone would show the
    // rendering made with the one-pixel picture that lowres left.
    if (auto *image = dynamic_cast<TDtpImage *>(pare); image && image->HasControl())
        image->Rerender();
    // The page carries out the repaint later in its DoMustRepaint pass. The document change is
    // fired with it only if the job's tag asked for one.
    if (pare)
        pare->mustrepaint().setdata(true, false, tag && tag->dochange);
}

// ------------------------------------------------------------------ rendering

void TresourceEffect::orientTo(const QImage &bm)
{
    // The heights are divisors below, so zero is ruled out first.
    if (Fbitmap.isNull() || Fbitmap.height() == 0 || bm.height() == 0)
        return;
    const float a = float(Fbitmap.width()) / float(Fbitmap.height());
    const float c = float(bm.width()) / float(bm.height());
    // Turns only when one is landscape and the other portrait. A 300x200 picture (1.5) on a
    // 200x300 photo (0.67) is turned to 200x300; a square one on either side gives exactly 1 and
    // never turns.
    if ((a > 1 && c < 1) || (a < 1 && c > 1)) {
        // The second turn uses 270 degrees so that both add up to 360 and the picture is back as
        // it was loaded, instead of upside down.
        Fbitmap = Fbitmap.transformed(QTransform().rotate(FRotated ? 270 : 90));
        FRotated = !FRotated;
        Bitmapchanged();
    }
}

void TMaskEffect::Bitmapchanged()
{
    // Empties pmask, which is the sign for Apply to build the mask again from the present picture.
    fmaskdata = Tmaskdata();
}

void TMaskEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (Fbitmap.isNull() || bm.isNull())
        return;
    // Must come before the cache test, since a turn clears fmaskdata and the mask then has to be
    // rebuilt.
    orientTo(bm);
    if (fmaskdata.pmask.empty() || fmaskdata.width != bm.width() || fmaskdata.height != bm.height()) {
        QImage scaled = clearedPicture(bm.width(), bm.height());
        {
            // The inner block ends the painter before the pixels are read. The picture is
            // stretched to the whole photo, without keeping its proportions.
            QPainter p(&scaled);
            p.setRenderHint(QPainter::SmoothPixmapTransform, !fast);
            p.drawImage(QRectF(0, 0, scaled.width(), scaled.height()), Fbitmap);
        }
        fmaskdata.width = scaled.width();
        fmaskdata.height = scaled.height();
        // One byte per pixel, row after row without gaps: a 400x300 photo needs 120000. The
        // factors are widened first so that the product is not computed in int.
        fmaskdata.pmask.resize(size_t(fmaskdata.width) * size_t(fmaskdata.height));
        uchar *out = fmaskdata.pmask.data();
        for (int y = 0; y < scaled.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
            for (int x = 0; x < scaled.width(); ++x)
                *out++ = uchar(qAlpha(row[x]));
        }
    }
    // The mask is passed without its size, so it must match bm exactly; the test above guarantees
    // this.
    ApplyMaskValues(bm, fmaskdata.pmask.data());
}

void TFrameEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (Fbitmap.isNull() || bm.isNull())
        return;
    orientTo(bm);
    // Painted over the photo with the painter's default blending, so the photo shows through
    // wherever the frame is transparent. Nothing is cached: the frame is scaled anew at each call.
    QPainter p(&bm);
    p.setRenderHint(QPainter::SmoothPixmapTransform, !fast);
    p.drawImage(QRectF(0, 0, bm.width(), bm.height()), Fbitmap);
}
