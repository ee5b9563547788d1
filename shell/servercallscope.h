#pragma once

// Marks a server call of a window for its duration. Server calls run on the
// main thread and process events while they wait (AniWaitStep), so a timer
// can fire in the middle of one: a timer whose handler would start a request
// returns at once while ServerCallScope::running() (it skips its turn).
class ServerCallScope
{
public:
    ServerCallScope() { ++depth(); }
    ~ServerCallScope() { --depth(); }
    ServerCallScope(const ServerCallScope &) = delete;
    ServerCallScope &operator=(const ServerCallScope &) = delete;

    static bool running() { return depth() > 0; }

private:
    static int &depth()
    {
        static int d = 0;
        return d;
    }
};
