/*
 * Makes page snapshots and ties one undo step to a C++ scope. The constructor opens the change and
 * notes whether the page's counter rose; confirm() or the destructor closes it, after closing what
 * was left open inside.
 */
#include "udtpundo.h"

#include "exceptions.h"
#include "pagesession.h"
#include "udtppage.h"
#include "ustrutils.h"

int PageThumbWidth = 512;

TDtpUndo::TDtpUndo(QImage bm, std::unique_ptr<XmlDocument> xml, const QDateTime &date)
    : id(NewGuidString()), bm(std::move(bm)), xml(std::move(xml)), date(date)
{
}

TDtpUndo::~TDtpUndo() = default;

TPageChangeScope::TPageChangeScope(TDtpPage *page, Unconfirmed unconfirmed)
    : m_page(page), m_level(page->changing()), m_unconfirmed(unconfirmed)
{
    m_id = page->AddUndoAndLock();
    m_opened = page->changing() > m_level;
}

TPageChangeScope::~TPageChangeScope()
{
    if (m_closed || !m_opened)
        return;
    try {
        if (m_unconfirmed == Unconfirmed::keep) {
            confirm();
            return;
        }
        closeLeftOpen();
        m_page->AbortChange(m_id);
    } catch (const std::exception &e) {
        pageObjectsLog(QStringLiteral("change scope: ") + exceptionMessage(e), true);
    }
}

void TPageChangeScope::closeLeftOpen()
{
    // Whatever was opened inside this change and is still open was left so
    // by a fault: every later edit of the page would fall into it unseen.
    const int left = m_page->changing() - m_level - 1;
    // The scope's own change counts for one: opened at level 1 with the counter now at 4, 4 - 1 -
    // 1 = 2 are left over.
    if (left <= 0)
        return;
    pageObjectsLog(QStringLiteral("change scope: ") + QString::number(left) +
                       QStringLiteral(" change(s) opened inside were left open; closed with it"),
                   true);
    for (int i = 0; i < left; ++i)
        m_page->ConfirmUndoAndUnLock();
}

void TPageChangeScope::confirm()
{
    if (m_closed)
        return;
    // Set before any closing, so that if the page throws here the destructor returns at once and
    // does not close a second time.
    m_closed = true;
    if (!m_opened)
        return;
    closeLeftOpen();
    m_page->ConfirmUndoAndUnLock();
}
