#pragma once

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

// An ordered list of shared objects with one recursive lock. No list operation
// takes the lock by itself: callers bracket every access with Lock/Unlock (or
// hold a Locker). Items are shared pointers, so an item stays alive while any
// holder still uses it and is freed with its last holder; the owner flag is
// kept for the callers' bookkeeping and never frees an item by itself.
template<class T>
class TThreadObjectList
{
public:
    using Item = std::shared_ptr<T>;

    explicit TThreadObjectList(bool owner = false) : m_owner(owner) {}
    TThreadObjectList(const TThreadObjectList &) = delete;
    TThreadObjectList &operator=(const TThreadObjectList &) = delete;
    ~TThreadObjectList() = default;

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

    class Locker
    {
    public:
        explicit Locker(TThreadObjectList &list) : m_list(list) { m_list.Lock(); }
        ~Locker() { m_list.Unlock(); }
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;

    private:
        TThreadObjectList &m_list;
    };

    bool OwnsObjects() const { return m_owner; }

    int Count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    const Item &operator[](int i) const { return m_items.at(static_cast<size_t>(i)); }
    Item &operator[](int i) { return m_items.at(static_cast<size_t>(i)); }
    const Item &First() const { return m_items.front(); }
    const Item &Last() const { return m_items.back(); }

    int Add(Item item)
    {
        m_items.push_back(std::move(item));
        return Count() - 1;
    }
    void Insert(int index, Item item) { m_items.insert(m_items.begin() + index, std::move(item)); }
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    int IndexOf(const T *item) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == item)
                return static_cast<int>(i);
        return -1;
    }
    // Removes the item; answers its former index, or -1.
    int Remove(const T *item)
    {
        const int i = IndexOf(item);
        if (i >= 0)
            Delete(i);
        return i;
    }
    // Removes the item and hands it over; null when not in the list.
    Item Extract(const T *item)
    {
        const int i = IndexOf(item);
        if (i < 0)
            return nullptr;
        Item out = std::move(m_items[static_cast<size_t>(i)]);
        Delete(i);
        return out;
    }
    void Move(int from, int to)
    {
        Item it = std::move(m_items[static_cast<size_t>(from)]);
        m_items.erase(m_items.begin() + from);
        m_items.insert(m_items.begin() + to, std::move(it));
    }
    void Exchange(int a, int b) { std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]); }
    void Clear() { m_items.clear(); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::recursive_mutex m_lock;
    std::vector<Item> m_items;
    bool m_owner;
};
