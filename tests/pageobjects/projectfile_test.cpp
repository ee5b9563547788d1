// Opening projects into editable pages and saving them back: the load's
// rules, round trips byte for byte, damaged files and the atomic save.
#include "pagetest.h"
#include "projectsession.h"

#include "ubasememo.h"
#include "ufilecolec.h"
#include "ubasetable.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ProjectFile : public PageTest
{
protected:
    // Opens path in the document and saves it to a file of the given name;
    // answers that file's bytes.
    QByteArray loadAndSave(const QString &path, const QString &name)
    {
        TProjectSessionData data = testsupport::wholeSessionData();
        doc->Loadfromfile(path, data, true, true, 0, {});
        const QString out = dir.filePath(name);
        doc->savetofile(out, data, 0);
        return readAll(out);
    }

    // The model alone: read path and write it again.
    static QByteArray modelRoundTrip(const QString &path)
    {
        TBasedocument model;
        TProjectSessionData data = testsupport::wholeSessionData();
        model.Loadfromfile(path, data);
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        model.savetostream(b, data, QString(), 0);
        return b.data();
    }

    // A project made in the editing layer, saved, opened and saved again:
    // a file as the program keeps it. (The model reads a text without a
    // font name as "Arial", so the first save of a new page is not yet
    // settled.)
    QString madeProject(const QString &name, const std::function<void()> &fill)
    {
        fill();
        TProjectSessionData data = testsupport::wholeSessionData();
        data.projectname = name;
        data.userid = "U1";
        const QString first = dir.filePath(name + ".new.xml");
        doc->savetofile(first, data, 0);
        loadAndSave(first, name + ".xml");
        return dir.filePath(name + ".xml");
    }

    QTemporaryDir dir;
};

TEST_F(ProjectFile, ProjectsSaveBackByteForByte)
{
    const QString fixture = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/model/project.xml");
    const QString cover = madeProject("cover", [&] {
        TDtpPage *p = newPage(300, 200, pe_all, true);
        TDtpShape *photo = p->NewShape("TDtpImage");
        photo->AddDtpEffect<TMaskEffect>();
        photo->AddDtpEffect<TFiletEffect>()->setSize(2);
        p->NewShape("TDtpMemo");
        for (int i = 0; i < 6; ++i)
            newPage(300, 200);
    });
    const QString spread = madeProject("spread", [&] {
        doc->ClearPages();
        TDtpPage *p = newPage(420, 297);
        p->NewShape("TDtpCalendar");
        p->NewShape("TDtpRectangle")->AddDtpEffect<TOmbraEffect>();
        p->NewShape("TDtpBarcode");
        p->NewShape("TDtpClipArt");
    });
    const QString single = madeProject("single", [&] {
        doc->ClearPages();
        newPage(210, 297, pe_left)->NewShape("TDtpImage");
        newPage(210, 297, pe_right)->NewShape("TDtpMemo");
    });
    // The hand-written fixture, once laid out by the editing layer.
    loadAndSave(fixture, "fixture.new.xml");
    loadAndSave(dir.filePath("fixture.new.xml"), "fixture.xml");

    for (const QString &name : {"fixture", "cover", "spread", "single"}) {
        const QString path = dir.filePath(name + QStringLiteral(".xml"));
        const QByteArray before = readAll(path);
        EXPECT_EQ(loadAndSave(path, name + QStringLiteral(".again.xml")), before) << name.toStdString();
        // Nothing the model would not write itself.
        EXPECT_EQ(modelRoundTrip(path), before) << name.toStdString();
    }
    // What the file keeps beside its pages survives the editing layer.
    const QByteArray fixtureSaved = readAll(dir.filePath("fixture.xml"));
    for (const char *kept : {"<CUSTOMSTR>regalo;abuela</CUSTOMSTR>", "FILENAME=\"Lato-BoldItalic.ttf\"",
                             "fromuser=\"-1\" horz_reg=\"-1\"", "<Name value=\"Navidad en casa\"/>"})
        EXPECT_TRUE(fixtureSaved.contains(kept)) << kept;
}

TEST_F(ProjectFile, LoadingBuildsEveryPageInLowResolutionWithoutACurrentPage)
{
    TProjectSessionData data = testsupport::wholeSessionData();
    int added = 0;
    doc->OnPageAdded = [&](TDtpPage *) { ++added; };
    doc->Loadfromfile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/model/project.xml"), data, true, true, 0, {});
    EXPECT_EQ(added, 3);
    ASSERT_EQ(doc->PageCount(), 3);
    EXPECT_EQ(doc->currentpage(), nullptr);
    EXPECT_FALSE(doc->loading());
    EXPECT_FALSE(doc->OnOverrideNumFisicalPages());
    EXPECT_TRUE(doc->GetPage(0)->istapa());
    EXPECT_EQ(doc->GetPage(0)->id().size(), 32);
    EXPECT_EQ(doc->GetPage(0)->xmldata()->id, "PCOVER");
    for (int i = 0; i < doc->PageCount(); ++i) {
        TDtpPage *p = doc->GetPage(i);
        EXPECT_EQ(doc->xmldata()->LPagesInfo[i], p->xmldata());
        for (TDtpShape *s : p->GetDtpShapes())
            EXPECT_FALSE(s->HasControl()) << i << " " << s->ClassName().toStdString();
        EXPECT_FALSE(p->backgroundL()->HasControl());
    }
    EXPECT_EQ(data.userid, "U1001");
    EXPECT_EQ(data.projectname, "Navidad en casa");
    EXPECT_EQ(doc->xmldata()->db_filename, "direcciones.csv");
    EXPECT_TRUE(doc->StretchHistogram());
    EXPECT_FLOAT_EQ(doc->xmldata()->shadow->dif, 0.6f);

    // Choosing a page lays it out at full resolution.
    doc->setCurrentpage(doc->GetPage(2));
    EXPECT_TRUE(doc->GetPage(2)->getshape(0)->HasControl());
}

// Reading a project is no edit: no snapshot enters the history, the
// document is not modified, and undos are on again afterwards.
TEST_F(ProjectFile, OpeningAProjectTakesNoUndoStepAndLeavesItUnmodified)
{
    const QString path = madeProject("book", [&] {
        TDtpPage *cover = newPage(300, 200, pe_all, true);
        cover->NewShape("TDtpImage")->AddDtpEffect<TOmbraEffect>();
        TDtpPage *p = newPage(420, 297);
        p->NewShape("TDtpCalendar")->AddDtpEffect<TOmbraEffect>();
        p->NewShape("TDtpMemo");
    });
    doc->ClearPages();
    doc->ClearUndos();
    doc->setModified(false);
    int mostUndos = 0;
    doc->OnUndosRedosChanged = [&](TObject *, bool) { mostUndos = std::max(mostUndos, doc->UndosCount()); };
    TProjectSessionData data = testsupport::wholeSessionData();
    doc->Loadfromfile(path, data, true, true, 0, {});
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(mostUndos, 0);
    EXPECT_FALSE(doc->modified());
    EXPECT_TRUE(doc->UndosEnabled());
    // Pages built by the load are drawn once they are shown.
    doc->setCurrentpage(doc->GetPage(1));
    EXPECT_GT(doc->GetPage(1)->getshape(0)->PaintBoxBm().width(), 1);
}

// A project file that another version wrote (a declaration, the header's
// elements on lines of their own, another version, a date of full
// precision) comes out otherwise from this writer: opened, it is still no
// change. What counts is the project: an edit of a page, even one that
// makes no undo step, or of what the document's saver keeps beside the
// pages; put back as it was, it is none again. The bytes of a save are
// the project as saved.
TEST_F(ProjectFile, AProjectCountsAsChangedOnlyWhenItsFileWouldChange)
{
    const QString made = madeProject("book", [&] {
        newPage(300, 200, pe_all, true);
        newPage(420, 297)->NewShape("TDtpMemo");
    });
    QByteArray other = readAll(made);
    const qsizetype pages = other.indexOf("<pages");
    ASSERT_GT(pages, 0);
    QByteArray header = other.left(pages);
    header.replace("><", ">\n  <");
    const auto setValue = [&header](const char *element, const QByteArray &value) {
        const QByteArray open = QByteArray("<") + element + " value=\"";
        const qsizetype from = header.indexOf(open) + open.size();
        header.replace(from, header.indexOf('"', from) - from, value);
    };
    setValue("Version", "0.9.7");
    setValue("Date", "46011.537240740741");
    header.replace("\xEF\xBB\xBF", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    other = header + other.mid(pages);
    const QString path = dir.filePath("other.xml");
    writeAll(path, other);

    QStringList folders;
    doc->setProjectDataSource([&folders] {
        TProjectSessionData d = testsupport::wholeSessionData();
        for (const QString &f : folders) {
            auto c = std::make_unique<TFileColec>();
            c->dir = f;
            d.DefImaDirs->push_back(std::move(c));
        }
        return d;
    });
    TProjectSessionData data = testsupport::wholeSessionData();
    doc->Loadfromfile(path, data, true, true, 0, {});
    EXPECT_NE(doc->projectFile(), other) << "this writer writes it otherwise";
    EXPECT_FALSE(doc->modified()) << "the project as read";

    TDtpPage *page = doc->GetPage(1);
    const QString name = page->xmldata()->name;
    changeModel(page);
    EXPECT_TRUE(doc->modified()) << "a page's model changed without an undo step";
    page->xmldata()->name = name;
    EXPECT_FALSE(doc->modified()) << "put back";

    folders << QStringLiteral("/fotos/verano/");
    EXPECT_TRUE(doc->modified()) << "a photo folder beside the pages";
    folders.clear();
    EXPECT_FALSE(doc->modified()) << "put back";

    doc->setPageNumeracio(pn_infcenter);
    EXPECT_TRUE(doc->modified()) << "a document option";
    const QByteArray saved = doc->projectFile();
    doc->setSaved(saved);
    EXPECT_FALSE(doc->modified()) << "the save's bytes are the project as saved";
    doc->setPageNumeracio(pn_none);
    EXPECT_TRUE(doc->modified()) << "the saved file holds the other numbering";
}

TEST_F(ProjectFile, TheSpineCountsEveryPageOfTheFileWhileItIsBuilt)
{
    const QString path = madeProject("book", [&] {
        newPage(300, 200, pe_all, true);
        for (int i = 0; i < 10; ++i)
            newPage(300, 200);
        TDtpShape *fixed = doc->GetPage(1)->NewShape("TDtpImage");
        fixed->xmldata()->nomove = true;
    });
    QList<float> spines;
    doc->OnPageAdded = [&](TDtpPage *) {
        if (doc->PageCount() > 1)
            spines << doc->GetPage(0)->llom()->DocHeight();
    };
    TProjectSessionData data = testsupport::wholeSessionData();
    doc->Loadfromfile(path, data, true, false, 0, {});
    EXPECT_EQ(spines, QList<float>(10, 20)); // 20 physical pages from the start
    // An object that may not move keeps only transfer and crop.
    EXPECT_EQ(doc->GetPage(1)->getshape(0)->AllowMovement(), TAllowMovement(am_transfer | am_crop));

    doc->setOnOverrideNumFisicalPages([](TObject *) { return 3; });
    EXPECT_EQ(errorOf([&] { doc->Loadfromfile(path, data, true, false, 0, {}); }),
              "FOnOverrideNumFisicalPages is assigned");
    EXPECT_EQ(doc->PageCount(), 0); // cleared first
    EXPECT_FALSE(doc->loading());
    doc->setOnOverrideNumFisicalPages(nullptr);
}

TEST_F(ProjectFile, DamagedProjectsLeaveAnEmptyDocumentAndTheFileAsItWas)
{
    const QByteArray good = readAll(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/model/project.xml"));
    QByteArray unknownKind = good;
    unknownKind.replace("clase=\"TbaseImage\" id=\"PHOTO1\"", "clase=\"TbaseHologram\" id=\"PHOTO1\"");
    QByteArray noSize = good;
    noSize.replace("<size width=\"420\" height=\"297\"/>\n      <formes>\n        <elem clase=\"TBaseBackground\" id=\"F",
                   "<formes>\n        <elem clase=\"TBaseBackground\" id=\"F");
    ASSERT_NE(noSize, good);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *error; // the start of the message
    } cases[] = {
        {"empty", QByteArray(), "The project file is empty"},
        {"truncated", good.left(good.size() / 2), "The project file is damaged: XML parse error"},
        {"unknown kind", unknownKind, "page.loadfromnode:2:class not found:TBASEHOLOGRAM"},
        {"page without size", noSize, "page.loadfromnode:2:basepage.load()>size not found"},
    };
    for (const auto &c : cases) {
        doc->ClearPages();
        newPage(300, 200); // what was open before
        const QString path = dir.filePath(QStringLiteral("damaged.xml"));
        writeAll(path, c.bytes);
        TProjectSessionData data = testsupport::wholeSessionData();
        const QString error = errorOf([&] { doc->Loadfromfile(path, data, true, true, 0, {}); });
        EXPECT_NE(error, "<no error>") << c.name;
        EXPECT_TRUE(error.startsWith(c.error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(doc->PageCount(), 0) << c.name;
        EXPECT_EQ(doc->currentpage(), nullptr);
        EXPECT_FALSE(doc->loading());
        EXPECT_FALSE(doc->OnOverrideNumFisicalPages());
        EXPECT_EQ(readAll(path), c.bytes) << c.name;
    }
}

TEST_F(ProjectFile, ObjectsTheEditingLayerCannotBuildAreKeptAndLogged)
{
    TBasedocument model;
    auto *page = new TBasePage(nullptr);
    page->FDocWidth = 300;
    page->FDocHeight = 200;
    auto *table = new TbaseTable(nullptr);
    table->id = "T1";
    table->FDocWidth = 80;
    table->FDocHeight = 40;
    page->LShapes.append(table);
    auto *photo = new TbaseImage(nullptr);
    photo->id = "P1";
    photo->ffilename = "IMG.jpg";
    photo->LEffects.append(new TBaseMaskEffect);
    page->LShapes.append(photo);
    model.LPagesInfo.append(page);
    const QString path = dir.filePath("kept.xml");
    model.savetofile(path, testsupport::wholeSessionData(), QString(), 0);

    ProductSession session;
    session.s->ClearLog();
    TProjectSessionData data = testsupport::wholeSessionData();
    doc->Loadfromfile(path, data, true, true, 0, {});
    TDtpPage *p = doc->GetPage(0);
    ASSERT_EQ(p->ShapeCount(), 2);
    EXPECT_EQ(p->getshape(0)->ClassName(), "UnbuiltShape");
    EXPECT_EQ(p->getshape(1)->ClassName(), "TDtpImage");
    EXPECT_EQ(p->notedFailures(), QStringList({"TbaseTable:T1:class not known:TbaseTable"}));
    bool error = false;
    EXPECT_TRUE(session.s->GetLog(error).contains("kept without showing it: TbaseTable:T1:class not known:TbaseTable"));
    EXPECT_TRUE(error);

    const QString out = dir.filePath("kept.saved.xml");
    doc->savetofile(out, data, 0);
    TBasedocument reread;
    TProjectSessionData rereadData = testsupport::wholeSessionData();
    reread.Loadfromfile(out, rereadData);
    const QList<TBaseshape *> &shapes = reread.LPagesInfo.first()->LShapes;
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0]->ClassName(), "TbaseTable");
    EXPECT_EQ(shapes[0]->FDocWidth, 80);
    EXPECT_TRUE(shapes[1]->HasEffect<TBaseMaskEffect>());
}

TEST_F(ProjectFile, AFailedSaveKeepsThePreviousFile)
{
    TDtpPage *p = newPage(300, 200);
    TDtpShape *text = p->NewShape("TDtpMemo");
    const QString path = dir.filePath("project.xml");
    TProjectSessionData data = testsupport::wholeSessionData();
    doc->savetofile(path, data, 0);
    const QByteArray saved = readAll(path);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    doc->savetostream(stream, data, 0);
    EXPECT_EQ(stream.data(), saved);

    // A writer that fails half-way (here the text's layout).
    p->NewShape("TDtpImage");
    static_cast<TbaseMemo *>(text->xmldata())
        ->setcroptext([](const QString &, float &, float &, float &, bool) -> QList<TColumn *> {
            throw Exception("layout failed");
        });
    EXPECT_NE(errorOf([&] { doc->savetofile(path, data, 0); }), "<no error>");
    EXPECT_EQ(readAll(path), saved);
}

} // namespace
