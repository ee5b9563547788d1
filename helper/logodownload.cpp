/*
 * Builds the address of a logo and fetches it with one libcurl handle. curl hands each block of
 * the body to writeBody, which writes it through the DownloadSink into an AsideFile. Our own write
 * error, a transfer error and a status outside 200 to 299 are tested in that order, and the file
 * is committed only after all three; a throw before that lets the AsideFile delete the partial
 * body.
 */
#include "logodownload.h"

#include "ansitable.h"
#include "helperfiles.h"
#include "helpererror.h"
#include "uriencode.h"

#include <curl/curl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>

namespace {

struct CurlCloser
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};

struct DownloadSink
{
    AsideFile *file = nullptr;
    std::string error; // our own write failure, which curl only sees as a short write
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    // An exception must not unwind through curl's C code, so its text is parked in the sink.
    // Answering fewer bytes than were offered makes curl stop the transfer.
    auto *sink = static_cast<DownloadSink *>(user);
    try {
        sink->file->write(data, size * count);
        return size * count;
    } catch (const std::exception &e) {
        sink->error = e.what();
        return 0;
    }
}

// curl keeps its own compiled-in bundle; the environment variables that
// move OpenSSL's default paths move it too.
void useOpenSslTrustPaths(CURL *curl)
{
    if (const char *file = std::getenv(X509_get_default_cert_file_env()); file && *file)
        curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    if (const char *dir = std::getenv(X509_get_default_cert_dir_env()); dir && *dir)
        curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
}

} // namespace

std::string logoAddress(std::string_view baseAnsi, std::string_view fileNameAnsi)
{
    const size_t cut = fileNameAnsi.find_last_of("\\:/");
    // For "C:\logos\a.png" the cut is the last backslash and bare is "a.png". It goes to URIEncode
    // still in ANSI, while the base address is turned into UTF-8.
    const std::string_view bare = cut == std::string_view::npos ? fileNameAnsi : fileNameAnsi.substr(cut + 1);
    return ansiToUtf8(baseAnsi) + "/GetLogoSubstore?FILE=" + URIEncode(bare);
}

void downloadToFile(const std::string &address, const std::string &targetPath)
{
    std::unique_ptr<CURL, CurlCloser> curl(curl_easy_init());
    if (!curl)
        throw HelperError("Cannot start a download: the HTTP library failed to start");
    char curlError[CURL_ERROR_SIZE] = {0};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // With the next option this gives up a transfer that stays below 1 byte per second for 60
    // seconds; a slow but moving download has no total time limit.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
    useOpenSslTrustPaths(c);

    AsideFile file(targetPath, 0666);
    DownloadSink sink{&file, {}};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(c);
    // Tested before result, because curl knows this failure only as a general write error.
    if (!sink.error.empty())
        throw HelperError(sink.error);
    if (result != CURLE_OK)
        throw HelperError("Download of \"" + address + "\" failed: " +
                          (curlError[0] ? std::string(curlError) : std::string(curl_easy_strerror(result))));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // curl counts an answer such as 404 as a completed transfer, and its error page is in the
    // temporary file by now; throwing here discards it.
    if (status < 200 || status > 299)
        throw HelperError("server response=" + std::to_string(status));
    file.commit();
}
