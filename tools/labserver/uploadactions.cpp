// The upload actions of the laboratory's web service: the must-upload check
// "ExistsLocalResource", the photo upload "PutLocalResource" (the body and
// its headers stored, a "CRC" header checked against the body) and the
// spell check "SpellCheck". A photo is known by its project, user and name
// without extension: the upload names a ".JPEG" photo ".jpg", the check by
// its own name. /_lab/reset empties the store.
#include "labserver.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace lab {

namespace {

struct StoredUpload
{
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct UploadStore
{
    std::mutex mutex;
    std::map<std::string, StoredUpload> photos;
};

UploadStore &uploadStore()
{
    static UploadStore s;
    return s;
}

Reply uploadText(std::string body, int status = 200)
{
    Reply r;
    r.status = status;
    r.contentType = "text/plain";
    r.body = std::move(body);
    r.neverCipher = true;
    return r;
}

std::string uploadKey(const ActionRequest &req)
{
    std::string name = req.param("FILE");
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return req.param("PROJECTID") + "/" + req.param("USERID") + "/" + name;
}

std::string uploadCrc(const std::string &body)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    return std::to_string(static_cast<unsigned long>(crc));
}

Reply storeUploadedPhoto(const ActionRequest &req)
{
    const RecordedRequest &rec = req.record();
    if (rec.method != "PUT")
        return uploadText("PUT expected", 405);
    if (req.param("FILE").empty())
        return uploadText("no FILE", 400);
    int crcHeaders = 0;
    for (const auto &h : rec.headers) {
        std::string name = h.first;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (name != "crc")
            continue;
        ++crcHeaders;
        if (h.second != uploadCrc(rec.body))
            return uploadText("CRC does not match the body", 400);
    }
    if (crcHeaders > 1)
        return uploadText("more than one CRC header", 400);
    UploadStore &s = uploadStore();
    std::lock_guard lock(s.mutex);
    s.photos[uploadKey(req)] = {rec.body, rec.headers};
    return uploadText("OK");
}

Reply answerMustUpload(const ActionRequest &req)
{
    try {
        return req.fixtureReply("ExistsLocalResource.txt");
    } catch (const NotFound &) {
    }
    UploadStore &s = uploadStore();
    std::lock_guard lock(s.mutex);
    return uploadText(s.photos.count(uploadKey(req)) ? "Y" : "N");
}

// The body is the text percent-encoded; anything else is refused. The
// answer is the data folder's "SpellCheck.xml", else an empty list.
Reply answerSpellCheck(const ActionRequest &req)
{
    const RecordedRequest &rec = req.record();
    if (rec.method != "PUT")
        return uploadText("PUT expected", 405);
    for (size_t i = 0; i < rec.body.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(rec.body[i]);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            continue;
        if (c == '%' && i + 2 < rec.body.size() && std::isxdigit(static_cast<unsigned char>(rec.body[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rec.body[i + 2]))) {
            i += 2;
            continue;
        }
        return uploadText("body is not percent-encoded", 400);
    }
    try {
        return req.fixtureReply("SpellCheck.xml");
    } catch (const NotFound &) {
    }
    Reply r;
    r.body = "<xml><words/></xml>";
    r.neverCipher = true;
    return r;
}

} // namespace

void resetUploadStore()
{
    UploadStore &s = uploadStore();
    std::lock_guard lock(s.mutex);
    s.photos.clear();
}

const std::map<std::string, ActionHandler> &uploadActions()
{
    static const std::map<std::string, ActionHandler> table = {
        {"PutLocalResource", storeUploadedPhoto},
        {"ExistsLocalResource", answerMustUpload},
        {"SpellCheck", answerSpellCheck},
    };
    return table;
}

} // namespace lab
