// The clean-up of stale folders when sessions are created.
#include "sessiontest.h"

#include <QFile>

namespace {

// Made before the process's first session: that one alone also cleans the
// local image selections.
TEST(Cleanup, StaleProjectAndSelectionFolders)
{
    SessionEnvironment env;
    QTemporaryDir outside;
    const QString app = env.appDir();
    const QString P = app + "PROJECTS/";
    for (const char *f : {"A/thumbs.zip", "A.xml", "B/x.jpg", "C/x.jpg", "C.XML", "D.xml/x"})
        testsupport::writeFile(P + f, "x");
    testsupport::writeFile(outside.path() + "/keep/photo.jpg", "photo");
    ASSERT_TRUE(QFile::link(outside.path() + "/keep", P + "Link"));

    const QString L = app + "IMAGE_SELECTIONS/LOCAL/";
    for (const char *f : {"D1/S1/used.xml", "D1/S1/a.jpg", "D1/S2/b.jpg", "D2/S3/c.jpg", "D2/S4/used.xmlx", "loose.txt",
                          "D1/loose.txt"})
        testsupport::writeFile(L + f, "x");
    ASSERT_TRUE(QFile::link(outside.path() + "/keep", L + "D3"));
    ASSERT_TRUE(QFile::link(outside.path() + "/keep", L + "D1/S5"));

    EXPECT_TRUE(FirstSession());
    TSession::instance();
    EXPECT_FALSE(FirstSession());

    const struct
    {
        QString path;
        bool exists;
    } after[] = {
        {P + "A/thumbs.zip", true}, {P + "B", false},
        {P + "C/x.jpg", true}, // its project file's extension in another case
        {P + "D.xml", false},  // a folder is no project file, and has none
        {P + "Link", true},    // links are never followed nor removed
        {L + "D1/S1/a.jpg", true},  {L + "D1/S2", false},
        {L + "D1/loose.txt", true}, {L + "D1/S5", true},
        {L + "D2", false},          {L + "D3", true},
        {L + "loose.txt", true},    {outside.path() + "/keep/photo.jpg", true},
    };
    for (const auto &a : after)
        EXPECT_EQ(QFileInfo(a.path).exists() || QFileInfo(a.path).isSymLink(), a.exists) << a.path.toStdString();

    // Later sessions clean the projects again, not the selections.
    endSession();
    testsupport::writeFile(P + "E/x.jpg", "x");
    testsupport::writeFile(L + "D4/S/x.jpg", "x");
    TSession::instance();
    EXPECT_FALSE(QFileInfo::exists(P + "E"));
    EXPECT_TRUE(QFileInfo::exists(L + "D4/S/x.jpg"));
}

} // namespace
