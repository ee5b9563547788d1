// The support chat docked in the main window: polls, the conversation in
// LV, sending, the idle minute, lines that reopen it, and the log and
// screenshot that reach the support side only after their upload.
#include "windowtest.h"

#include "labscramble.h"

#include "crashreport.h"

#include "ubitmapspeedbutton.h"
#include "uwndxat.h"
#include "windowregistry.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

struct AdminPhraseGuard
{
    ~AdminPhraseGuard() { setChatAdminPhrase(QString()); }
};

QByteArray chatReply(bool online, const QList<std::pair<QString, QString>> &lines)
{
    QByteArray xml = online ? "<chat online=\"-1\">" : "<chat online=\"0\">";
    for (const auto &[text, hora] : lines)
        xml += "<msg text=\"" + QUrl::toPercentEncoding(text) + "\" userid=\"ADMIN\" username=\"Laura\" hora=\"" +
               hora.toLatin1() + "\" sessionid=\"S1\"/>";
    return xml + "</chat>";
}

// The chat made and registered as the start-up makes it, for the customer
// U1 in the session S1.
TWNDXat *programChat()
{
    TSession *session = TSession::instance();
    session->sessionid = "S1";
    session->userid = "U1";
    auto *chat = new TWNDXat;
    setProgramWindow("TWNDXat", chat);
    return chat;
}

class ChatWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = &env.startServer({{"GetChatText.xml", chatReply(true, {})},
                                   {"SendSessionCapture.txt", "ok"}});
        main = env.shownMainWindow();
        session = TSession::instance();
        chat = programChat();
        // Docked as the main window's chat button docks it.
        lo = chat->LO();
        lo->setParent(main);
        lo->setGeometry(main->width() - 300, 76, 300, main->height() - 76);
        lo->show();
        lo->raise();
        chat->FOnQueryinit = [this](TObject *) {
            ++inits;
            lo->setVisible(!lo->isVisible());
        };
        chat->FOnQueryDeinit = [this](TObject *) {
            ++deinits;
            chat->DeInit();
            lo->hide();
        };
    }

    QStringList sentTexts() const
    {
        QStringList out;
        for (const QJsonValue &v : server->requests("SetChatText"))
            out << QUrlQuery(v.toObject().value("query").toString()).queryItemValue("TEXT", QUrl::FullyDecoded);
        return out;
    }
    static QByteArray bodyOf(const QJsonValue &v)
    {
        return QByteArray::fromBase64(v.toObject().value("body").toString().toLatin1());
    }
    QListWidgetItem *lastItem() const { return chat->LV()->item(chat->LV()->count() - 1); }

    AdminPhraseGuard phraseGuard;
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles *server = nullptr;
    Twndscreencontroller *main = nullptr;
    TSession *session = nullptr;
    TWNDXat *chat = nullptr;
    QWidget *lo = nullptr;
    int inits = 0;
    int deinits = 0;
};

} // namespace

// Support lines land in LV with their time and sender; the label follows
// whether support is online; a broken reply changes nothing but the timer.
TEST_F(ChatWindow, PollsShowSupportLinesAndWhetherSupportIsOnline)
{
    EXPECT_TRUE(chat->LO()->parent() == main);
    server->setFile("GetChatText.xml", chatReply(true, {{"Hola, ¿en qué te ayudo?", "45000.5"},
                                                        {"Dime & te digo", "45000.75"}}));
    chat->Init();
    EXPECT_EQ(QUrlQuery(server->requests("GetChatText").last().toObject().value("query").toString())
                  .toString(QUrl::FullyDecoded),
              "SESSIONID=S1&USERID=U1&FROMID=ADMIN&STORE=1");
    ASSERT_EQ(chat->LV()->count(), 2);
    EXPECT_EQ(chat->LV()->item(0)->text(), "12:00 Laura\nHola, ¿en qué te ayudo?");
    EXPECT_EQ(chat->LV()->item(1)->text(), "18:00 Laura\nDime & te digo");
    EXPECT_EQ(chat->LV()->item(1)->data(TWNDXat::SenderRole).toString(), "ADMIN");
    EXPECT_EQ(chat->Luser()->text(), "Chatea con nosotros...");
    EXPECT_EQ(inits, 0) << "the chat is open already";
    EXPECT_TRUE(lo->isVisible());
    EXPECT_TRUE(chat->Tpooler->isActive());
    EXPECT_EQ(chat->Tpooler->interval(), 5000);
    EXPECT_TRUE(chat->TClose->isActive());
    EXPECT_EQ(chat->TClose->interval(), 60000);

    server->setFile("GetChatText.xml", chatReply(false, {}));
    chat->TpoolerTimer();
    EXPECT_EQ(chat->Luser()->text(), "No estamos disponibles en estos momentos");
    EXPECT_EQ(chat->LV()->count(), 2);

    server->setFile("GetChatText.xml", "<chat online=\"-1\"><msg text=\"half");
    chat->TpoolerTimer();
    EXPECT_EQ(chat->Luser()->text(), "No estamos disponibles en estos momentos");
    EXPECT_EQ(chat->LV()->count(), 2);
    EXPECT_TRUE(chat->Tpooler->isActive());
}

// Sending: the line goes to "ADMIN", joins LV with its time, the memo
// empties; an empty memo does nothing; a refused line stays in the memo.
TEST_F(ChatWindow, SendingAddsTheLineAndEmptiesTheMemo)
{
    NowHookGuard now([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 41)); });
    server->setFile("GetChatText.xml", chatReply(true, {{"Hola, soy Laura. ¿En qué te ayudo?", "45000.4"}}));
    chat->Init();
    chat->TClose->stop();
    chat->BSendClick();
    EXPECT_TRUE(sentTexts().isEmpty());
    EXPECT_FALSE(chat->TClose->isActive()) << "an empty memo does not count as activity";

    chat->MUser()->setPlainText("¿Cuánto tarda un álbum? a=1 & b");
    QTest::mouseClick(chat->BSend(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(sentTexts(), QStringList{"¿Cuánto tarda un álbum? a=1 & b"});
    const QUrlQuery q(server->requests("SetChatText").last().toObject().value("query").toString());
    EXPECT_EQ(q.queryItemValue("TOID"), "ADMIN");
    EXPECT_EQ(q.queryItemValue("USERID"), "U1");
    EXPECT_EQ(q.queryItemValue("SESSIONID"), "S1");
    EXPECT_EQ(lastItem()->text(), "09:41\n¿Cuánto tarda un álbum? a=1 & b");
    EXPECT_EQ(lastItem()->data(TWNDXat::SenderRole).toString(), "USER");
    EXPECT_TRUE(chat->MUser()->toPlainText().isEmpty());
    EXPECT_TRUE(chat->TClose->isActive());
    WindowTestEnvironment::screenshot(main, "conversation");

    server->setFile("SetChatText.txt", "1");
    chat->MUser()->setPlainText("no llega");
    const int items = chat->LV()->count();
    chat->BSendClick();
    EXPECT_EQ(chat->MUser()->toPlainText(), "no llega");
    EXPECT_EQ(chat->LV()->count(), items);
}

// The administrator phrase is a setting, empty by default; empty never
// matches; only the exact phrase shows the tools and is not sent.
TEST_F(ChatWindow, TheAdministratorPhrase)
{
    QWidget *tools = main->control("LAdminTools");
    ASSERT_TRUE(tools);
    EXPECT_TRUE(chatAdminPhrase().isEmpty());
    const struct
    {
        QString phrase, typed;
        bool tools;
    } cases[] = {
        {"", "ABRE MIS OJO", false},
        {"ABRE MIS OJO", "ABRE MIS OJO ", false},
        {"ABRE MIS OJO", "abre mis ojo", false},
        {"ABRE MIS OJO", "ABRE MIS OJO", true},
    };
    for (const auto &c : cases) {
        tools->hide();
        setChatAdminPhrase(c.phrase);
        const int sent = sentTexts().size();
        chat->MUser()->setPlainText(c.typed);
        chat->BSendClick();
        EXPECT_EQ(tools->isVisible(), c.tools) << c.typed.toStdString();
        EXPECT_EQ(sentTexts().size(), sent + (c.tools ? 0 : 1)) << c.typed.toStdString();
        EXPECT_EQ(chat->MUser()->toPlainText(), c.tools ? c.typed : QString());
        EXPECT_TRUE(chat->TClose->isActive());
    }
}

// A minute without activity asks the host once to close; typing restarts
// the minute; lines arriving while closed ask the host to open.
TEST_F(ChatWindow, IdleMinuteClosesAndNewLinesReopen)
{
    chat->Init();
    chat->TClose->stop();
    chat->MUser()->insertPlainText("h");
    EXPECT_TRUE(chat->TClose->isActive()) << "typing is activity";

    chat->TCloseTimer();
    EXPECT_EQ(deinits, 1);
    EXPECT_FALSE(chat->TClose->isActive()) << "so it fires once";
    EXPECT_FALSE(lo->isVisible());
    EXPECT_FALSE(chat->Tpooler->isActive()) << "no conversation yet: polling stops";

    // With a conversation, polling slows to a minute while closed.
    chat->Init();
    server->setFile("GetChatText.xml", chatReply(true, {{"¿Sigues ahí?", "45000.6"}}));
    chat->TpoolerTimer();
    EXPECT_EQ(inits, 0);
    chat->TCloseTimer();
    EXPECT_EQ(deinits, 2);
    EXPECT_TRUE(chat->Tpooler->isActive());
    EXPECT_EQ(chat->Tpooler->interval(), 60000);

    server->setFile("GetChatText.xml", chatReply(true, {{"Te escribo de nuevo", "45000.7"}}));
    chat->TpoolerTimer();
    EXPECT_EQ(inits, 1);
    EXPECT_TRUE(lo->isVisible());
    EXPECT_EQ(chat->Tpooler->interval(), 5000);
    EXPECT_TRUE(chat->TClose->isActive());
    chat->TpoolerTimer();
    EXPECT_EQ(inits, 1) << "open already";
}

// The log (redacted) and a screenshot reach the support side, and only then
// their marker line; a failed upload sends no marker and shows the error.
TEST_F(ChatWindow, LogAndScreenshotMarkersFollowTheirUpload)
{
    chat->Init();
    session->AddLog("login USER=ana&PWD=secreto", 45000, false);
    QTest::mouseClick(chat->BLog(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(server->requests("SendSessionLog").size(), 1);
    const std::string log = labscramble::unscrambleLog(bodyOf(server->requests("SendSessionLog")[0]).toStdString());
    EXPECT_NE(log.find("PWD=***"), std::string::npos);
    EXPECT_EQ(log.find("secreto"), std::string::npos);
    EXPECT_EQ(sentTexts(), QStringList{"#LOG#"});

    EXPECT_TRUE(server->requests("SendSessionCapture").isEmpty()) << "no screenshot without a click";
    QTest::mouseClick(chat->BScreen(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(server->requests("SendSessionCapture").size(), 1);
    const QJsonValue capture = server->requests("SendSessionCapture")[0];
    EXPECT_EQ(QUrlQuery(capture.toObject().value("query").toString()).queryItemValue("OVERWRITE"), "-1");
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(bodyOf(capture), "JPG"));
    EXPECT_EQ(std::min(shot.width(), shot.height()), 500);
    EXPECT_EQ(sentTexts(), (QStringList{"#LOG#", "#SCREENSHOOT#"}));
    EXPECT_EQ(lastItem()->data(TWNDXat::SenderRole).toString(), "USER");

    for (const char *action : {"SendSessionLog", "SendSessionCapture"})
        server->addRule({{"action", action}, {"status", 500}, {"times", 1}});
    // The failures reach the main window's crash report: the first waits
    // for the user's answer, the next is only shown.
    chat->BLogClick();
    EXPECT_TRUE(main->TSendError->isActive());
    EXPECT_EQ(main->MadExceptInfo->msg, "server response=500");
    chat->BScreenClick();
    EXPECT_EQ(main->LMessage()->text(), "server response=500");
    EXPECT_EQ(sentTexts().size(), 2) << "no marker after a failed upload";
}

// Without a session there is nobody to ask for: the poll stops.
TEST_F(ChatWindow, WithoutASessionThePollStops)
{
    chat->Init();
    const qsizetype polls = server->requests("GetChatText").size();
    ASSERT_TRUE(chat->Tpooler->isActive());
    endSession();
    chat->TpoolerTimer();
    EXPECT_EQ(server->requests("GetChatText").size(), polls);
    EXPECT_FALSE(chat->Tpooler->isActive());
}

namespace {

// The conversation as LV shows it, without the times: (sender, text).
QList<std::pair<QString, QString>> chatConversation(const TWNDXat *chat)
{
    QList<std::pair<QString, QString>> out;
    for (int i = 0; i < chat->LV()->count(); ++i) {
        const QListWidgetItem *item = chat->LV()->item(i);
        out.append({item->data(TWNDXat::SenderRole).toString(), item->text().section(QLatin1Char('\n'), 1)});
    }
    return out;
}

} // namespace

// The laboratory's own conversation, as the demo store holds it: the
// customer writes and sends the log, support answers; each poll brings only
// what support wrote to this customer and had not been delivered, never the
// customer's own lines or markers. Once the program closes, nothing polls.
TEST(ChatWithTheLaboratory, EachSupportLineComesOnceAndNeverTheCustomersOwn)
{
    WindowTestEnvironment env;
    testsupport::LabServerWithFiles &server = env.startServer({});
    Twndscreencontroller *main = env.shownMainWindow();
    TSession *session = TSession::instance();
    auto *chat = programChat();
    QWidget *chatButton = main->control("BXat");
    ASSERT_TRUE(chatButton && chatButton->isVisible());
    WindowTestEnvironment::clickOver(chatButton);
    ASSERT_TRUE(chat->LO()->isVisible());
    ASSERT_TRUE(chat->Tpooler->isActive());

    chat->MUser()->setFocus();
    QTest::keyClicks(chat->MUser(), "Hola, tengo una duda");
    WindowTestEnvironment::clickOver(chat->BSend());
    WindowTestEnvironment::clickOver(chat->BLog());
    QString status;
    ASSERT_TRUE(THttpUtil::instance()->SetChatText("S1", "Soy Laura, ¿en qué te ayudo?", "ADMIN", "U1",
                                                    session->storeid, status));
    const int before = chat->LV()->count();
    chat->TpoolerTimer();
    chat->TpoolerTimer();
    EXPECT_EQ(server.requests("GetChatText").size(), 3);
    EXPECT_EQ(chat->LV()->count(), before + 1);
    const QList<std::pair<QString, QString>> expected = {{"USER", "Hola, tengo una duda"},
                                                         {"USER", "Registro enviado"},
                                                         {"ADMIN", "Soy Laura, ¿en qué te ayudo?"}};
    EXPECT_EQ(chatConversation(chat), expected);
    WindowTestEnvironment::screenshot(main, "conversation");

    main->close();
    EXPECT_FALSE(chat->Tpooler->isActive()) << "the close has begun";
    EXPECT_FALSE(chat->TClose->isActive());
    chat->TpoolerTimer();
    EXPECT_EQ(server.requests("GetChatText").size(), 3);
    EXPECT_FALSE(chat->Tpooler->isActive());
    WindowTestEnvironment::finishShutdown(main);
}

// The chat speaks the language the customer chose with the language
// buttons, whether it was open at that moment or opened afterwards, and
// follows the next choice too.
TEST(ChatLanguage, TheChatsButtonsFollowTheChosenLanguage)
{
    WindowTestEnvironment env;
    env.startServer({{"GetLangs.xml", "<langs><general>"
                                      "<text ES=\"Enviar\" EN=\"Send\"/>"
                                      "<text ES=\"Captura\" EN=\"Screenshot\"/>"
                                      "<text ES=\"Registro\" EN=\"Log\"/>"
                                      "</general><specific/></langs>"},
                     {"GetChatText.xml", chatReply(true, {})}});
    Twndscreencontroller *main = env.shownMainWindow();
    auto *chat = programChat();
    env.find<QWidget>(main, "Llangs")->show();
    const auto choose = [&](const char *button) {
        QTest::mouseClick(env.find<QWidget>(main, button), Qt::LeftButton, {}, QPoint(5, 5));
    };
    const auto buttonTexts = [chat] {
        return QStringList{chat->BSend()->text(), chat->BScreen()->text(), chat->BLog()->text()};
    };
    const QStringList english{"Send", "Screenshot", "Log"}, spanish{"Enviar", "Captura", "Registro"};
    QWidget *chatButton = main->control("BXat");

    // Chosen before the chat was ever opened.
    choose("BEng");
    WindowTestEnvironment::clickOver(chatButton);
    ASSERT_TRUE(chat->LO()->isVisible());
    EXPECT_EQ(buttonTexts(), english);
    WindowTestEnvironment::screenshot(main, "english");
    // Chosen while the chat is closed, then while it is open.
    WindowTestEnvironment::clickOver(chatButton);
    ASSERT_FALSE(chat->LO()->isVisible());
    choose("BEsp");
    WindowTestEnvironment::clickOver(chatButton);
    ASSERT_TRUE(chat->LO()->isVisible());
    EXPECT_EQ(buttonTexts(), spanish);
    choose("BEng");
    EXPECT_EQ(buttonTexts(), english);
}
