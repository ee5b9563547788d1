#pragma once

#include "tobject.h"
#include "xmldom.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <memory>

class TDtpPage;

// Width in pixels of page and undo thumbnails, shared by the whole program;
// the page strip raises it when it is made.
extern int PageThumbWidth;

// One snapshot of one page: its page XML (root "xml" holding one "pag"), a
// thumbnail and when it was taken. The history lists own the snapshots.
class TDtpUndo : public TObject
{
public:
    TDtpUndo(QImage bm, std::unique_ptr<XmlDocument> xml, const QDateTime &date);
    ~TDtpUndo() override;
    TDtpUndo(const TDtpUndo &) = delete;
    TDtpUndo &operator=(const TDtpUndo &) = delete;

    QString id;
    QImage bm;
    std::unique_ptr<XmlDocument> xml;
    QDateTime date;
};

// What a page's history, its model and the document's modified flag were
// at one moment (TDtpPage::historyMark): a window that can be cancelled
// takes one when it opens, since what it changes may go in steps and back
// without them (a burst of picks).
struct PageHistoryMark
{
    int undos = 0;            // the undo entries then
    QString newest;           // the newest one's id
    int redos = 0;            // the redo entries then
    QString newestRedo;       // the newest one's id
    QString pageid;           // the page it was taken of
    QByteArray page;          // the page's model
};

// One change of a page: opens it when made and closes it however the work
// inside ends, so that an exception never leaves the page's change counter
// raised (which would stop recording later edits). Changes opened inside it
// and left open by a fault are closed with it and logged.
class TPageChangeScope
{
public:
    // A change the scope ends without confirm() (an exception passed, or a
    // return) is either cancelled (its snapshot goes) or kept as one step
    // with what was done.
    enum class Unconfirmed { cancel, keep };

    explicit TPageChangeScope(TDtpPage *page, Unconfirmed unconfirmed = Unconfirmed::cancel);
    ~TPageChangeScope();
    TPageChangeScope(const TPageChangeScope &) = delete;
    TPageChangeScope &operator=(const TPageChangeScope &) = delete;

    // Closes the change; the outermost closing announces it.
    void confirm();
    // The snapshot taken on opening; empty for a nested opening.
    const QString &undoid() const { return m_id; }

private:
    void closeLeftOpen();

    TDtpPage *m_page;
    QString m_id;
    int m_level = 0;
    Unconfirmed m_unconfirmed;
    bool m_opened = false;
    bool m_closed = false;
};
