#pragma once

class TObject;

// A page object or effect that owns a picture which a background job loads
// or downloads. The document hands a finished job to the implementer whose
// resource id the job's tag carries (TdtpDocument::findresource). Objects
// are owned by their page, never reference-counted.
class Idtpresource
{
public:
    virtual ~Idtpresource() = default;
    // Sender: the finished download job (TWebResource).
    virtual void OnImageDownloaded(TObject *Sender) = 0;
    // Sender: the finished load job (TLocalImage).
    virtual void OnImageLoaded(TObject *Sender) = 0;
};
