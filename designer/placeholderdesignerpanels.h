#pragma once

#include "placeholderbases.h"
#include "tobject.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

// The designer's own side panels and dialogs whose designs are not built
// yet: the page strip keeps one thumbnail per page (picture and caption)
// and labels the pages; the undo history and the page deletion dialog only
// stand in their places.

class TdtpDocument;
class TDtpPage;
class TDtpShape;

// The page strip's thumbnail of one page: TagObject is the page, whose Data
// points back to it.
class TWindowLessPagethumb : public TObject
{
public:
    explicit TWindowLessPagethumb(TDtpPage *page) : TagObject(page) {}

    // With a picture: shows it. Without: the page changed and is drawn again
    // later.
    void setbm(const QImage *bm);
    const QImage &bitmap() const { return m_bm; }
    // How many times a picture was given.
    int pictures() const { return m_pictures; }

    TDtpPage *TagObject = nullptr;
    QString caption;

private:
    QImage m_bm;
    int m_pictures = 0;
};

// The page strip.
class TFrmPageShow : public PlaceholderToolForm
{
    Q_OBJECT
public:
    explicit TFrmPageShow(QWidget *parent = nullptr);
    ~TFrmPageShow() override;

    // Binds the strip to doc: every page added gets its thumbnail.
    void Init(TdtpDocument *doc);
    void DeInit();
    float ReAlignSBPages(bool flow);
    void UpdateAllPageThumbs();
    // The label of page index: "Tapas", "Páginas 1-2", "Cara", …
    QString getPageText(int index) const;
    // The thumbnail of a page (its Data), or null.
    static TWindowLessPagethumb *thumbOf(const TDtpPage *p);

    bool FEnabled = true;
    TdtpDocument *doc = nullptr;
    TNotifyEvent FonNeedHide;
    TNotifyEvent FOnPageIndexChange;
    TNotifyEvent FOnUserPageNumChanged;
    TNotifyEvent FOnRequestAddPages;
    TNotifyEvent FOnRequestRemovePages;

private:
    void freeThumbs();

    QList<TWindowLessPagethumb *> Lthumbs; // owned
};

// The undo history panel.
class TFrmTools : public PlaceholderToolForm
{
    Q_OBJECT
public:
    explicit TFrmTools(QWidget *parent = nullptr);

    void Init(TdtpDocument *doc) { this->doc = doc; }
    void Deinit() { doc = nullptr; }
    void SetShape(TDtpShape *s) { shape = s; }

    TdtpDocument *doc = nullptr;
    TDtpShape *shape = nullptr;
    TNotifyEvent FonNeedHide;
    std::function<void(TObject *sender, bool isclear)> FOnUndosRedosChange;
    TNotifyEvent FOnMoved;
};

// The personal calendars dialog.
class TWNDMyCalendars : public PlaceholderDialog
{
    Q_OBJECT
public:
    explicit TWNDMyCalendars(QWidget *parent = nullptr);
};
