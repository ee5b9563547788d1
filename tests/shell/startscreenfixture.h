#pragma once

// The start screen's fixture: the demo store on the laboratory server, the
// main window with its first step, the start screen's controls by name and
// the requests the laboratory saw.

#include "windowtest.h"

#include "programwindows.h"
#include "ubitmapspeedbutton.h"
#include "uimagecontrols.h"
#include "usettings.h"
#include "uwndmain.h"
#include "windowregistry.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrlQuery>

namespace startscreen {

inline const QString kDemoUser = QStringLiteral("demo@example.com");
inline const QString kDemoPassword = QStringLiteral("fotolibro");

// A PNG of one colour.
inline QByteArray pngOf(QColor colour, int w = 40, int h = 20)
{
    QImage im(w, h, QImage::Format_ARGB32);
    im.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "PNG");
    return bytes;
}

// One road through the start screen: its own data folder, laboratory and
// main window.
struct Road
{
    // The laboratory with the demo store's files; a case changes them with
    // lab->setFile before the start screen asks.
    testsupport::LabServerWithFiles &serveDemoStore()
    {
        lab = &env.startServer({});
        const QDir store(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store"));
        for (const QString &name : store.entryList(QDir::Files))
            lab->setFile(name, testsupport::readFile(store.filePath(name)));
        return *lab;
    }

    // The demo store's catalogue with its first environment only: the new
    // project then goes straight to the product selection.
    static QByteArray oneEnvironmentCatalogue()
    {
        QByteArray catalogue =
            testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/Getproducts.xml"));
        const qsizetype firstEnd = catalogue.indexOf("</entorno>") + qsizetype(strlen("</entorno>"));
        const qsizetype lastEnd = catalogue.lastIndexOf("</entorno>") + qsizetype(strlen("</entorno>"));
        catalogue.remove(firstEnd, lastEnd - firstEnd);
        return catalogue;
    }

    // The main window shown, its first step's Init run.
    TWNDMain *showStart()
    {
        main = env.shownMainWindow();
        start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
        EXPECT_TRUE(start);
        return start;
    }

    template<class T = QWidget>
    T *ctl(const QString &name) const
    {
        auto *w = qobject_cast<T *>(start->control(name));
        EXPECT_TRUE(w) << "no control " << name.toStdString();
        return w;
    }

    bool shown(const QString &name) const { return ctl(name)->isVisibleTo(start->scaleRoot()); }

    // The action names of the requests, in arrival order.
    QStringList actions() const
    {
        QStringList out;
        for (const QJsonValue &v : lab->requests())
            out << v.toObject().value("action").toString();
        return out;
    }
    QUrlQuery lastQuery(const QString &action) const
    {
        const QJsonArray r = lab->requests(action);
        return r.isEmpty() ? QUrlQuery() : QUrlQuery(r.last().toObject().value("query").toString());
    }

    static QString sessionLog()
    {
        bool error = false;
        return TSession::instance()->GetLog(error);
    }

    // The login typed and the button pressed.
    void logIn(const QString &user = kDemoUser, const QString &password = kDemoPassword)
    {
        ctl<QLineEdit>(QStringLiteral("EUser"))->setText(user);
        ctl<QLineEdit>(QStringLiteral("EPWD"))->setText(password);
        start->BLogClick(start);
    }

    static QString productsFile(const QString &name) { return TSession::GetAppDir() + QStringLiteral("PRODUCTS/") + name; }
    static QString generalFile(const QString &name) { return TSession::GetAppDir() + QStringLiteral("GENERAL/") + name; }

    QString message() const { return main->PMessage()->isVisible() ? main->LMessage()->text() : QString(); }

    // The placeholders of the steps the start screen leads to.
    static void addNextSteps()
    {
        setProgramWindow(QStringLiteral("Twndselprod"), new Twndselprod);
        setProgramWindow(QStringLiteral("TWNDSelEntorno"), new TWNDSelEntorno);
        setProgramWindow(QStringLiteral("TWNDOpenProj"), new TWNDOpenProj);
    }

    WindowTestEnvironment env;
    testsupport::LabServerWithFiles *lab = nullptr;
    Twndscreencontroller *main = nullptr;
    TWNDMain *start = nullptr;
};

class StartScreenTest : public ::testing::Test, public Road
{
};

} // namespace startscreen
