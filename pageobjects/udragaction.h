#pragma once

#include "tobject.h"
#include "ubaseimage.h"
#include "udtptypes.h"
#include "xmldom.h"

#include <QImage>
#include <QList>
#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>

class TBasePage;
class TDtpEffect;
class TDtpShape;

// ------------------------------------------------------------------ gallery drag payloads

// What a thumbnail dragged from a gallery is, as a drop tells it.
enum class DragPayloadKind { none, photo, background, clipart, mask, frame, templatePage };

// What a gallery thumbnail carries to a drop: its kind, its identity, the
// picture file and where the picture comes from, or for a template the
// template's base page. Every gallery thumbnail derives from it; a drop reads
// nothing else of them.
class DragPayload : public TObject
{
public:
    explicit DragPayload(DragPayloadKind kind = DragPayloadKind::none) : fkind(kind) {}

    DragPayloadKind kind() const { return fkind; }
    // A photo, background, clipart, mask or frame.
    bool isImage() const;

    QString fid;                  // the thumbnail's identity: a dropped photo's upload target
    qint32 fangle = 0;            // degrees the picture is shown turned by
    TObject *TagObject = nullptr; // free for the gallery: a template's base page (not owned)
    QString ffilename;            // full path of the picture
    QString fcolec;               // catalogue collection of a resource
    QString fname;                // file name of a resource within its collection
    bool isuserowner = false;     // one of the customer's own photos

    // The number of page objects that use the picture.
    virtual void Setused(int count) { fused = count; }
    int used() const { return fused; }

protected:
    void setKind(DragPayloadKind kind) { fkind = kind; }
    int fused = 0;

private:
    DragPayloadKind fkind;
};

// The payload of an image kind, or null for anything else.
DragPayload *imagePayloadOf(TObject *source);
// The payload of a template, or null for anything else.
DragPayload *templatePayloadOf(TObject *source);

// Whether a payload still lives: the galleries' thumbnail registry answers
// from the pointer alone, without reading the object. Unset (no gallery in
// the process), every payload counts as alive.
using DragPayloadLiveHook = std::function<bool(const DragPayload *payload)>;
void setDragPayloadLiveHook(DragPayloadLiveHook hook);
DragPayloadLiveHook dragPayloadLiveHook();

// ------------------------------------------------------------------ drag data

// The in-process drag data: what is dragged, a gallery thumbnail or an image
// of the page. The object must outlive the drag.
class TDragSourceMime : public QMimeData
{
public:
    static const QString &mimeType();
    explicit TDragSourceMime(TObject *source);
    TObject *source() const { return m_source; }
    // The dragged object, or null for data from anywhere else (other
    // programs' data included) and for a gallery thumbnail that is gone.
    static TObject *sourceOf(const QMimeData *data);

private:
    TObject *m_source;
    const DragPayload *m_payload; // the source as a gallery payload, taken while it lived
};

// ------------------------------------------------------------------ payloads

enum TDragActionType { dat_template, dat_image, dat_clipart, dat_mask, dat_frame, dat_imageexchange };

// Saved background geometry; declared for the record, no handler fills it.
class TDragImageInfoBck : public TObject
{
public:
    float docwidth = 0, docheight = 0, docleft = 0, doctop = 0;
    std::unique_ptr<Tbasecrop> crop = std::make_unique<Tbasecrop>();
    bool hittest = false;
};

// The saved state of one image object.
class TDragImageInfo : public TObject
{
public:
    TDragImageInfo();
    std::unique_ptr<TDragImageInfoBck> BCKL, BCKR;
    QString filename;
    std::unique_ptr<Tbasecrop> crop;
    QImage bm;
    bool Undosenabled = false;
    std::unique_ptr<Timainfo> imainfo;
    TFileOrigin origin = fo_none;
    double opacity = 1; // the control's own value, so that it comes back exactly
    qint32 bitmapwidth = 0;
    qint32 bitmapheight = 0;
};

// A template over a page's background.
class TDragtemplateInfo : public TObject
{
public:
    TDragtemplateInfo();
    TPagePart pos = pp_both;
    std::unique_ptr<XmlDocument> Doc; // the page's model before the preview
    QImage Bm;
    bool Undosenabled = false;
    QList<TDtpShape *> L; // objects cut out of the page; the page owns them
    int sobren = 0;
};

// Two images of the page exchanging their pictures.
class TDragImageExchangeInfo : public TObject
{
public:
    std::unique_ptr<TDragImageInfo> one = std::make_unique<TDragImageInfo>(); // the drop target
    std::unique_ptr<TDragImageInfo> two = std::make_unique<TDragImageInfo>(); // the dragged image
    TDtpShape *s = nullptr;                                                    // the dragged image; not owned
};

class TDragClipArtInfo : public TObject
{
public:
    bool mustgotohighres = false;
    QString filename;
    TDtpShape *clip = nullptr; // the previewed clipart; the page owns it
    bool oldundos = false;
};

class TDragMaskInfo : public TObject
{
public:
    TDtpEffect *mask = nullptr; // the image's own effect; not owned
    bool mustgotohighres = false;
    QString filename;
    bool oldundos = false;
    std::unique_ptr<XmlDocument> oldmask, oldframe, oldfilet;
};

class TDragFrameInfo : public TObject
{
public:
    TDtpEffect *frame = nullptr; // not owned
    TDtpEffect *mask = nullptr;  // the companion mask, when there is one; not owned
    bool mustgotohighres = false;
    QString filename;
    bool oldundos = false;
    std::unique_ptr<XmlDocument> oldframe, oldmask, oldfilet;
};

// What an image keeps while something is dragged over it: the undo id taken
// at enter and the one saved state of the drag's kind, which it owns.
class TDragAction : public TObject
{
public:
    explicit TDragAction(TDragActionType tipus);
    QString undoid;
    const TDragActionType tipus;
    std::unique_ptr<TDragtemplateInfo> FDragtemplateData;
    std::unique_ptr<TDragImageInfo> FdragImageData;
    std::unique_ptr<TDragImageExchangeInfo> FdragImageExchangeData;
    std::unique_ptr<TDragClipArtInfo> FdragClipArtData;
    std::unique_ptr<TDragMaskInfo> FdragMaskData;
    std::unique_ptr<TDragFrameInfo> FdragFrameData;
};

// An XML document with the root "xml" holding one element written by write.
template<class Write>
std::unique_ptr<XmlDocument> savedXmlOf(Write write)
{
    auto d = std::make_unique<XmlDocument>();
    write(d->createDocumentElement("xml"));
    return d;
}

// Draws source into target scaled to fit inside it, centred, keeping its
// aspect, at the opacity, without smoothing.
void DrawBitmapFitted(QImage &target, const QImage &source, float opacity);
// target := transparent, then first fitted at opacity 1, then second fitted
// at the opacity over it.
void ComposeDropPreview(QImage &target, const QImage &first, const QImage &second, float opacity);
