#pragma once

#include "ubookform.h"
#include "uwebresource.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class TWebBase;
class TWebBaseItem;
class TWindowLessImagethumb;
class QTimer;

namespace Ui {
class ResourceGallery;
}

// One collection as a gallery shows it: the catalogue record and what the
// gallery needs of it, whatever its kind.
struct GalleryColec
{
    TWebBase *colec = nullptr; // not owned
    QString id, name, zip, ico;
    int tag = 0; // 1 single pages, 2 double pages (backgrounds)
    QList<TWebBaseItem *> items;
    std::function<WebResourcePtr &(TWebBaseItem *)> stream; // the item's pending download
    WebResourcePtr *icoStream = nullptr;
};

// One listed item: the picture, its collection and, for a frame, its "@"
// companion.
struct GalleryItem
{
    TWebBaseItem *item = nullptr;
    GalleryColec *colec = nullptr;
    TWebBaseItem *sibling = nullptr;
};

// The common part of the backgrounds, cliparts, masks and frames galleries:
// the theme's collections of the kind as check boxes, the items of the
// checked ones in blocks, a column of thumbnails of one block whose pictures
// come from the cache under the data folder or are downloaded on demand,
// and the drag of a thumbnail onto a page.
class ResourceGallery : public TToolForm
{
    Q_OBJECT
public:
    enum Kind : int { kind_backgrounds = 0, kind_cliparts = 1, kind_masks = 2, kind_frames = 3 };
    ResourceGallery(Kind kind, QWidget *parent = nullptr);
    ~ResourceGallery() override;

    void Init(bool tapa);
    void activate() override;
    int NumColecsVisibles() const;

    void CBOpenDirImasClick();
    void BShowAllClick();
    void BShowTemaClick();
    void BDirBlockClick(QPushButton *button);
    void LoadImas(const QList<GalleryItem> &L, int offset);
    void PriorizeImas();
    void OnImaGetted(TObject *Sender, bool cancel);
    float ReAlignSBIma(bool flow);
    void OnImaThumbEnter(TObject *Sender);
    void OnImaThumbExit(TObject *Sender);
    void OnImaThumbBeginDrag(TObject *Sender);
    void OnImaThumbEndDrag(TObject *Sender);
    void TShowImaTimer();
    void BHelpClick();
    void SBImasResize();
    // A collection icon arrived (the eight icon events of the designer).
    void OnColecIcoGetted(TObject *Sender, bool cancel);

    // The cache folder of a collection: {AppDir}{KIND}/{name}/{zip}/; empty
    // when a name from the server is no bare name.
    QString colecFolder(const GalleryColec &c) const;
    TWindowLessImagethumb *FindIma(const QString &filename) const;

    QWidget *LImasBlock() const;
    QWidget *SBImas() const;
    QWidget *PBig() const;
    QWidget *ExpColecs() const;
    TBitmapSpeedButton *button(const QString &name) const;

    Kind kind;
    bool tapa = false;
    QList<GalleryColec *> LColecs; // owned, in list order
    QList<QCheckBox *> LCheckBoxs; // one per collection
    QList<GalleryItem> LFiles;
    QList<QPushButton *> LButtonsDirBlock;
    QList<TWindowLessImagethumb *> LImas;
    float ofy = 0;
    int FCurrentThumbSelectedIndex = -1;
    QTimer *TShowIma = nullptr;
    TNotifyEvent FonNeedHide;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // What differs by kind.
    virtual QList<GalleryColec *> collections() const = 0;
    // The theme's collection ids of the kind for a box of that tag.
    virtual QStringList themeIds(int tag) const;
    virtual bool boxGathered(const QCheckBox *box) const;
    virtual void afterGather() {}
    QString kindFolder() const;
    QString hint() const;
    void clearThumbs();
    void clearBlockButtons();
    void placeBoxes();
    void withoutSignals(QObject *o, const std::function<void()> &fn);
    WebResourcePtr makeJob(const GalleryColec &c, TWebBaseItem *item, const QString &file);

    std::unique_ptr<Ui::ResourceGallery> ui;
    bool controlsAlive = true;
};

// The backgrounds gallery: cover backgrounds are spreads; the inner pages
// have single-page and double-page collections, which Filtre shows.
class TFrmBcksShow : public ResourceGallery
{
    Q_OBJECT
public:
    explicit TFrmBcksShow(QWidget *parent = nullptr);

    void OnBckTapaColecGetted(TObject *Sender, bool cancel) { OnColecIcoGetted(Sender, cancel); }
    void OnBckCosColecGetted(TObject *Sender, bool cancel) { OnColecIcoGetted(Sender, cancel); }
    void Filtre(bool simples, bool dobles);

    bool filtreSimples = true;
    bool filtreDobles = true;
    TNotifyEvent FOnBeginBackgroundDrag;
    TNotifyEvent FOnEndBackgroundDrag;

protected:
    QList<GalleryColec *> collections() const override;
    QStringList themeIds(int tag) const override;
    bool boxGathered(const QCheckBox *box) const override;
};

// The cliparts gallery: the cover's cliparts come from a finish when one
// forces them, else from the theme.
class TFrmClipArtsShow : public ResourceGallery
{
    Q_OBJECT
public:
    explicit TFrmClipArtsShow(QWidget *parent = nullptr);

    void OnClipArtTapaColecGetted(TObject *Sender, bool cancel) { OnColecIcoGetted(Sender, cancel); }
    void OnClipArtCosColecGetted(TObject *Sender, bool cancel) { OnColecIcoGetted(Sender, cancel); }

    TNotifyEvent FOnBeginBackgroundDrag;
    TNotifyEvent FOnEndBackgroundDrag;

protected:
    QList<GalleryColec *> collections() const override;
    QStringList themeIds(int tag) const override;
    void afterGather() override;
};

// The masks gallery.
class TFrmMasksShow : public ResourceGallery
{
    Q_OBJECT
public:
    explicit TFrmMasksShow(QWidget *parent = nullptr);

    void OnMaskTapaColecGetted(TObject *Sender, bool cancel) { OnColecIcoGetted(Sender, cancel); }
    void OnMaskCosColecGetted(TObject *Sender, bool cancel) { OnColecIcoGetted(Sender, cancel); }

protected:
    QList<GalleryColec *> collections() const override;
};

// The frames gallery: a frame's "@" companion is the mask the page applies
// with it; a frame shows once both pictures are in the cache.
class TFrmFramesShow : public ResourceGallery
{
    Q_OBJECT
public:
    explicit TFrmFramesShow(QWidget *parent = nullptr);

    void OnFrameTapaColecGetted(TObject *Sender, bool cancel) { OnColecIcoGetted(Sender, cancel); }
    void OnFrameCosColecGetted(TObject *Sender, bool cancel) { OnColecIcoGetted(Sender, cancel); }

protected:
    QList<GalleryColec *> collections() const override;
};
