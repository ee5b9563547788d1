// What every reader and rewriter of saved project files does with a file it
// cannot use, and that a rewrite that fails half-way keeps the previous file.
#include "documentresources.h"
#include "modeltest.h"
#include "projectheader.h"
#include "projecttest.h"
#include "testsupport.h"
#include "ubasedocument.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace {

// One entry point under test. The name is printed with every failed check, since the same checks
// run for a whole list of operations; run takes only the path, and any failure leaves it as an
// exception for errorOf to catch.
struct Operation
{
    const char *name;
    std::function<void(const QString &file)> run;
};

const QList<Operation> &readers()
{
    static const QList<Operation> list = {
        {"ListDocumentResources",
         [](const QString &file) {
             // The outputs are thrown away: these readers are judged only by the error they raise.
             // The locals exist because the call takes them as arguments.
             QString name, user, prod, theme, entorno, orig, version, missing;
             TDateTime date = 0;
             bool automatic = false;
             int pages = 0, fill = 0;
             QList<TResInfo *> res;
             ListDocumentResources(file, nullptr, "/tmp/", 0, name, date, user, prod, theme, entorno, orig, automatic,
                                   version, pages, &res, nullptr, missing, fill);
             // The list holds raw pointers, so whatever a successful call put into it is deleted
             // here.
             qDeleteAll(res);
         }},
        {"GetDocInfo", [](const QString &file) { GetDocInfo(file); }},
        {"GetDocFonts",
         [](const QString &file) {
             QStringList l;
             GetDocFonts(file, l);
         }},
        {"GetDocAcabados",
         [](const QString &file) {
             QStringList l;
             GetDocAcabados(file, l);
         }},
        {"GetDirs",
         [](const QString &file) {
             QStringList l;
             TBasedocument::GetDirs(file, l);
         }},
    };
    return list;
}

const QList<Operation> &rewriters()
{
    // Each entry passes a single path, so ChangeUser gets it as both source and target and
    // rewrites in place like the other two. Its form with a separate target is covered at the end
    // of the failure test.
    static const QList<Operation> list = {
        {"ChangeUser", [](const QString &file) { TBasedocument::ChangeUser(file, file, "U2"); }},
        {"FixDocument", [](const QString &file) { TBasedocument::FixDocument(file); }},
        {"SetDocName", [](const QString &file) { SetDocName(file, "Otro nombre"); }},
    };
    return list;
}

} // namespace

TEST(SavedProjectFiles, DamagedFilesGiveClearErrorsAndStayUntouched)
{
    const QByteArray golden = goldenProject();
    const struct
    {
        // Serves both as the label in failure messages and as the file name, so "no root" becomes
        // "no root.xml".
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"empty", QByteArray(), "The project file is empty"},
        {"truncated", golden.left(golden.size() / 2), "The project file is damaged: XML parse error:"},
        {"not XML", "PK\x03\x04 a zip archive", "The project file is damaged: XML parse error:"},
        {"no root", "<!-- nothing -->", "The project file has no root element"},
    };
    // This is a copy, so appending the rewriters does not extend the static list inside readers().
    QList<Operation> all = readers();
    all += rewriters();
    QTemporaryDir dir;
    for (const Operation &op : all) {
        for (const auto &c : cases) {
            const QString file = dir.filePath(QStringLiteral("%1.xml").arg(c.what));
            // Written again for every operation, so each one starts from the same bytes whatever
            // the one before it did.
            writeAged(file, c.bytes);
            // SetDocName reports a missing root element with its own text. It shares the common
            // message in the other three cases, so the exception needs both the case and the
            // operation to match.
            const QString expected = QString::fromUtf8(c.message) == "The project file has no root element" &&
                                             QLatin1String(op.name) == QLatin1String("SetDocName")
                                         ? QStringLiteral("TdtpDocument.SetDocName:doc.DocumentElement=nil")
                                         : QString::fromUtf8(c.message);
            // Compared by prefix, because the parser's own detail follows "XML parse error:".
            const QString message = errorOf([&] { op.run(file); });
            EXPECT_TRUE(message.startsWith(expected)) << op.name << ", " << c.what << ": " << message.toStdString();
            EXPECT_TRUE(untouched(file, c.bytes)) << op.name << ", " << c.what;
        }
        // A missing file is named and not created.
        const QString missing = dir.filePath("none.xml");
        EXPECT_TRUE(errorOf([&] { op.run(missing); }).contains(missing)) << op.name;
        EXPECT_FALSE(QFileInfo::exists(missing)) << op.name;
    }
}

TEST(SavedProjectFiles, ARewriteThatFailsKeepsThePreviousFile)
{
    // A project that every rewrite changes.
    QByteArray project = goldenProject();
    // replace() does nothing when the text is not found, so this needs the golden project to
    // contain exactly this item. The check after the unrestricted run relies on each rewriter
    // finding something to change in the result.
    project.replace(R"(<imageinfo_item filename="IMG_0007.jpg" angle="270"/>)",
                    R"(<imageinfo_item filename="IMG_0001.jpg" angle="180"/>)");
    QTemporaryDir dir;
    const QString file = dir.filePath("p.xml");
    for (const Operation &op : rewriters()) {
        writeAged(file, project);
        QString message;
        {
            // The limit lasts only for this block. The checks below and the second run of the
            // operation happen after it is lifted.
            FileSizeLimit limit(1000); // the disk refuses the bytes half-way
            message = errorOf([&] { op.run(file); });
        }
        EXPECT_TRUE(message.startsWith("Cannot write file")) << op.name << ": " << message.toStdString();
        EXPECT_TRUE(untouched(file, project)) << op.name;
        // Only p.xml may exist at this point, which is why copy.xml is not created until the loop
        // has ended.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"p.xml"})) << op.name; // no leftovers

        // Without the limit the rewrite goes through.
        op.run(file);
        EXPECT_NE(testsupport::readFile(file), project) << op.name;
    }

    // A copy for another user over an existing file: the old copy survives a failure.
    const QString copy = dir.filePath("copy.xml");
    // The last rewriter in the loop changed the file, so the source is put back before it is used
    // again.
    writeAged(file, project);
    writeAged(copy, "previous");
    {
        FileSizeLimit limit(1000);
        EXPECT_TRUE(errorOf([&] { TBasedocument::ChangeUser(file, copy, "U2"); }).startsWith("Cannot write file"));
    }
    EXPECT_TRUE(untouched(copy, "previous"));
    EXPECT_TRUE(untouched(file, project));
}
