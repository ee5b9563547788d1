// The number box of every panel and dialog: what a typed text gives, how a
// value is written, and the focus and key events of the box protocol.
#include "numberbox.h"

#include "hookguards.h"

#include <QTest>
#include <QVBoxLayout>

TEST(NumberBox, TypedTextsAreHeldToTheRange)
{
    DecimalMarkGuard mark(QLatin1Char(','));
    NumberBox box;
    box.SetRange(0, 250);
    box.SetValue(24);
    const struct
    {
        const char *typed;
        double value;
    } cases[] = {{"12.5", 12.5}, {"12,5", 12.5}, {"abc", 24}, {"1e9", 250}, {"-3", 0}, {"", 24}, {"inf", 24}};
    for (const auto &c : cases) {
        box.setText(QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(box.textValue(), c.value) << c.typed;
    }
    box.SetDecimalDigits(2);
    box.SetValue(13);
    EXPECT_EQ(box.text(), "13");
    box.SetValue(11.5);
    EXPECT_EQ(box.text(), "11,5");
    box.SetValue(1.0 / 3);
    EXPECT_EQ(box.text(), "0,33");
}

TEST(NumberBox, FocusAndKeysReachTheProtocol)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *box = new NumberBox;
    auto *other = new NumberBox;
    layout->addWidget(box);
    layout->addWidget(other);
    QStringList events;
    box->OnEnter = [&](TObject *) { events << "enter"; };
    box->OnExit = [&](TObject *s) { events << "exit " + QString::number(static_cast<NumberBox *>(s)->Value()); };
    box->OnKeyUp = [&](TObject *, quint16 &key, QChar &, Qt::KeyboardModifiers) { events << "key " + QString::number(key); };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    box->setFocus();
    QCoreApplication::processEvents();
    box->clear();
    QTest::keyClicks(box, "7");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Escape);
    other->setFocus();
    QCoreApplication::processEvents();
    // The box has taken its text when it tells that the focus left.
    EXPECT_EQ(events, QStringList({"enter", "key 55", "key 13", "key 27", "exit 7"})) << events.join(",").toStdString();
}
