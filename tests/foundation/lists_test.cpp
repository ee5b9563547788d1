/*
 * Checks the choice of a text by language and a shared list's locking and item ownership, using a
 * second thread for the lock and a use count for the ownership.
 */
#include "TWebWord.h"
#include "uThreadObjectList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(WebWord, GetWordPicksLanguageOrFirstText)
{
    // Codes match without regard to case and the first match wins, so "en" gives "Hello" and not
    // "Second".
    const WebWordList words{{"es", "Hola"}, {"EN", "Hello"}, {"fr", ""}, {"en", "Second"}};
    EXPECT_EQ(TWebWord::GetWord(words, "en"), "Hello");
    EXPECT_EQ(TWebWord::GetWord(words, "ES"), "Hola");
    EXPECT_EQ(TWebWord::GetWord(words, "FR"), "Hola"); // present but empty
    EXPECT_EQ(TWebWord::GetWord(words, "de"), "Hola"); // missing
    EXPECT_EQ(TWebWord::GetWord({}, "es"), "");
}

TEST(ThreadObjectList, RecursiveLockBlocksOtherThreadsUntilFullyReleased)
{
    TThreadObjectList<int> list;
    list.Lock();
    list.Lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        list.Lock();
        acquired = true;
        list.Unlock();
    });
    // Gives the other thread time to reach its Lock() while both locks are held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    list.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load()); // still held once
    list.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(ThreadObjectList, ItemsOutliveANonOwningList)
{
    auto item = std::make_shared<int>(7);
    {
        TThreadObjectList<int> list(false);
        // Declared after the list, so it is destroyed first and unlocks a list that still exists.
        TThreadObjectList<int>::Locker lock(list);
        list.Add(item);
        list.Add(std::make_shared<int>(8));
        list.Move(1, 0);
        EXPECT_EQ(*list[0], 8);
        EXPECT_EQ(list.IndexOf(item.get()), 1);
        EXPECT_EQ(list.Extract(item.get()), item);
        EXPECT_EQ(list.Count(), 1);
        list.Add(item);
    }
    EXPECT_EQ(item.use_count(), 1);
    EXPECT_EQ(*item, 7);
}
