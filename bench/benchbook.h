#pragma once

// A saved book for the benchmarks that open one in the designer: each page
// (the first the cover) of 420 × 297 holds objects boxes of width × 80 on a
// grid of columns, pitch apart across and 90 down; every third a text box
// in the predefined font, the others empty photo boxes. Written into the
// data folder's PROJECTS as name; returns the file's path.
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "usession.h"

#include <QDir>
#include <QString>

inline QString writeBenchBook(const QString &name, int pages, int objects, int columns, float pitch, float width)
{
    TBasedocument doc;
    doc.AddFont("Lato", "Lato-Regular.ttf", 1, false, false);
    for (int p = 0; p < pages; ++p) {
        auto *page = new TBasePage(nullptr);
        page->FDocWidth = 420;
        page->FDocHeight = 297;
        page->Fistapa = p == 0;
        for (int i = 0; i < objects; ++i) {
            TBaseshape *s = nullptr;
            if (i % 3 == 0) {
                auto *memo = new TbaseMemo(nullptr);
                memo->ftext = QStringLiteral("Página %1").arg(p);
                memo->ffontname = "Lato";
                memo->ffontsize = 12;
                s = memo;
            } else {
                s = new TbaseImage(nullptr);
            }
            s->FDocLeft = 10 + pitch * float(i % columns);
            s->FDocTop = 20 + 90 * float(i / columns);
            s->FDocWidth = width;
            s->FDocHeight = 80;
            page->LShapes.append(s);
        }
        doc.LPagesInfo.append(page);
    }
    QDir().mkpath(TSession::GetAppDir() + "PROJECTS");
    const QString path = TSession::GetAppDir() + QStringLiteral("PROJECTS/") + name;
    TProjectSessionData data;
    data.projectname = "Bench";
    doc.savetofile(path, data, QString(), 0);
    return path;
}
