#pragma once

// The designer window on a session of its own, for the benchmarks that work
// it: offline, with a product of its own, one predefined font and message
// boxes answered with OK, its root shown at a usual size (1200 × 620).
#include "textcalendarkinds.h"
#include "ubookform.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwndmaquetador.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

struct BenchDesigner
{
    BenchDesigner(const QString &userid, const QString &font)
    {
        registerTextCalendarKinds();
        TSession *s = TSession::instance();
        THttpUtil::instance()->Online = false;
        s->userid = userid;
        s->prod = &product;
        s->LAcabados.emplace();
        s->LFontsPredef = QList<TWebFont *>{new TWebFont};
        s->LFontsPredef->first()->name = font;
        setMessageDialogHook([](const MessageBoxRequest &) { return int(IDOK); });
        designer = std::make_unique<TWNDMaquetador>();
        QWidget *root = designer->scaleRoot();
        root->setParent(nullptr);
        root->resize(1200, 620);
        root->show();
        QCoreApplication::processEvents();
    }
    ~BenchDesigner()
    {
        designer.reset();
        TSession::instance()->prod = nullptr;
        setMessageDialogHook(nullptr);
    }
    TWebproduct product;
    std::unique_ptr<TWNDMaquetador> designer;
};

// The benchmark's one designer, made at the first call once the application
// exists; it and the session go before the application's widgets and locale
// do.
inline BenchDesigner &benchDesigner(const QString &userid, const QString &font)
{
    static BenchDesigner *made = nullptr;
    if (!made) {
        made = new BenchDesigner(userid, font);
        qAddPostRoutine([] {
            delete made;
            made = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *made;
}
