#pragma once

// The project browser's fixture: the order fixture with the browser
// registered as the program registers it, projects written into PROJECTS
// from the designer's saved book, and the browser's buttons found by their
// captions.
#include "orderscene.h"

#include "fileio.h"
#include "uprojdata.h"
#include "ucalendarconfig.h"
#include "uwebresource.h"
#include "uwebfont.h"
#include "storestyle.h"
#include "thumbwidgets.h"
#include "uwndimagethumb.h"
#include "uwndopenproj.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPlainTextEdit>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString bookXml = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/designer/book.xml");
const QString bookFolder = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/designer/book");

QString projectsDir()
{
    return TSession::GetAppDir() + QStringLiteral("PROJECTS/");
}

// The designer calls opening and ordering make, recorded; each answers
// what the test set.
struct DesignerRecorder
{
    QStringList calls;
    bool load = true;
    bool save = true;
    OpenProjDesignerHooks hooks()
    {
        OpenProjDesignerHooks h;
        h.InstallFonts = [this] {
            calls << QStringLiteral("InstallFonts");
            return true;
        };
        h.LoadInternal = [this] {
            calls << QStringLiteral("LoadInternal");
            return load;
        };
        h.SaveInternal = [this] {
            calls << QStringLiteral("SaveInternal");
            return save;
        };
        h.clearMakerThumbGetted = [this] { calls << QStringLiteral("clearMakerThumbGetted"); };
        h.enter = [this](TBookForm *) { calls << QStringLiteral("enter"); };
        return h;
    }
};

class OpenProjHooksGuard
{
public:
    explicit OpenProjHooksGuard(OpenProjDesignerHooks hooks) : m_old(openProjDesignerHooks())
    {
        setOpenProjDesignerHooks(std::move(hooks));
    }
    ~OpenProjHooksGuard() { setOpenProjDesignerHooks(m_old); }

private:
    OpenProjDesignerHooks m_old;
};

// The order fixture with the browser registered as the program registers
// it, an empty finishes catalogue and Liberation Sans as the store's font.
class BrowserEnvironment : public OrderEnvironment
{
public:
    BrowserEnvironment()
    {
        TSession *s = session();
        if (!s->LAcabados)
            s->LAcabados.emplace();
        s->LFontsPredef.emplace();
        for (const char *name : {"Arial", "Liberation Sans"}) {
            auto *f = new TWebFont;
            f->name = QString::fromLatin1(name);
            s->LFontsPredef->append(f);
        }
        browser = new TWNDOpenProj;
        setProgramWindow(QStringLiteral("TWNDOpenProj"), browser);
        browser->LoadRes(wndscreencontroller()->resourceFolder());
        QDir().mkpath(projectsDir());
    }

    // The saved book under id with that name, date (a day number) and
    // owner; with its pictures and with a thumbnail pack of pages colours.
    void writeProject(const QString &id, const QString &name, double date, const QString &user, bool pictures,
                      int pages = 0)
    {
        QByteArray xml = testsupport::readFile(bookXml);
        xml.replace("<Name value=\"Vacaciones\"/>", "<Name value=\"" + name.toUtf8() + "\"/>");
        xml.replace("<Date value=\"46011.5\"/>", "<Date value=\"" + QByteArray::number(date) + "\"/>");
        xml.replace("<User id=\"U1\"/>", "<User id=\"" + user.toUtf8() + "\"/>");
        writeFileAtomic(projectsDir() + id + QStringLiteral(".xml"), xml);
        const QString folder = projectsDir() + id + QLatin1Char('/');
        if (pictures || pages) {
            QDir().mkpath(folder);
            if (pictures)
                for (const QString &f : QDir(bookFolder).entryList(QDir::Files))
                    QFile::copy(bookFolder + QLatin1Char('/') + f, folder + f);
            if (pages) {
                QList<QColor> colours;
                for (int i = 0; i < pages; ++i)
                    colours << QColor::fromHsv(i * 40 % 360, 200, 220);
                writeFileAtomic(folder + QStringLiteral("thumbs.zip"), packOf(colours));
            }
        }
    }

    void enter()
    {
        Twndscreencontroller *main = wndscreencontroller();
        ChangeStep(main->currentform, browser);
        QCoreApplication::processEvents();
        ASSERT_EQ(main->currentform, browser);
    }

    TBitmapSpeedButton *button(const QString &caption) const
    {
        for (TBitmapSpeedButton *b : browser->Lprojs)
            if (b->text() == caption)
                return b;
        ADD_FAILURE() << "no project button " << caption.toStdString();
        return nullptr;
    }

    QStringList captions() const
    {
        QStringList c;
        for (TBitmapSpeedButton *b : browser->Lprojs)
            c << b->text();
        return c;
    }

    // The captions from top to bottom as they stand in the list.
    QStringList shownOrder() const
    {
        QList<TBitmapSpeedButton *> L = browser->Lprojs;
        std::sort(L.begin(), L.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        QStringList c;
        for (TBitmapSpeedButton *b : L)
            c << b->text();
        return c;
    }

    void select(const QString &caption)
    {
        TBitmapSpeedButton *b = button(caption);
        ASSERT_TRUE(b);
        wndscreencontroller()->hidemessage();
        // The selected button takes no clicks; showing it again is what an
        // import does.
        if (b->Enabled())
            WindowTestEnvironment::clickOver(b);
        else
            browser->ShowProjectDetails(b);
        QCoreApplication::processEvents();
    }

    int requestsOf(const QString &action) { return int(server().requests(action).size()); }

    TWNDOpenProj *browser = nullptr;
};

} // namespace
