// The project copies the server keeps: download (also packed with the
// pictures), existence, copy, rename, owner, zip exchange, preview, the
// temporary projects, the product translation and the data records.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "exceptions.h"
#include "imagecodecs.h"
#include "packedimage.h"
#include "safepath.h"
#include "udtpfield.h"
#include "ustrutils.h"
#include "xmldom.h"
#include "ziparchive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <filesystem>

namespace {

using serverrequests::enc;
using serverrequests::openShared;

// These limits are in milliseconds and pass through ServerTimeoutMs before they become a client's
// ResponseTimeout. Requests here that set none run with whatever limit their client was created
// with.
constexpr int CloneTimeoutMs = 60000;
constexpr int ZipTimeoutMs = 55000;
constexpr int UnzipTimeoutMs = 60000;

// Replaces filename whole with bytes: a failure leaves an earlier file as
// it was.
void commitFile(const QString &filename, const QByteArray &bytes)
{
    // QSaveFile keeps its temporary file beside the target, so the folder has to exist before the
    // open. The result of mkpath is not looked at: a folder that could not be made shows up as a
    // failed open on the next lines.
    QDir().mkpath(QFileInfo(filename).absolutePath());
    QSaveFile file(filename);
    // The three steps run in this order and stop at the first failure. A short write counts as
    // one, and without a commit the temporary file is dropped when QSaveFile goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(filename, file.errorString()));
}

// Moves a file over target (replacing it in one step).
void moveOver(const QString &from, const QString &target)
{
    // QFile::rename refuses a target that exists, while this rename replaces it. It cannot cross
    // file systems, so callers must keep source and target on the same one. The error_code form
    // reports failure without throwing, which lets callers see an EFileError with both paths.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData(), ec);
    if (ec)
        throw EFileError(QStringLiteral("Cannot move \"%1\" to \"%2\". %3")
                             .arg(from, target, QString::fromLocal8Bit(ec.message().c_str())));
}

// Whether bytes read as a project document: XML whose root is "doc". A
// proxy's or a server's error page answered with status 200 is not.
void requireProjectDocument(const QByteArray &bytes)
{
    // Nothing is returned: coming back without an exception is the approval. Parser errors are
    // caught and replaced by the same message as a wrong root, so callers see one kind of refusal.
    XmlDocument doc;
    try {
        doc.parseRootOptional(bytes);
    } catch (const std::exception &) {
        throw Exception(QStringLiteral("the reply is no project document"));
    }
    // A document without a root element is refused like one with another root. The comparison
    // minds letter case, so a root named "Doc" does not pass.
    if (doc.documentElement().isNull() || doc.documentElement().name() != QLatin1String("doc"))
        throw Exception(QStringLiteral("the reply is no project document"));
}

// The pictures a pack brings as ".jpg" (any letter case).
bool isJpgName(const QString &name)
{
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
}

} // namespace

// Collects the whole reply in memory and returns it, so it suits short answers such as the one
// DuplicateProject waits for. A timeoutMs of 0 or less leaves the client's own limit in place.
QByteArray TBaseHttpUtil::getWithTimeout(const QString &url, bool crypted, int timeoutMs)
{
    auto hc = CreateTransferClient(url);
    if (timeoutMs > 0)
        hc->ResponseTimeout = ServerTimeoutMs(timeoutMs);
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    HttpGetCached(hc.get(), url, &ms, true, false, crypted, false);
    return ms.data();
}

// The project id sent to the server is derived from filename, so the file's name and the id must
// agree. The reply is held in memory so that it can be checked before the disk is touched; a
// failed transfer, check or write is logged and answered with false.
bool TBaseHttpUtil::LoadDoc(const QString &filename, const QString &userid)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/LoadDoc?USERID=") + enc(userid) +
                            QStringLiteral("&PROJECTID=") + enc(FileNameNoExtension(filename));
        auto hc = CreateTransferClient(url);
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        HttpGetCached(hc.get(), url, &ms, true, false, true, false);
        // Replaced whole, only on success and only by a project: an offline
        // download over a project the customer has locally keeps it.
        requireProjectDocument(ms.data());
        commitFile(filename, ms.data());
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("LoadDoc exception:") + exceptionMessage(e) + QLatin1Char(':') + filename +
                QLatin1Char(':') + userid,
            true);
        return false;
    }
}

// The steps are download, unpack, convert, check and move. Everything up to the checks happens in
// a temporary folder, and apart from creating the project folder nothing of the project changes
// before the moves. An exception at any step is logged and becomes false.
bool TBaseHttpUtil::LoadDocPack(const QString &filename, const QString &userid)
{
    try {
        const QString id = FileNameNoExtension(filename);
        const QString parent = QFileInfo(filename).absolutePath();
        // The pictures live in a folder named after the id, next to the project file: with
        // filename /p/12.xml and id 12 they go to /p/12/.
        const QString projectFolder = IncludeTrailingPathDelimiter(parent) + id + QLatin1Char('/');
        const QString url =
            getBASE_URL() + QStringLiteral("/LoadDocPack?USERID=") + enc(userid) + QStringLiteral("&PROJECTID=") + enc(id);
        if (!QDir().mkpath(projectFolder))
            throw EFileError(QStringLiteral("Cannot create folder \"%1\"").arg(projectFolder));

        // Unpacked and converted beside the project first: the project file
        // and its folder change only once the pack proved good.
        QTemporaryDir work(IncludeTrailingPathDelimiter(parent) + QStringLiteral(".pack-XXXXXX"));
        // The work folder shares the project's parent because moveOver renames and cannot cross
        // file systems. QTemporaryDir deletes it with whatever is left inside, on return as well
        // as on an exception.
        if (!work.isValid())
            throw EFileError(QStringLiteral("Cannot create a folder in \"%1\"").arg(parent));
        // The pack streams to disk inside the work folder, which goes with
        // it: no zip file is left anywhere.
        const QString packFile = work.filePath(QStringLiteral("pack.zip"));
        {
            // The inner block closes the pack before it is unpacked. QFile buffers its writes, so
            // reading the zip by name while this object is still open could miss the last bytes.
            QFile pack(packFile);
            if (!pack.open(QIODevice::ReadWrite))
                throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(packFile, pack.errorString()));
            auto hc = CreateTransferClient(url);
            HttpGetCached(hc.get(), url, &pack, true, false, true, false);
        }
        const QString unpacked = work.filePath(QStringLiteral("files"));
        // JPEGs get their marker as they are written (what PackImageResource
        // does with "image/jpg"), sparing a second pass over every picture.
        QStringList files = ExtractZipArchive(packFile, unpacked, QString(), [](const QString &name) {
            // A ".jpg" name yields one marker byte and other names yield an empty array, which
            // adds nothing. The conversion loop below therefore leaves JPEGs alone.
            return isJpgName(name) ? QByteArray(1, ImageMarker) : QByteArray();
        });
        QFile::remove(packFile);

        // A JNG becomes the ".png" beside it: a pack that brings both would
        // lose one of them.
        QSet<QString> names;
        // All names are gathered before the check, since the ".png" may come after its ".jng" in
        // the list. Case folding makes "A.jng" and "a.PNG" clash: the first turns into "a.png",
        // which the set already holds.
        for (const QString &path : files)
            names.insert(QFileInfo(path).fileName().toCaseFolded());
        for (const QString &path : files) {
            const QString name = QFileInfo(path).fileName();
            if (QFileInfo(name).suffix().compare(QLatin1String("jng"), Qt::CaseInsensitive) == 0 &&
                names.contains(ChangeFileExt(name, QStringLiteral(".png")).toCaseFolded()))
                throw Exception(QStringLiteral("the pack holds both ") + name + QStringLiteral(" and ") +
                                ChangeFileExt(name, QStringLiteral(".png")));
        }

        // Only the pictures this pack brought are converted: one marked
        // twice would no longer read.
        for (QString &path : files) {
            // path is a reference into files, so a change made in this loop is what the checks and
            // moves below see.
            const QString ext = QFileInfo(path).suffix().toLower();
            if (ext == QLatin1String("jng")) {
                QFile f(path);
                openShared(f);
                QBuffer b;
                // The data goes in before the buffer is opened, because QBuffer ignores setData
                // while it is open.
                b.setData(f.readAll());
                // Closed here rather than at the end of the scope, since some platforms refuse to
                // remove a file that is still open.
                f.close();
                b.open(QIODevice::ReadWrite);
                QString mime = QStringLiteral("image/png");
                // The conversion works on the buffer in place, which is why the result is read
                // back from b afterwards.
                PackImageResource(mime, b);
                const QString png = ChangeFileExt(path, QStringLiteral(".png"));
                commitFile(png, b.data());
                // The source goes only after the converted picture has been written whole. The
                // list entry then has to follow to the new name, or the move below would look for
                // a file that is gone.
                QFile::remove(path);
                path = png;
            }
        }

        // The document must carry the same file name as the target: for /p/12.xml the pack has to
        // bring 12.xml. The lookup compares whole path strings, letter case included, and a pack
        // without that entry is refused before anything moves.
        const QString document = safeJoin(unpacked, ExtractFileName(filename));
        if (!files.contains(document))
            throw Exception(QStringLiteral("the pack holds no ") + ExtractFileName(filename));
        // A folder in the way of a file is found before anything moves.
        for (const QString &path : files) {
            // The document goes to filename itself, everything else into the project folder under
            // its bare name. The moves below use the same rule, so a change to one has to be made
            // in the other.
            const QString target = path == document ? filename : projectFolder + QFileInfo(path).fileName();
            if (QFileInfo(target).isDir())
                throw EFileError(QStringLiteral("Cannot replace the folder \"%1\" with a file").arg(target));
        }
        // The pictures go first and the document last, so a new document is never in place before
        // the pictures that came with it. If a picture cannot be moved, the earlier document is
        // still there.
        for (const QString &path : files)
            if (path != document)
                moveOver(path, projectFolder + QFileInfo(path).fileName());
        moveOver(document, filename);
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("LoadDoc exception:") + exceptionMessage(e) + QLatin1Char(':') + filename +
                QLatin1Char(':') + userid,
            true);
        return false;
    }
}

// There is no catch here: an exception from the request reaches the caller, so false means that
// the server answered with something other than exactly "Y".
bool TBaseHttpUtil::ProjectExists(const QString &userid, const QString &projectid)
{
    const QString reply = GetCachedString(getBASE_URL() + QStringLiteral("/ExistsDoc?USERID=") + enc(userid) +
                                              QStringLiteral("&PROJECTID=") + enc(projectid),
                                          true, false, false, false);
    return reply == QLatin1String("Y");
}

// Goes through getWithTimeout to give the copy its own time limit. Only a reply of exactly "ok"
// counts as success; another text gives false without a log entry, while an exception is logged
// first.
bool TBaseHttpUtil::DuplicateProject(const QString &userid, const QString &projectid, const QString &newprojectid)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/CloneDoc?USERID=") + enc(userid) +
                            QStringLiteral("&PROJECTID=") + enc(projectid) + QStringLiteral("&NEWPROJECTID=") +
                            enc(newprojectid);
        return fromAnsi(getWithTimeout(url, true, CloneTimeoutMs)) == QLatin1String("ok");
    } catch (const std::exception &e) {
        Log(QStringLiteral("CloneDoc exception:") + exceptionMessage(e) + QStringLiteral("::") + userid, true);
        return false;
    }
}

// Judges the reply as DuplicateProject does, but sets no time limit of its own. The id stays the
// key of the request and only the name is new.
bool TBaseHttpUtil::RenameProject(const QString &userid, const QString &projectid, const QString &newprojectname)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/RenameDoc?USERID=") + enc(userid) +
                            QStringLiteral("&PROJECTID=") + enc(projectid) + QStringLiteral("&NEWPROJECTNAME=") +
                            enc(newprojectname);
        return GetCachedString(url, true, false, true, false) == QLatin1String("ok");
    } catch (const std::exception &e) {
        Log(QStringLiteral("RenameDoc exception:") + exceptionMessage(e) + QStringLiteral("::") + userid, true);
        return false;
    }
}

// The answer is read as a boolean word. If the request or the conversion throws, the result is
// false and nothing is logged, so the caller cannot tell a refusal from a failed connection.
bool TBaseHttpUtil::ChangeDocOwner(const QString &userid, const QString &newuserid, const QString &filename)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/ChangeDocOwner?USERID=") + enc(userid) +
                            QStringLiteral("&NEWUSERID=") + enc(newuserid) + QStringLiteral("&PROJECTID=") +
                            enc(FileNameNoExtension(filename));
        return StrToBool(fromAnsi(directGet(url)));
    } catch (const std::exception &) {
        return false;
    }
}

bool TBaseHttpUtil::ZipProject(const QString &filename, const QString &userid, const QString &projectid)
{
    try {
        const QString url = getBASE_URL() + QStringLiteral("/ZipDoc?USERID=") + enc(userid) +
                            QStringLiteral("&PROJECTID=") + enc(projectid);
        // Straight to disk; an earlier file stays until the new one is whole.
        QDir().mkpath(QFileInfo(filename).absolutePath());
        // Opened before the request is sent, so a target that cannot be written fails without
        // asking the server to pack anything.
        QSaveFile out(filename);
        if (!out.open(QIODevice::WriteOnly))
            throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(filename, out.errorString()));
        auto hc = CreateTransferClient(url);
        hc->ResponseTimeout = ServerTimeoutMs(ZipTimeoutMs);
        try {
            HttpGetCached(hc.get(), url, &out, true, false, false, false);
        } catch (...) {
            // Whatever part of the zip has arrived must not replace the earlier file. The
            // exception goes on to the outer handler, which logs it and returns false.
            out.cancelWriting();
            throw;
        }
        if (!out.commit())
            throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(filename, out.errorString()));
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("ZipDoc exception:") + exceptionMessage(e) + QLatin1Char(':') + filename +
                QLatin1Char(':') + userid,
            true);
        return false;
    }
}

bool TBaseHttpUtil::UnZipProject(const QString &filename, const QString &userid, const QString &projectid)
{
    // Opened outside the try block: an exception about the local file reaches the caller, while a
    // failed upload is logged and answered with false.
    QFile file(filename);
    openShared(file);
    try {
        const QString url = getBASE_URL() + QStringLiteral("/UnZipDoc?USERID=") + enc(userid) +
                            QStringLiteral("&PROJECTID=") + enc(projectid);
        auto hc = CreateTransferClient(url);
        hc->ResponseTimeout = ServerTimeoutMs(UnzipTimeoutMs);
        QBuffer reply;
        reply.open(QIODevice::ReadWrite);
        // The zip is the body of the PUT. The reply is collected only because the call needs
        // somewhere to write it; the status alone decides, and anything but 200, even 204, counts
        // as failure.
        const THttpClient::TResponse r = hc->Put(url, &file, &reply);
        if (r.status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(r.status));
        return true;
    } catch (const std::exception &e) {
        Log(QStringLiteral("UnZipDoc exception:") + exceptionMessage(e) + QLatin1Char(':') + filename +
                QLatin1Char(':') + userid,
            true);
        return false;
    }
}

// Sends the project file as the body of a PUT and takes the reply body as the PDF. Unlike the zip
// exchange it neither logs nor returns a result, so callers have to handle the exceptions.
void TBaseHttpUtil::PreviewDoc(const QString &filename, const QString &projid, const QString &userid,
                               const QString &filenamepdf)
{
    QFile file(filename);
    openShared(file);
    const QString url = getBASE_URL() + QStringLiteral("/PreviewDoc?USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(projid);
    auto hc = CreateTransferClient(url);
    QSaveFile pdf(filenamepdf);
    if (!pdf.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(filenamepdf, pdf.errorString()));
    // An earlier preview stays until the new one has arrived whole.
    const THttpClient::TResponse r = hc->Put(url, &file, &pdf);
    // An error page would have been written to the temporary file as well. Checking the status
    // before the commit keeps it from taking the place of the earlier preview.
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    if (!pdf.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(filenamepdf, pdf.errorString()));
}

// The server confirms by sending the project id back, so another text means failure. Exceptions
// also become false, without a log entry.
bool TBaseHttpUtil::NewProtoproject(const QString &storeid, const QString &userid, const QString &projid)
{
    try {
        const QString reply = GetCachedString(getBASE_URL() + QStringLiteral("/NewTmpProject?USERID=") + enc(userid) +
                                                  QStringLiteral("&PROJECTID=") + enc(projid) +
                                                  QStringLiteral("&STOREID=") + enc(storeid),
                                              true, false, true, false);
        return reply == projid;
    } catch (const std::exception &) {
        return false;
    }
}

bool TBaseHttpUtil::ExistsProtoproject(const QString &projid)
{
    const QString reply = GetCachedString(getBASE_URL() + QStringLiteral("/ExistsTmpProject?PROJECTID=") + enc(projid),
                                          true, false, true, false);
    // Tested on its own so that a rejected request is not taken for a project that does not exist.
    // Of the other replies only exactly "TRUE" means that it exists.
    if (reply == QLatin1String("-1"))
        throw Exception(QStringLiteral("signature error"));
    return reply == QLatin1String("TRUE");
}

// The reply is ignored, so the caller learns of a failure only through an exception from the
// request.
void TBaseHttpUtil::DelProtoProject(const QString &filename, const QString &userid, const QString &storeid)
{
    GetCached(getBASE_URL() + QStringLiteral("/DelTmpProject?USERID=") + enc(userid) + QStringLiteral("&PROJECTID=") +
                  enc(FileNameNoExtension(filename)) + QStringLiteral("&STOREID=") + enc(storeid),
              true, false, true, false);
}

// Failures are logged but not reported. The caller has to set resstoreid and resprodid beforehand
// and look at them afterwards to know whether a translation arrived.
void TBaseHttpUtil::TranslateProductVM(const QString &vmproductid, QString &resstoreid, QString &resprodid)
{
    try {
        const QByteArray reply = GetCached(getBASE_URL() + QStringLiteral("/TranslateProductVM?VMID=") +
                                               enc(vmproductid),
                                           true, false, true, false);
        XmlDocument doc;
        doc.parseRootOptional(reply);
        const XmlNode root = doc.documentElement();
        if (root.isNull())
            throw Exception(QStringLiteral("root=nil"));
        const XmlNode store = root.firstChild("store");
        const XmlNode product = root.firstChild("product");
        // Both nodes are checked before either result is assigned, so the two ids change together
        // or not at all. When both are missing the log names the store.
        if (store.isNull() || product.isNull())
            throw Exception(store.isNull() ? QStringLiteral("store=nil") : QStringLiteral("product=nil"));
        resstoreid = store.text();
        resprodid = product.text();
    } catch (const std::exception &e) {
        Log(QStringLiteral("TranslateProductVM exception:") + exceptionMessage(e) + QStringLiteral("::") + vmproductid,
            true);
    }
}

// A failed request is logged and gives false, but a reply that came and cannot be used throws.
// Callers have to deal with both, and in either case pos, count and LDBFields keep their values.
bool TBaseHttpUtil::LoadDocDB(bool horz_reg, const QString &projectid, const QString &userid, const QString &dbid,
                              int rec, std::vector<std::unique_ptr<TDtpfield>> &LDBFields, int &pos, int &count)
{
    QByteArray reply;
    try {
        reply = GetCached(getBASE_URL() + QStringLiteral("/LoadDocDB?USERID=") + enc(userid) +
                              QStringLiteral("&PROJECTID=") + enc(projectid) + QStringLiteral("&REC=") +
                              QString::number(rec) + QStringLiteral("&DBFILENAME=") + enc(dbid) +
                              QStringLiteral("&HORZREG=") + BoolToStr(horz_reg),
                          true, false, true, false);
    } catch (const std::exception &e) {
        Log(QStringLiteral("LoadDocDB exception:") + exceptionMessage(e) + QLatin1Char(':') + projectid +
                QLatin1Char(':') + userid,
            true);
        return false;
    }
    if (reply.isEmpty())
        throw Exception(QStringLiteral("stream.size=0"));
    XmlDocument doc;
    doc.parseRootOptional(reply);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("LoadDocDB:root=nil"));
    // Both before any record: a reply without them changes nothing.
    const int newPos = StrToInt(root.attribute("POS"));
    const int newCount = StrToInt(root.attribute("COUNT"));
    // The records are built in a list of their own, so an exception halfway through leaves the
    // caller's list as it was.
    std::vector<std::unique_ptr<TDtpfield>> fields;
    for (const XmlNode &f : root.children("FIELD")) {
        auto field = std::make_unique<TDtpfield>();
        field->name = percentDecodeOrRaw(f.attribute("NAME"));
        field->value = percentDecodeOrRaw(f.attribute("VALUE"));
        fields.push_back(std::move(field));
    }
    // Nothing is handed over before the whole reply has been read. The records are added behind
    // those already in LDBFields, which is not cleared: two FIELD nodes on a list of three make
    // five. Ownership moves to the caller's list.
    pos = newPos;
    count = newCount;
    for (auto &f : fields)
        LDBFields.push_back(std::move(f));
    return true;
}
