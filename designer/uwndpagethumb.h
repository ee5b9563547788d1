#pragma once

#include "uwndbasethumb.h"

#include <QImage>

#include <functional>
#include <memory>

class QTimer;
class TDtpPage;

// The drag offered over a page thumbnail: Move, or None when refused.
enum class PageDragOperation { none, move };
using TNotifyDragOverevent = std::function<void(TObject *sender, PageDragOperation &op)>;

// A page's thumbnail in the page strip and the page dialogs: TagObject is
// the page, whose Data points back to it. A change of the page asks for a
// new picture (setbm with none), drawn once 2 s after the last such request.
class TWindowLessPagethumb : public TWindowLessbasethumb
{
public:
    explicit TWindowLessPagethumb(TDtpPage *page);
    ~TWindowLessPagethumb() override;

    using TWindowLessbasethumb::setbm;
    void setbm(const QImage &bm) override;
    // With a picture: shows it. Without: the page changed and is drawn
    // again 2 s after the last change.
    void setbm(const QImage *bm);
    // Draws the page now at the program's page thumbnail width, over the
    // picture shown so far.
    void ForceUpdate();
    bool PendingToUpdate() const;
    const QImage &bitmap() const { return FBitmap; }
    // How many pictures were given.
    int pictures() const { return m_pictures; }
    QTimer *timer() const { return T.get(); }
    // Starts the drag of this thumbnail (the strip's reordering).
    void startPageDrag() { beginDrag(); }

    TDtpPage *TagObject = nullptr;
    QString caption;
    // Told after every new picture, whoever drew it: the undo history shows
    // the page as it is now with it.
    std::function<void()> onPictureChanged;
    TNotifyEvent FOnBeginDrag;
    TNotifyEvent FOnEndDrag;
    TNotifyDragOverevent FOnDragOver;

private:
    std::unique_ptr<QTimer> T;
    int m_pictures = 0;
};

// The page drawn at the program-wide page thumbnail width.
QImage pageThumbPicture(TDtpPage *page);
