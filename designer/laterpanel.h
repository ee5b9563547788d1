#pragma once

#include <functional>

// A panel of the designer that is made after the designer itself (one an
// event-loop turn) or at once when something asks for it first, so that
// making the designer never holds the customer's input for all its panels.
// It reads as the panel's pointer: asking for it makes it.
template <class T>
class LaterPanel
{
public:
    LaterPanel() = default;
    LaterPanel(const LaterPanel &) = delete;
    LaterPanel &operator=(const LaterPanel &) = delete;
    ~LaterPanel() { reset(); }

    // How to make it, and what follows once it is in place; an empty maker
    // leaves it unmade (while the designer goes).
    void setMaker(std::function<T *()> maker, std::function<void(T *)> made = {})
    {
        m_maker = std::move(maker);
        m_made = std::move(made);
    }

    // Asking is not a change: a const designer makes it too.
    T *get() const
    {
        if (!m_panel && m_maker) {
            // Taken first: whatever the panel's making asks for finds no maker.
            auto maker = std::move(m_maker);
            m_maker = nullptr;
            m_panel = maker();
            if (m_panel && m_made)
                m_made(m_panel);
        }
        return m_panel;
    }
    // The panel if it was made, without making it.
    T *made() const { return m_panel; }

    T *operator->() const { return get(); }
    operator T *() const { return get(); }

    void reset()
    {
        m_maker = nullptr;
        m_made = nullptr;
        delete m_panel;
        m_panel = nullptr;
    }

private:
    mutable std::function<T *()> m_maker;
    mutable std::function<void(T *)> m_made;
    mutable T *m_panel = nullptr;
};
