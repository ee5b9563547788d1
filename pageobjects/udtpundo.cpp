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

TPageChangeScope::TPageChangeScope(TDtpPage *page) : m_page(page)
{
    const int before = page->changing();
    m_id = page->AddUndoAndLock();
    m_opened = page->changing() > before;
}

TPageChangeScope::~TPageChangeScope()
{
    if (m_closed || !m_opened)
        return;
    try {
        m_page->AbortChange(m_id);
    } catch (const std::exception &e) {
        pageObjectsLog(QStringLiteral("change scope: ") + exceptionMessage(e), true);
    }
}

void TPageChangeScope::confirm()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_opened)
        m_page->ConfirmUndoAndUnLock();
}
