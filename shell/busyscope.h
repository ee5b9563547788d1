#pragma once

class StepHost;

// The main window's busy state for one piece of work: it starts with the
// scope and stops when the scope ends, however it ends (a return, an
// exception that a caller catches or that reaches the application's
// handler), so no exit leaves the input blocked. stop() ends it early, for
// work that goes on without the indicator; the end of the scope then does
// nothing more. A null host does nothing.
class BusyScope
{
public:
    explicit BusyScope(StepHost *host);
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

    void stop();
    bool running() const { return m_running; }

private:
    StepHost *m_host;
    bool m_running = false;
};
