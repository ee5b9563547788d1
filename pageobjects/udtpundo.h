#pragma once

#include "tobject.h"
#include "xmldom.h"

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

// One change of a page: opens it when made and cancels it when it goes out of
// scope unconfirmed, so an exception never leaves the page's change counter
// raised (which would stop recording later edits).
class TPageChangeScope
{
public:
    explicit TPageChangeScope(TDtpPage *page);
    ~TPageChangeScope();
    TPageChangeScope(const TPageChangeScope &) = delete;
    TPageChangeScope &operator=(const TPageChangeScope &) = delete;

    // Closes the change; the outermost closing announces it.
    void confirm();
    // The snapshot taken on opening; empty for a nested opening.
    const QString &undoid() const { return m_id; }

private:
    TDtpPage *m_page;
    QString m_id;
    bool m_opened = false;
    bool m_closed = false;
};
