#pragma once

#include <QString>

#include <mutex>

// What the upload size of the current product is computed from: a copy of
// the values, so that the upload workers never read the catalogue that the
// main thread may be changing or freeing.
struct UploadSizeBasis
{
    // Why there is no size ("no template list", …); empty when there is one.
    QString error;
    // The first page of the measured template, in millimetres.
    double pageWidth = 0;
    double pageHeight = 0;
    // uploadsize and uploadsize2 of the configuration.
    int uploadsize = 0;
    int uploadsize2 = 0;
};

// The upload size in pixels (at least 1000); throws Exception(basis.error)
// when the basis carries an error.
int uploadSizeFrom(const UploadSizeBasis &basis);

// The basis that the main thread last published, for the uploader and the
// resizer (any thread). Until the first publication it answers "no current
// product".
class UploadSizeSnapshot
{
public:
    void publish(const UploadSizeBasis &basis);
    UploadSizeBasis basis() const;
    // uploadSizeFrom of the published basis.
    int size() const;

private:
    mutable std::mutex m_mutex;
    UploadSizeBasis m_basis{QStringLiteral("no current product")};
};
