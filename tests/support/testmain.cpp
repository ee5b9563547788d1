// Test entry: a Qt application object on the offscreen platform (the
// program's own for the window tests that ask for it), then
// GoogleTest, with a listener that fails any test that leaves process-wide
// state behind (endoftestchecks.h).
#include "endoftestchecks.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#if defined(PHOTOBOOK_TEST_PROGRAM_APPLICATION)
#include "startup.h"
using TestApplication = PhotobookApplication;
#elif defined(PHOTOBOOK_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

namespace {

// Runs after the test's fixture is gone, while the test is still the current
// one, so a failure here counts against it.
class EndOfTestListener : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (const QString &left : runEndOfTestChecks())
            ADD_FAILURE() << "left behind by this test: " << left.toStdString();
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    registerFoundationChecks();
    // Appended last, so its end of test comes before the result is printed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfTestListener);
    return RUN_ALL_TESTS();
}
