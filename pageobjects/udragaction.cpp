/*
 * Passes a dragged object through Qt's drag and drop by pointer, and builds the state an image
 * keeps while something is dragged over it. TDragSourceMime stores the source when the drag
 * starts; at the drop, sourceOf recovers it from the QMimeData and asks the live hook first when
 * it is a gallery payload. The hook is one function for the whole process, so setting it replaces
 * the previous one.
 */
#include "udragaction.h"

namespace {

DragPayloadLiveHook &payloadLiveHook()
{
    static DragPayloadLiveHook hook;
    return hook;
}

QImage onePixelBitmap()
{
    // TCrop::Apply takes a picture one pixel wide or high as empty and draws nothing from it.
    QImage bm(1, 1, QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::transparent);
    return bm;
}

} // namespace

bool DragPayload::isImage() const
{
    return fkind != DragPayloadKind::none && fkind != DragPayloadKind::templatePage;
}

DragPayload *imagePayloadOf(TObject *source)
{
    auto *p = dynamic_cast<DragPayload *>(source);
    return p && p->isImage() ? p : nullptr;
}

DragPayload *templatePayloadOf(TObject *source)
{
    auto *p = dynamic_cast<DragPayload *>(source);
    return p && p->kind() == DragPayloadKind::templatePage ? p : nullptr;
}

void setDragPayloadLiveHook(DragPayloadLiveHook hook)
{
    payloadLiveHook() = std::move(hook);
}

DragPayloadLiveHook dragPayloadLiveHook()
{
    return payloadLiveHook();
}

const QString &TDragSourceMime::mimeType()
{
    static const QString type = QStringLiteral("application/x-photobook-dragsource");
    return type;
}

TDragSourceMime::TDragSourceMime(TObject *source)
    : m_source(source), m_payload(dynamic_cast<const DragPayload *>(source))
{
    // The bytes only announce the format; the object travels in-process.
    setData(mimeType(), QByteArray("1"));
}

TObject *TDragSourceMime::sourceOf(const QMimeData *data)
{
    // Data that another class put into the drag fails this cast, even if it offers the same
    // format, so no foreign bytes are ever read as a pointer.
    const auto *mime = dynamic_cast<const TDragSourceMime *>(data);
    if (!mime)
        return nullptr;
    // A thumbnail freed while it was dragged must not be read.
    if (mime->m_payload)
        if (const DragPayloadLiveHook &live = payloadLiveHook(); live && !live(mime->m_payload))
            return nullptr;
    return mime->source();
}

TDragImageInfo::TDragImageInfo()
    : BCKL(std::make_unique<TDragImageInfoBck>()), BCKR(std::make_unique<TDragImageInfoBck>()),
      crop(std::make_unique<Tbasecrop>()), bm(onePixelBitmap()), imainfo(std::make_unique<Timainfo>())
{
}

TDragtemplateInfo::TDragtemplateInfo() : Doc(std::make_unique<XmlDocument>()), Bm(onePixelBitmap())
{
    Doc->createDocumentElement("xml");
}

// Fills only the pointer that matches tipus and leaves the other five null, so check tipus before
// following one.
TDragAction::TDragAction(TDragActionType t) : tipus(t)
{
    switch (t) {
    case dat_template:
        FDragtemplateData = std::make_unique<TDragtemplateInfo>();
        break;
    case dat_image:
        FdragImageData = std::make_unique<TDragImageInfo>();
        break;
    case dat_clipart:
        FdragClipArtData = std::make_unique<TDragClipArtInfo>();
        break;
    case dat_mask:
        FdragMaskData = std::make_unique<TDragMaskInfo>();
        break;
    case dat_frame:
        FdragFrameData = std::make_unique<TDragFrameInfo>();
        break;
    case dat_imageexchange:
        FdragImageExchangeData = std::make_unique<TDragImageExchangeInfo>();
        break;
    }
}
