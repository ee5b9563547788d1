// The header, fonts and finishes of a saved project read without a
// document, and its renaming.
#include "clock.h"
#include "modeltest.h"
#include "projectheader.h"
#include "projecttest.h"
#include "testsupport.h"

#include <QTemporaryDir>

// Checks the functions that take the header, fonts and finishes from a saved project without
// building a document, and the one that renames it. On the golden project the header values must
// agree with those of the full reader. The other tests mostly write small files dated back with
// writeAged(), call one function and compare the result. untouched() then shows by date and bytes
// that reading, or a renaming that changes nothing, did not write the file.
TEST(ProjectHeader, HeaderOfTheGoldenProjectAgreesWithTheProjectReader)
{
    const QString file = testsupport::dataPath("model/project.xml");
    const TDocInfo info = GetDocInfo(file);
    EXPECT_EQ(info.getpagecount, 3);
    EXPECT_EQ(info.getfisicalpagecount, 4);
    EXPECT_EQ(info.projectname, "Navidad en casa");
    EXPECT_EQ(info.productid, "PB-A4");
    EXPECT_EQ(info.themeid, "TH-XMAS");
    EXPECT_EQ(info.entornoid, "ENV2");
    EXPECT_EQ(info.userid, "U1001");
    EXPECT_TRUE(info.fromautomatic);

    TBasedocument doc;
    Header h;
    loadFile(doc, file, h);
    EXPECT_EQ(info.data, h.date);
    EXPECT_EQ(info.getpagecount, doc.LPagesInfo.size());
    EXPECT_EQ(info.getfisicalpagecount, h.fisicalpages);
}

TEST(ProjectHeader, MissingAndMalformedHeaderValuesTakeDefaults)
{
    const QDateTime now(QDate(2031, 3, 4), QTime(5, 6, 7));
    // A file without a date gets the current time, so the clock is held at a known moment to make
    // that value comparable.
    NowHookGuard clock([&] { return now; });
    const struct
    {
        const char *what;
        QByteArray bytes;
        // Filled by position, so the order must follow the members of TDocInfo. In the first case
        // 2 counts only the pag elements, leaving out x, while 6 is the stored attribute. Further
        // down, 45000,25 is read with its comma as 45000.25, "si" does not count as true but "1"
        // does, and a page count of "x" gives 0.
        TDocInfo expected;
    } cases[] = {
        {"no Session",
         "<doc><pages fisicalpages='6'><pag/><x/><pag/></pages></doc>",
         {2, 6, "", "", "", "", "", false, dateTimeToDays(now)}},
        {"lenient values",
         "<doc><Session><Date value='45000,25'/><FromAutomatic value='si'/><Product code='P'/></Session>"
         "<pages fisicalpages='x'/></doc>",
         {0, 0, "", "P", "", "", "", false, 45000.25}},
        {"flag as number",
         "<doc><Session><FromAutomatic value='1'/><Name value='N'/></Session><pages/></doc>",
         {0, 0, "N", "", "", "", "", true, dateTimeToDays(now)}},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString file = dir.filePath(QStringLiteral("%1.xml").arg(c.what));
        writeAged(file, c.bytes);
        const TDocInfo info = GetDocInfo(file);
        EXPECT_EQ(info.getpagecount, c.expected.getpagecount) << c.what;
        EXPECT_EQ(info.getfisicalpagecount, c.expected.getfisicalpagecount) << c.what;
        EXPECT_EQ(info.projectname, c.expected.projectname) << c.what;
        EXPECT_EQ(info.productid, c.expected.productid) << c.what;
        EXPECT_EQ(info.fromautomatic, c.expected.fromautomatic) << c.what;
        EXPECT_EQ(info.data, c.expected.data) << c.what;
        EXPECT_TRUE(untouched(file, c.bytes)) << c.what;
    }
}

TEST(ProjectHeader, FontsOfTextsAndOfCoverSpines)
{
    // The cover page gives its spine font and its text font. On the other page the spine is
    // skipped, a text without a font counts as Arial, "lato" repeats Lato in other letters, and
    // the lower-case class, the calendar and the text without an inner element add nothing.
    const QByteArray bytes = R"(<doc><pages>
        <pag classe="TDoubleTapa"><formes>
          <elem clase="TBasellom"><TBasellom font="Lato"/></elem>
          <elem clase="TbaseMemo"><TbaseMemo font="Georgia"/></elem>
        </formes></pag>
        <pag classe="TDoublePage"><formes>
          <elem clase="TBasellom"><TBasellom font="Comic"/></elem>
          <elem clase="TbaseMemo"><TbaseMemo/></elem>
          <elem clase="TbaseMemo"><TbaseMemo font="lato"/></elem>
          <elem clase="tbasememo"><tbasememo font="Exact"/></elem>
          <elem clase="TbaseCalendar"><TbaseCalendar fontname="Cal"/></elem>
          <elem clase="TbaseMemo"/>
        </formes></pag>
        <pag/>
      </pages></doc>)";
    QTemporaryDir dir;
    const QString file = dir.filePath("fonts.xml");
    writeAged(file, bytes);
    // The old entry must be gone afterwards, since the call replaces the list instead of adding to
    // it.
    QStringList fonts{"old"};
    GetDocFonts(file, fonts);
    EXPECT_EQ(fonts, QStringList({"Lato", "Georgia", "Arial"}));
    EXPECT_TRUE(untouched(file, bytes));

    GetDocFonts(testsupport::dataPath("model/project.xml"), fonts);
    EXPECT_EQ(fonts, QStringList({"Lato"}));
}

TEST(ProjectHeader, Finishes)
{
    QStringList finishes{"old"};
    GetDocAcabados(testsupport::dataPath("model/project.xml"), finishes);
    EXPECT_EQ(finishes, QStringList({"ACB-MATE", "ACB-TAPADURA"}));

    QTemporaryDir dir;
    // Without finishes, or even without a Session, the list is emptied and no error is raised.
    for (const QByteArray &bytes : {QByteArray("<doc><Session/><pages/></doc>"), QByteArray("<doc/>")}) {
        const QString file = dir.filePath("f.xml");
        writeAged(file, bytes);
        finishes = QStringList{"old"};
        GetDocAcabados(file, finishes);
        EXPECT_TRUE(finishes.isEmpty());
    }
}

TEST(ProjectHeader, Renaming)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("p.xml");
    const QByteArray golden = goldenProject();

    // A new name: the file is rewritten with only the name changed.
    writeAged(file, golden);
    SetDocName(file, QStringLiteral("Año nuevo & <más>"));
    // The expected file is the golden one with just the Name element replaced, its special
    // characters escaped. It goes through canonical() because the rewritten file has no layout and
    // starts with a byte-order mark, so the raw bytes would never match.
    QByteArray expected = golden;
    expected.replace(R"(<Name value="Navidad en casa"/>)", R"(<Name value="Año nuevo &amp; &lt;más&gt;"/>)");
    EXPECT_EQ(testsupport::readFile(file), canonical(expected));
    EXPECT_EQ(GetDocInfo(file).projectname, QStringLiteral("Año nuevo & <más>"));

    // The same name, or nowhere to put it: the file is not written.
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"same name", golden, "<no error>"},
        {"no Name", "<doc><Session/><pages/></doc>", "<no error>"},
        {"no Session", "<doc><pages/></doc>", "<no error>"},
        {"no root", "<!-- nothing -->", "TdtpDocument.SetDocName:doc.DocumentElement=nil"},
    };
    for (const auto &c : cases) {
        writeAged(file, c.bytes);
        // This is the name the golden project already has, so the first case has nothing to
        // change. Only a file without a root element raises an error, and that one must stay
        // unwritten too.
        EXPECT_EQ(errorOf([&] { SetDocName(file, "Navidad en casa"); }), QString::fromUtf8(c.message)) << c.what;
        EXPECT_TRUE(untouched(file, c.bytes)) << c.what;
    }
}
