// Looking into saved project files without a document (photo folders, theme,
// custom string), handing a project to another user and mending its photo
// rotation list.
#include "modeltest.h"
#include "projecttest.h"
#include "testsupport.h"
#include "ubasedocument.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// bytes with one text replaced; the text must be there.
QByteArray edit(const QByteArray &bytes, const QByteArray &from, const QByteArray &to)
{
    // replace() leaves the bytes as they are when the text is not found. Without this check a
    // changed golden project would let tests pass that no longer test their case. Every occurrence
    // is replaced, so from must be specific enough.
    EXPECT_TRUE(bytes.contains(from)) << from.toStdString();
    QByteArray out = bytes;
    return out.replace(from, to);
}

// The golden project with its photo rotation list replaced.
QByteArray withImageinfo(const QByteArray &items)
{
    // The option lets the dot match line breaks too, as the list may run over several lines. The
    // match reaches from the first opening tag to the last closing one.
    static const QRegularExpression list(QStringLiteral("<Imageinfo>.*</Imageinfo>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString text = QString::fromUtf8(goldenProject());
    EXPECT_TRUE(text.contains(list));
    return text.replace(list, QString::fromUtf8("<Imageinfo>" + items + "</Imageinfo>")).toUtf8();
}

// The caller supplies the buffer, since a QBuffer cannot be copied and has to outlive the read.
// The data is set before open() because setData() does nothing on an open buffer.
QBuffer *openBuffer(QBuffer &b, const QByteArray &bytes)
{
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return &b;
}

} // namespace

TEST(Maintenance, PartialReaders)
{
    // The rows show how the readers differ on missing parts. Without a Session the folder list is
    // left alone, but a Session without ImageDirs is an error. A Dir without a value still adds an
    // empty entry.
    const struct
    {
        const char *what;
        QByteArray bytes;
        QStringList dirs; // after "x"
        const char *dirsError;
        const char *theme;
        const char *custom;
    } cases[] = {
        {"golden project",
         goldenProject(),
         {"x", "/home/ana/Fotos/2025/", "/home/ana/Fotos/Navidad/"},
         nullptr,
         "TH-XMAS",
         "regalo;abuela"},
        {"no Session", "<doc><pages/></doc>", {"x"}, nullptr, "old", ""},
        {"Session without Theme",
         "<doc><CUSTOMSTR>a b</CUSTOMSTR><Session><ImageDirs/></Session></doc>",
         {"x"},
         nullptr,
         "old",
         "a b"},
        {"Dir without value",
         "<doc><Session><ImageDirs><Dir name='n'/><Dir value='/f/'/></ImageDirs></Session></doc>",
         {"x", "", "/f/"},
         nullptr,
         "old",
         ""},
        {"Session without ImageDirs", "<doc><Session><Theme code='T'/></Session></doc>", {"x"}, "n=nil", "T", ""},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString file = dir.filePath(QStringLiteral("%1.xml").arg(c.what));
        writeAged(file, c.bytes);

        // Starts with one entry to show that GetDirs appends to the list and does not replace it,
        // also when it fails.
        QStringList dirs{"x"};
        const QString error = errorOf([&] { TBasedocument::GetDirs(file, dirs); });
        EXPECT_EQ(error, c.dirsError ? c.dirsError : "<no error>") << c.what;
        EXPECT_EQ(dirs, c.dirs) << c.what;

        // A project without a theme leaves this value as it is, so "old" is the expected result in
        // three rows.
        QString theme = "old";
        QBuffer b1;
        TBasedocument::GetTheme(*openBuffer(b1, c.bytes), theme);
        EXPECT_EQ(theme, c.theme) << c.what;

        // Unlike the theme, a missing custom string overwrites the old value with an empty one.
        QString custom = "old";
        // A buffer of its own, because the theme reader has already moved the read position of the
        // first.
        QBuffer b2;
        TBasedocument().LoadfromstreamCustomString(*openBuffer(b2, c.bytes), custom);
        EXPECT_EQ(custom, c.custom) << c.what;

        EXPECT_TRUE(untouched(file, c.bytes)) << c.what;
    }
}

namespace {

// The golden project with camera names on a photo, a background and a
// clipart, some stored unencoded as older versions did.
QByteArray projectWithCameras()
{
    QByteArray p = goldenProject();
    // The make is stored plain and the model encoded, with a lower-case hex digit in %2f, so this
    // one photo covers both forms.
    p = edit(p, R"(<TbaseImage fitxer="IMG_0001.jpg" forigfilename="">)",
             R"(<TbaseImage fitxer="IMG_0001.jpg" forigfilename="">)"
             R"(<ExifData exifsetted="-1" gps_lat="0" gps_long="0" camera_make="NIKON CORPORATION" )"
             R"(camera_model="D%2f750%20%C3%A9"/>)");
    // The background element closes itself in the golden project, so the edit opens it to give the
    // camera data a parent.
    p = edit(
        p, R"(id="CBGL" width="212" height="303" x="0" y="0" angle="0"><TBaseBackground fitxer="" forigfilename=""/>)",
        R"(id="CBGL" width="212" height="303" x="0" y="0" angle="0"><TBaseBackground fitxer="" forigfilename="">)"
        R"(<ExifData camera_make="Canon" camera_model="EOS R"/></TBaseBackground>)");
    // The clipart's "Sony A" has a space and is not encoded. It must stay that way, because only
    // the cameras of photos and backgrounds are rewritten.
    p = edit(p, R"(<elem clase="TbaseImage" id="PHOTO1")",
             R"(<elem clase="Tbaseclipart" id="CLIP"><Tbaseclipart fitxer="">)"
             R"(<ExifData camera_make="Sony A" camera_model=""/></Tbaseclipart></elem>)"
             R"(<elem clase="TbaseImage" id="PHOTO1")");
    return p;
}

// What ChangeUser makes of a project with those cameras.
QByteArray camerasEncoded(const QByteArray &p)
{
    // Names are decoded and then encoded again. "NIKON CORPORATION" gains its %20, while the
    // model, already encoded, only changes %2f to %2F. "Canon" has nothing to encode.
    QByteArray out = edit(p, "NIKON CORPORATION", "NIKON%20CORPORATION");
    out = edit(out, "D%2f750%20%C3%A9", "D%2F750%20%C3%A9");
    return edit(out, R"("EOS R")", R"("EOS%20R")");
}

} // namespace

TEST(Maintenance, ChangeUserGivesTheProjectToAnotherUser)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.xml");
    // Nothing in the test creates the folder sub, so ChangeUser has to make it.
    const QString copy = dir.filePath("sub/copy.xml");
    const QByteArray original = projectWithCameras();
    writeAged(source, original);

    // Only the user and the camera names of photos and backgrounds change.
    const QByteArray expected =
        canonical(camerasEncoded(edit(original, R"(<User id="U1001"/>)", R"(<User id="U2"/>)")));
    TBasedocument::ChangeUser(source, copy, "U2");
    // The project is written out anew, so the result is compared with the canonical form of the
    // expected text and not with the edited bytes themselves.
    EXPECT_EQ(testsupport::readFile(copy), expected);
    EXPECT_TRUE(untouched(source, original));

    // Once is enough: again, and in place, gives the same file.
    TBasedocument::ChangeUser(copy, copy, "U2");
    // A second pass decodes %20 before encoding it again, so it does not grow into %2520. Source
    // and target are the same path here, so the input must be read before the file is replaced.
    EXPECT_EQ(testsupport::readFile(copy), expected);

    // The copy reads as the new user's project with the cameras' names.
    TBasedocument doc;
    Header h;
    loadFile(doc, copy, h);
    EXPECT_EQ(h.userid, "U2");
    const auto *photo = dynamic_cast<TbaseImage *>(doc.LPagesInfo[2]->LShapes.value(1));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->fexifdata->camera->make, "NIKON CORPORATION");
    // Reading decodes the stored D%2F750%20%C3%A9; the bytes C3 A9 are "é" in UTF-8.
    EXPECT_EQ(photo->fexifdata->camera->model, QStringLiteral("D/750 é"));

    // Without a user in the project only the cameras change.
    const QByteArray noUser = edit(original, R"(<User id="U1001"/>)", "");
    writeAged(source, noUser);
    TBasedocument::ChangeUser(source, copy, "U2");
    // No User element is added where there was none, although a new user is given.
    EXPECT_EQ(testsupport::readFile(copy), canonical(camerasEncoded(noUser)));
}

TEST(Maintenance, ChangeUserFailuresWriteNothing)
{
    const QByteArray good = projectWithCameras();
    // For the photo row both the opening and the closing tag are renamed, so the XML still parses
    // and the failure comes from the missing element. In the last row "EOS 100%" ends in a "%"
    // without the two digits of an escape.
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"no pages", "<doc><Session><User id='U'/></Session></doc>", "n=nil"},
        {"page without objects", "<doc><pages><pag/></pages></doc>", "n=nil"},
        {"photo without its own element",
         edit(edit(good, R"(<TbaseImage fitxer="IMG_0001.jpg")", R"(<Foto fitxer="x")"), "</TbaseImage>", "</Foto>"),
         "n2=nil for \"TbaseImage\""},
        {"bad escape", edit(good, "EOS R", "EOS 100%"), "String to be decoded contains invalid % escape sequence"},
    };
    QTemporaryDir dir;
    const QString target = dir.filePath("target.xml");
    for (const auto &c : cases) {
        const QString source = dir.filePath(QStringLiteral("%1.xml").arg(c.what));
        writeAged(source, c.bytes);
        // The target already has content, so a run that empties or replaces it before failing
        // would be noticed.
        writeAged(target, "previous");
        EXPECT_EQ(errorOf([&] { TBasedocument::ChangeUser(source, target, "U2"); }), QString::fromUtf8(c.message))
            << c.what;
        // Holds only if the whole project is converted before the target is opened for writing.
        EXPECT_TRUE(untouched(target, "previous")) << c.what;
        EXPECT_TRUE(untouched(source, c.bytes)) << c.what;
    }
}

TEST(Maintenance, FixDocumentKeepsTheFirstTurnOfEachPhoto)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("p.xml");

    // Names compare exactly; a repeated entry is dropped unread.
    writeAged(file, withImageinfo(R"(<imageinfo_item filename="a.jpg" angle="90"/>)"
                                  R"(<imageinfo_item filename="b.jpg" angle="0"/>)"
                                  R"(<imageinfo_item filename="a.jpg" angle="180"/>)"
                                  R"(<imageinfo_item filename="A.jpg" angle="270" destaca="-1"/>)"
                                  R"(<imageinfo_item filename="A.jpg" angle="zz"/>)"));
    // a.jpg keeps its first turn, 90, and loses the later 180. b.jpg goes because its turn is 0.
    // A.jpg counts as another photo and keeps 270, without its destaca attribute. Its second entry
    // is dropped before the angle is read, otherwise "zz" would make the call fail.
    TBasedocument::FixDocument(file);
    EXPECT_EQ(testsupport::readFile(file),
              canonical(withImageinfo(R"(<imageinfo_item filename="a.jpg" angle="90"/>)"
                                      R"(<imageinfo_item filename="A.jpg" angle="270"/>)")));

    // Nothing to mend: the file is not written.
    const QByteArray noList = edit(withImageinfo(""), "<Imageinfo></Imageinfo>", "");
    // The first project has lost its list element altogether, the second never had a Session.
    // Neither is an error.
    for (const QByteArray &bytes : {noList, QByteArray("<doc><pages/></doc>")}) {
        writeAged(file, bytes);
        TBasedocument::FixDocument(file);
        EXPECT_TRUE(untouched(file, bytes));
    }

    // A kept angle that is not a whole number leaves the file as it was.
    const QByteArray bad = withImageinfo(R"(<imageinfo_item filename="a.jpg" angle="9.5"/>)");
    writeAged(file, bad);
    // This is the first entry for a.jpg, so its angle is read and 9.5 is refused, whereas "zz" in
    // a repeated entry passed above. The message gives the path of the value within the project.
    EXPECT_EQ(errorOf([&] { TBasedocument::FixDocument(file); }),
              "Imageinfo.imageinfo_item.angle:'9.5' is not a valid integer value");
    EXPECT_TRUE(untouched(file, bad));
}
