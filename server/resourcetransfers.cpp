// Moving a project's pictures: download jobs for the project's own and the
// templates' pictures, the session's synchronous picture and QR-code
// providers, the server's list of a project's pictures, and a few checks and
// addresses beside them.
#include "serverrequests.h"
#include "transferhooks.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "exceptions.h"
#include "packedimage.h"
#include "picturesettings.h"
#include "safepath.h"
#include "ubaseffect.h"
#include "ubaseimage.h"
#include "udtptypes.h"
#include "ustrutils.h"
#include "uwebresource.h"
#include "xmldom.h"

#include <QBuffer>

namespace {

using serverrequests::enc;

// Without an installed hook the user is empty rather than an error. The hooks come as a copy, so
// the callback runs with no lock held.
QString sessionUserId()
{
    const auto hooks = serverClientHooks();
    return hooks.userId ? hooks.userId() : QString();
}

// Shortens the name just as SaveDoc does, so a download asks for the project under the id it was
// saved with.
QString openProjectId()
{
    return FileNameNoExtension(currentProjectFileName());
}

// A missing or unreadable number counts as 0, so one bad attribute does not cost the whole reply.
int transferIntAttr(const XmlNode &n, const char *name)
{
    return StrToIntDefault(n.attribute(name), 0);
}

// A picture the server asks us to upload is a file of the image folder,
// named bare: no folder part, no "..", no drive.
bool isBareUploadName(const QString &value)
{
    // Both slashes and the colon are refused on every platform, so "a\b.jpg" fails even where a
    // backslash is legal in a name. The null character is refused because system calls end a path
    // there.
    return !value.isEmpty() && value != QLatin1String(".") && value != QLatin1String("..") &&
           !value.contains(QLatin1Char('/')) && !value.contains(QLatin1Char('\\')) &&
           !value.contains(QLatin1Char(':')) && !value.contains(QChar(0));
}

} // namespace

// Makes the download job; user and project are read now and fixed in its address, so opening
// another project later does not redirect it. Ongetted, p and file2precheck are only handed on to
// the job.
WebResourcePtr THttpUtil::GetImageResource(const QString &filename, const QString &size,
                                           TWebresourceEndevent Ongetted, TObject *p, bool injng, bool inwebp,
                                           const QString &file2precheck)
{
    const QString url = GetUrlDocResource(getBASE_URL(), size, sessionUserId(), openProjectId(), injng, inwebp) +
                        enc(ExtractFileName(filename));
    return std::make_shared<TWebResource>(url, std::move(Ongetted), p, file2precheck);
}

// Differs from GetImageResource in whose picture it asks for: a template's pictures are requested
// as user ADMIN with the template's own project id, not the session's. OnGetResource uses the same
// pair for ro_template.
WebResourcePtr THttpUtil::GetTemplateImageResource(const QString &filename, const QString &projectid,
                                                   const QString &size, TWebresourceEndevent Ongetted, TObject *p,
                                                   bool injng, bool inwebp, const QString &file2precheck)
{
    const QString url = GetUrlDocResource(getBASE_URL(), size, QStringLiteral("ADMIN"), projectid, injng, inwebp) +
                        enc(ExtractFileName(filename));
    return std::make_shared<TWebResource>(url, std::move(Ongetted), p, file2precheck);
}

// Fetches in the calling thread and returns the type through mimetype. A failure is logged and
// thrown again as a plain Exception with the address in front, so callers cannot tell failures
// apart by exception class.
void THttpUtil::FetchUrlResource(const QString &url, QIODevice *st, QString &mimetype)
{
    try {
        auto hc = CreateTransferClient(url);
        mimetype = HttpGetCached(hc.get(), url, st, true, false, false, false);
    } catch (const std::exception &e) {
        const QString msg = exceptionMessage(e);
        Log(QStringLiteral("Web2LocalResource:url:") + msg, true);
        throw Exception(url + QLatin1Char(':') + msg);
    }
}

// Works like FetchUrlResource but builds the address itself, and its exception names the file
// instead of the address. Project, user and size appear only in the log line.
void THttpUtil::FetchDocResource(const QString &projectid, const QString &filename, const QString &userid,
                                 const QString &size, QIODevice *st, bool injng, bool inwebp, QString &mimetype)
{
    try {
        const QString url = GetUrlDocResource(getBASE_URL(), size, userid, projectid, injng, inwebp) +
                            enc(ExtractFileName(filename));
        auto hc = CreateTransferClient(url);
        mimetype = HttpGetCached(hc.get(), url, st, true, false, false, false);
    } catch (const std::exception &e) {
        const QString msg = exceptionMessage(e);
        Log(QStringLiteral("Web2LocalResource:") + filename + QStringLiteral("::") + projectid + QLatin1Char(':') +
                userid + QLatin1Char(':') + size + QLatin1Char(':') + msg,
            true);
        throw Exception(filename + QLatin1Char(':') + msg);
    }
}

// Chooses the source by the picture's origin: a template's picture comes from ADMIN with colec as
// project id, a collection's from the catalogue address for its class, and the rest from the open
// project. Only that last case uses filename; the others go by imainfo->name. size plays no part
// for a collection.
void THttpUtil::OnGetResource(const QString &filename, const QString &size, QIODevice *st, const Timainfo *imainfo,
                              const std::type_info &classtype, bool injng, bool inwebp, QString &mimetype)
{
    // No picture information means a picture of the user's own, so the branches below may use
    // imainfo freely: both origins they test for can only come from a non-null pointer.
    const TResOrigin origin = imainfo ? imainfo->origin : ro_user;
    if (origin == ro_template) {
        FetchDocResource(imainfo->colec, imainfo->name, QStringLiteral("ADMIN"), size, st, injng, inwebp, mimetype);
    } else if (origin == ro_colec) {
        // The exact class: a subclass of one of the four asks for nothing.
        const QString base = getBASE_URL();
        QString url;
        if (classtype == typeid(TBaseBackground))
            url = GetFondoURL(base, imainfo->colec, imainfo->name, false, false);
        else if (classtype == typeid(Tbaseclipart))
            url = GetClipArtURL(base, imainfo->colec, imainfo->name, injng, inwebp, false, false);
        else if (classtype == typeid(TBaseMaskEffect))
            url = GetMaskURL(base, imainfo->colec, imainfo->name, injng, inwebp, false, false);
        else if (classtype == typeid(TBaseFrameEffect))
            url = GetFrameURL(base, imainfo->colec, imainfo->name, injng, inwebp, false, false);
        else
            throw Exception(QStringLiteral("OnGetResource: no address for class ") +
                            QString::fromLatin1(classtype.name()));
        FetchUrlResource(url, st, mimetype);
    } else {
        FetchDocResource(openProjectId(), filename, sessionUserId(), size, st, injng, inwebp, mimetype);
    }
    // Packing must come last: it needs the mimetype set by the fetch and the stream back at its
    // first byte.
    st->seek(0);
    PackImageResource(mimetype, *st);
}

// The reply's type is dropped; the caller gets only the bytes in st. Both the log line and the
// exception carry the full address, and with it the encoded text.
void THttpUtil::OnGetQRCode(const QString &text, QIODevice *st)
{
    const QString url = GetUrlgetQRCode(text);
    try {
        auto hc = CreateTransferClient(url);
        HttpGetCached(hc.get(), url, st, true, false, false, false);
    } catch (const std::exception &e) {
        const QString msg = exceptionMessage(e);
        Log(QStringLiteral("OnGetQRCode:") + url + msg, true);
        throw Exception(url + QLatin1Char(':') + msg);
    }
}

bool THttpUtil::GetExistsLocalResource(const QString &filename, const QString &userid, const QString &projectid)
{
    const QString url = GetExistsLocalReourceUrl(getBASE_URL(), filename, userid, projectid);
    // Compares the whole reply: "y", or "Y" followed by a line break, counts as not there.
    return GetCached(url, true, false, false, false) == "Y";
}

// Adds to LFaces without clearing it, and the new faces are raw pointers left to whoever holds the
// list. When the reply has no root element nothing is written, so the caller must set imaw and
// imah beforehand.
void THttpUtil::GetFacesInLocalResource(const QString &filename, const QString &userid, const QString &projectid,
                                        QList<TFace *> &LFaces, int &imaw, int &imah)
{
    const QString url = getBASE_URL() + QStringLiteral("/GetFacesInLocalResource?FILE=") +
                        enc(ExtractFileName(filename)) + QStringLiteral("&USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(projectid);
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    {
        // The inner block lets go of the client before the parsing starts.
        auto hc = CreateTransferClient(url);
        hc->ResponseTimeout = ServerTimeoutMs(15000);
        HttpGetCached(hc.get(), url, &ms, false, false, false, false);
    }
    XmlDocument doc;
    doc.parseRootOptional(ms.data());
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        return;
    imaw = transferIntAttr(root, "w");
    imah = transferIntAttr(root, "h");
    for (const XmlNode &f : root.children("face")) {
        // Held by a unique_ptr until its eyes are read, so an exception on the way does not leak
        // the face.
        auto face = std::make_unique<TFace>();
        face->x = transferIntAttr(f, "x");
        face->y = transferIntAttr(f, "y");
        face->w = transferIntAttr(f, "w");
        face->h = transferIntAttr(f, "h");
        for (const XmlNode &e : f.children("eye")) {
            auto eye = std::make_unique<udtptypes::TEye>();
            eye->x = transferIntAttr(e, "x");
            eye->y = transferIntAttr(e, "y");
            eye->w = transferIntAttr(e, "w");
            eye->h = transferIntAttr(e, "h");
            face->LEyes.append(eye.release());
        }
        LFaces.append(face.release());
    }
}

// Works in two ways. With L it only collects names and paths, and OnUploaded is unused; without L
// it registers each picture through the session's hook, which also receives OnUploaded.
void THttpUtil::GetDocResources(const QString &filename, const QString &userid, TNotifyEvent OnUploaded,
                                QStringList *L)
{
    const std::function<QString()> dirHook = dirImasHook();
    const QString dirimas = dirHook ? dirHook() : QString();
    const QString url = getBASE_URL() + QStringLiteral("/GetDocResources?USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(FileNameNoExtension(filename));
    const QByteArray reply = GetCached(url, true, false, true, false);
    XmlDocument doc;
    doc.parse(reply);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        return;
    // Taken once for the whole list and checked only when an item needs it, so an empty list
    // succeeds even with no session.
    const AddLocalResourceHook add = L ? AddLocalResourceHook() : addLocalResourceHook();
    for (const XmlNode &item : root.children("item")) {
        QString value = item.attribute("value");
        Timainfo info;
        int origin = 0;
        // Only the seven known origins; anything else is a template's picture.
        info.origin = TryStrToInt(item.attribute("origin"), origin) && origin >= ro_user && origin <= ro_user_url
                          ? TResOrigin(origin)
                          : ro_template;
        info.colec = item.attribute("colec");
        info.name = item.attribute("name");
        const bool needupload = StrToBool(item.attribute("needupload"));
        const QString senderid = item.attribute("senderid");
        if (needupload) {
            // The server names a file for us to send: never one outside the
            // image folder.
            if (!isBareUploadName(value)) {
                Log(QStringLiteral("GetDocResources: skipped a picture that is not a bare file name: ") + value, true);
                continue;
            }
            // Checked here and not at the start, because the folder matters only for a picture to
            // be uploaded. Items before this one have already been listed or registered when it
            // throws.
            if (dirimas.isEmpty())
                throw Exception(QStringLiteral("GetDocResources: no image folder"));
            // Folder /p/img and value a.jpg give /p/img/a.jpg. A picture that needs no upload
            // keeps the value the server sent, so L can hold both kinds.
            value = IncludeTrailingPathDelimiter(dirimas) + value;
        }
        if (L) {
            L->append(value);
            continue;
        }
        if (!add)
            throw Exception(QStringLiteral("GetDocResources: no session to register the pictures with"));
        // info lives only for this pass of the loop, so the hook must copy what it wants to keep.
        // The two flags around needupload are opposites: a picture is registered either for upload
        // or as one the server has.
        add(nullptr, value, false, needupload, !needupload, OnUploaded, QString(), &info, senderid);
    }
}

// Swaps the last part of the base address for the viewer: B/x.dll becomes
// B/viewer.dll?projectcode=... With no slash in the base, left(-1) keeps all of it.
QString THttpUtil::GetprojectQRCode(const QString &projectid) const
{
    const QString base = getBASE_URL();
    return base.left(base.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/viewer.dll?projectcode=") +
           enc(projectid);
}

QString THttpUtil::GetUrlForceIE9(const QString &url) const
{
    return getBASE_URL() + QStringLiteral("/GetIE9URL?URL=") + enc(url);
}
