// The spell checker: the percent-encoded PUT, replies, failures and a text
// replaced while it is sent.
#include "workerstestutil.h"

#include "ustrutils.h"

#include <QElapsedTimer>

namespace {

using SpellChecks = WorkersTest;

// Runs three cases through one session, each under its own id, so the ids in checked tell them
// apart. An empty reply with a normal status still calls the handler; a 500 does not.
TEST_F(SpellChecks, RepliesAndFailures)
{
    const struct
    {
        QString reply; // the data file's content; empty: none
        int status;    // a rule's status; 0: none
        bool called;
    } cases[] = {
        {"<xml><word w=\"x\"/></xml>", 0, true},
        {"", 0, true},
        {"", 500, false},
    };
    QStringList checked;
    session->SetOnSpellCheck([&](TObject *sender) { checked << static_cast<Tspellcheckerresource *>(sender)->id; });
    int n = 0;
    for (const auto &c : cases) {
        // The wait below needs exactly one recorded request, so the previous case's request has to
        // be gone first.
        server.reset();
        server.setFile("SpellCheck.xml", c.reply.toUtf8());
        if (c.status)
            server.addRule({{"action", "SpellCheck"}, {"status", c.status}});
        const QString id = QString::number(++n);
        const QString text = QStringLiteral("Días de %1 & más");
        session->SpellCheck(id, text.arg(n));
        ASSERT_TRUE(waitFor([&] { return server.requests("SpellCheck").size() == 1; }));
        // A request is recorded before its reply has been dealt with, so the queue must run empty
        // too. The worker thread changes that list, hence the lock on each poll.
        ASSERT_TRUE(waitFor([&] {
            TThreadObjectList<Tspellcheckerresource>::Locker lock(session->spellchecker->LPending);
            return session->spellchecker->LPending.isEmpty();
        }));
        // Lets a handler call still queued for this thread run, so that a wrong call after the 500
        // would be noticed.
        QCoreApplication::processEvents();
        const QJsonObject req = server.requests("SpellCheck").at(0).toObject();
        EXPECT_EQ(req.value("method").toString(), "PUT");
        EXPECT_EQ(bodyOf(req), PercentEncode(text.arg(n)).toLatin1());
        EXPECT_EQ(checked.contains(id), c.called) << n;
    }
    // The log spans the three cases: one error line in total means that the two answered ones
    // logged none.
    EXPECT_EQ(logLines().filter("E:spellchecker").size(), 1);
    EXPECT_TRUE(logLines().contains("E:spellchecker"));
    EXPECT_NE(session->spellchecker, nullptr);
}

// A newer text that arrives while the older one is sent goes too.
TEST_F(SpellChecks, ATextReplacedWhileSentIsSentAgain)
{
    // Holds the first reply back so that the second text arrives, under the same id, while the
    // first is in flight.
    server.addRule({{"action", "SpellCheck"}, {"delayMs", 500}});
    QStringList texts;
    session->SetOnSpellCheck([&](TObject *sender) { texts << static_cast<Tspellcheckerresource *>(sender)->text; });
    session->SpellCheck("box", "first");
    ASSERT_TRUE(waitFor([&] { return server.requests("SpellCheck").size() == 1; }));
    session->SpellCheck("box", "second");
    ASSERT_TRUE(waitFor([&] { return texts.contains("second"); }));
    const QJsonArray reqs = server.requests("SpellCheck");
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(bodyOf(reqs[1].toObject()), "second");
    // Two requests went out but the handler ran once: the reply to the outdated text is not
    // announced.
    EXPECT_EQ(texts, QStringList{"second"});
}

// While offline, texts wait; they go in order once online again.
TEST_F(SpellChecks, OfflineTextsWait)
{
    THttpUtil::instance()->Online = false;
    QStringList ids;
    session->SetOnSpellCheck([&](TObject *sender) { ids << static_cast<Tspellcheckerresource *>(sender)->id; });
    session->SpellCheck("a", "one");
    session->SpellCheck("b", "two");
    QElapsedTimer t;
    t.start();
    // The result is ignored, as the call only lets 300 ms pass.
    waitFor([&] { return t.elapsed() > 300; }); // several offline cycles
    EXPECT_TRUE(server.requests("SpellCheck").isEmpty());
    THttpUtil::instance()->Online = true;
    ASSERT_TRUE(waitFor([&] { return ids.size() == 2; }));
    EXPECT_EQ(ids, (QStringList{"a", "b"}));
}

} // namespace
