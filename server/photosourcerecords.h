#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QString>

#include <memory>
#include <vector>

// The albums, pictures and calendars that the server mirrors from the
// customer's cloud accounts. They only hold data; an album or calendar owns
// its list and everything in it, and the reader's caller owns what it gets.

class TFacebookImage : public TObject
{
public:
    QString thumb;     // address of the small picture
    QString normal;    // address of the full picture
    QString id;        // the service's picture id
    QString albumname; // name of the album holding it
};

class TGoogleImage : public TObject
{
public:
    QString thumb;
    QString normal;
    QString id;
    QString albumname;
};

class TGPSImage : public TObject
{
public:
    QString thumb;
    QString normal;
    QString id;
    QString albumname;
};

// Instagram pictures come as one flat list, without albums.
class TInstagramImage : public TObject
{
public:
    QString thumb;
    QString normal;
    QString id;
};

// An album with its pictures, which it owns.
template<class Image>
class TPhotoAlbum : public TObject
{
public:
    using ImageType = Image;

    TPhotoAlbum() = default;
    TPhotoAlbum(const TPhotoAlbum &) = delete;
    TPhotoAlbum &operator=(const TPhotoAlbum &) = delete;

    QString name;
    QString id;
    std::vector<std::unique_ptr<Image>> LImages;
};

class TfacebookAlbum : public TPhotoAlbum<TFacebookImage>
{
public:
    TfacebookAlbum() = default;
    ~TfacebookAlbum() override;
};

class TGoogleAlbum : public TPhotoAlbum<TGoogleImage>
{
public:
    TGoogleAlbum() = default;
    ~TGoogleAlbum() override;
};

class TGPSAlbum : public TPhotoAlbum<TGPSImage>
{
public:
    TGPSAlbum() = default;
    ~TGPSAlbum() override;
};

class TGoogleEvent : public TObject
{
public:
    QString nom;     // the event's title
    QString id;
    TDateTime data = 0; // whole days since 1899-12-30
};

// A calendar with its events, which it owns.
class TGoogleCalendar : public TObject
{
public:
    TGoogleCalendar() = default;
    ~TGoogleCalendar() override;
    TGoogleCalendar(const TGoogleCalendar &) = delete;
    TGoogleCalendar &operator=(const TGoogleCalendar &) = delete;

    QString name;
    QString id;
    std::vector<std::unique_ptr<TGoogleEvent>> LEvents;
};
