#include "busyscope.h"

#include "shelllog.h"
#include "ubookform.h"

#include <exception>

BusyScope::BusyScope(StepHost *host) : m_host(host)
{
    if (m_host) {
        m_running = true;
        m_host->AniWaitStart();
    }
}

BusyScope::~BusyScope()
{
    // The stop lets pending window messages run; nothing of that may leave a
    // destructor, which may run while an exception unwinds.
    try {
        stop();
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("BusyScope:") + QString::fromUtf8(e.what()), true);
    } catch (...) {
    }
}

void BusyScope::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_host->AniWaitStop();
}
