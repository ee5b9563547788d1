// Adding pages: AddPagesBeforeLast of 20 spreads from a downloaded template
// (its pages and its thumbnail pack on disk), against the floor of loading the same 20 template pages into new pages of
// the document (goal: within 1.5). The template gallery: LoadTemplates of a
// 300-page collection from its unpacked thumbnails until the column has
// painted, against decoding the 300 JPEGs (goal: within 1.3), both timed by
// BenchTimer (BENCH_CPU_TIME counts the process's time, the loader thread's
// included, instead of the wall's on a shared machine). And the
// layout part of a product change of a 60-page book (every page recorded,
// resized and re-placed), reported as is.
#include "benchmedian.h"
#include "qtbenchmain.h"
#include "benchdesigner.h"

#include "pagelayout.h"
#include "thumbrecords.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "ufrmproducts.h"
#include "ufrmtemplatesshow.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebtemplate.h"
#include "thumbwidgets.h"
#include "uwndtemplatethumb.h"
#include "xmldom.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>

namespace {

QTemporaryDir &dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

BenchDesigner &designer()
{
    return benchDesigner(QStringLiteral("ADMIN"), QStringLiteral("Lato"));
}

// A template of n spread pages of 12 photo slots and 4 texts.
TWebtemplate *spreadTemplate(const QString &name, int n)
{
    auto *t = new TWebtemplate;
    t->name = name;
    t->id = name;
    t->date = QStringLiteral("1");
    for (int p = 0; p < n; ++p) {
        auto *page = new TBasePage(t);
        page->FDocWidth = 600;
        page->FDocHeight = 300;
        for (int i = 0; i < 16; ++i) {
            TBaseshape *s = i % 4 == 3 ? static_cast<TBaseshape *>(new TbaseMemo(nullptr))
                                       : static_cast<TBaseshape *>(new TbaseImage(nullptr));
            s->FDocLeft = 10 + 70 * (i % 8);
            s->FDocTop = 20 + 130 * (i / 8);
            s->FDocWidth = 60;
            s->FDocHeight = 110;
            page->LShapes.append(s);
        }
        t->L.append(page);
    }
    return t;
}

QString writeCoverOnlyBook()
{
    TBasedocument doc;
    auto *cover = new TBasePage(nullptr);
    cover->FDocWidth = 430;
    cover->FDocHeight = 300;
    cover->Fistapa = true;
    doc.LPagesInfo.append(cover);
    QDir().mkpath(TSession::GetAppDir() + "PROJECTS");
    const QString path = TSession::GetAppDir() + QStringLiteral("PROJECTS/PAGES.xml");
    TProjectSessionData data;
    data.projectname = "Bench";
    doc.savetofile(path, data, QString(), 0);
    return path;
}

double g_addMs = 0, g_loadMs = 0, g_columnMs = 0, g_decodeMs = 0, g_changeMs = 0;

void BM_AddTwentySpreads(benchmark::State &state)
{
    BenchDesigner &d = designer();
    TSession *s = TSession::instance();
    s->Lcostemplates.fromtheme.LDobles = {spreadTemplate(QStringLiteral("BENCHSPREADS"), 20)};
    TWebtemplate *spreads = s->Lcostemplates.fromtheme.LDobles.first();
    const QList<TBasePage *> pages = spreads->L;
    // A downloaded template comes with its thumbnail pack: one picture per page.
    {
        QDir().mkpath(TFrmTemplatesShow::colecFolder(spreads));
        QImage im(300, 150, QImage::Format_RGB32);
        im.fill(QColor(90, 120, 150));
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        im.save(&b, "JPG", 80);
        QByteArray pack;
        for (int i = 0; i < pages.size(); ++i)
            pack += thumbRecord(jpeg);
        QFile f(TFrmTemplatesShow::colecPack(spreads));
        f.open(QIODevice::WriteOnly);
        f.write(pack);
    }
    const QString book = writeCoverOnlyBook();
    std::vector<double> ours, floor;
    for (auto _ : state) {
        s->currentproj->filename = book;
        d.designer->reloaddoc = true;
        if (!d.designer->Init()) {
            state.SkipWithError("the book did not open");
            break;
        }
        TdtpDocument *doc = d.designer->doc.get();
        QElapsedTimer t;
        t.start();
        d.designer->AddPagesBeforeLast(20, false);
        ours.push_back(elapsedMs(t));
        // The floor: the same 20 pages loaded into new pages.
        t.restart();
        for (TBasePage *source : pages) {
            TDtpPage *page = doc->NewPage(pe_all, false);
            XmlDocument x;
            const XmlNode pag = source->savetonode(x.createDocumentElement("xml"), false, {}, s->userid);
            page->loadfromnode(pag, true, true, true, true, nullptr, nullptr, pp_both, true, true, true, QPointF(),
                               false, nullptr, true, QString());
            page->Lowres();
        }
        floor.push_back(elapsedMs(t));
        d.designer->CloseDocument();
    }
    g_addMs = median(ours);
    g_loadMs = median(floor);
    state.counters["floor_ms"] = g_loadMs;
    state.counters["ratio"] = g_loadMs > 0 ? g_addMs / g_loadMs : 0;
}

void BM_ColumnOf300Templates(benchmark::State &state)
{
    // The session's image loader reads the thumbnails.
    designer();
    TSession *s = TSession::instance();
    TWebproduct product;
    product.manual_info.templatesfromprod_cos = true;
    product.auto_info.templatesfromprod_cos = true;
    TWebproduct *before = s->prod;
    s->prod = &product;
    TWebtemplate *t = spreadTemplate(QStringLiteral("BENCHCOLUMN"), 300);
    s->Lcostemplates.fromprod.LDobles = {t};
    const QString folder = TFrmTemplatesShow::colecFolder(t);
    QDir().mkpath(folder + "THUMBS");
    QImage im(200, 100, QImage::Format_RGB32);
    im.fill(QColor(120, 140, 160));
    QStringList files;
    QByteArray pack;
    for (int i = 0; i < 300; ++i) {
        files << TFrmTemplatesShow::colecThumb(t, i);
        im.save(files.last(), "JPG", 50);
        QFile f(files.last());
        f.open(QIODevice::ReadOnly);
        pack += thumbRecord(f.readAll());
    }
    // The pack the thumbnails came from, as the gallery keeps it.
    {
        QFile f(TFrmTemplatesShow::colecPack(t));
        f.open(QIODevice::WriteOnly);
        f.write(pack);
    }
    TdtpDocument doc(nullptr);
    TFrmTemplatesShow gallery;
    gallery.resize(262, 640);
    gallery.show();
    gallery.Init(false, &doc);
    // A spread is current, as the designer tells the gallery, and the
    // customer ticks the collection.
    gallery.Filtre(false, true);
    for (QCheckBox *c : gallery.findChildren<QCheckBox *>())
        if (!c->isHidden())
            c->setChecked(true);
    QImage surface(gallery.SBTemplates()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ours, floor;
    for (auto _ : state) {
        BenchTimer timer;
        timer.start();
        gallery.LoadTemplates();
        // A scroll through the column, a screenful at a time: the area paints
        // the thumbnails in view, each hands its file to the session's image
        // loader at its first paint; the column is done once every picture
        // is in and painted.
        const QList<TWindowLesstemplatethumb *> shown = gallery.shownTemplates();
        if (shown.size() != 300) {
            state.SkipWithError(("the column shows " + std::to_string(shown.size()) + " templates").c_str());
            break;
        }
        const auto scrollThrough = [&gallery, &surface] {
            QWidget *area = gallery.SBTemplates();
            const float length = gallery.ReAlignSBTemplates(false);
            for (float y = 0; y < length; y += float(area->height())) {
                gallery.ofy = y;
                gallery.ReAlignSBTemplates(false);
                area->render(&surface);
            }
            gallery.ofy = 0;
            gallery.ReAlignSBTemplates(false);
        };
        scrollThrough();
        const auto waiting = [&shown] {
            for (const TWindowLesstemplatethumb *th : shown)
                if (th->pendingJob())
                    return true;
            return false;
        };
        // The wait sleeps in the event loop as the program's does: a polling
        // loop would take the pinned core from the loader it waits for. The
        // timer only bounds a sleep that no event would end.
        QTimer wake;
        wake.start(20);
        while (waiting())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        wake.stop();
        scrollThrough();
        ours.push_back(elapsedMs(timer));
        const bool allPainted = std::all_of(shown.begin(), shown.end(), [&im](TWindowLesstemplatethumb *th) {
            return th->loaded() && th->getbm().size() == im.size();
        });
        if (!allPainted) {
            state.SkipWithError("a thumbnail was not painted with its picture");
            break;
        }
        timer.restart();
        for (const QString &f : files) {
            QImage decoded(f);
            benchmark::DoNotOptimize(decoded.bits());
        }
        floor.push_back(elapsedMs(timer));
    }
    g_columnMs = median(ours);
    g_decodeMs = median(floor);
    state.counters["floor_ms"] = g_decodeMs;
    state.counters["ratio"] = g_decodeMs > 0 ? g_columnMs / g_decodeMs : 0;
    s->prod = before;
}

void BM_ProductChangeLayoutOf60Pages(benchmark::State &state)
{
    TdtpDocument doc(nullptr);
    TWebtemplate *t = spreadTemplate(QStringLiteral("BENCHCHANGE"), 1);
    XmlDocument x;
    const XmlNode pag = t->L.first()->savetonode(x.createDocumentElement("xml"), false, {}, QString());
    for (int i = 0; i < 60; ++i) {
        TDtpPage *page = doc.NewPage(pe_all, false);
        page->loadfromnode(pag, true, false, true, true, nullptr, nullptr, pp_both, true, true, true, QPointF(), false,
                           nullptr, true, QString());
    }
    std::vector<double> ours;
    bool larger = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<TDeletePagesInfo>> infos;
        for (int i = 0; i < doc.PageCount(); ++i)
            infos.push_back(TFrmProducts::CapturePageLayout(doc.GetPage(i)));
        for (int i = 0; i < doc.PageCount(); ++i) {
            doc.GetPage(i)->SetSize(larger ? 800 : 600, larger ? 400 : 300, false);
            TFrmProducts::RestorePageLayout(doc.GetPage(i), std::move(infos[i]));
        }
        ours.push_back(elapsedMs(timer));
        larger = !larger;
    }
    g_changeMs = median(ours);
    delete t;
}

} // namespace

BENCHMARK(BM_AddTwentySpreads)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ColumnOf300Templates)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ProductChangeLayoutOf60Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    if (g_loadMs > 0)
        std::printf("20 spreads added %.1f ms, the 20 template pages loaded %.1f ms, ratio %.2f (goal <= 1.5)\n", g_addMs,
                    g_loadMs, g_addMs / g_loadMs);
    if (g_decodeMs > 0)
        std::printf("column of 300 templates %.1f ms, 300 thumbnails decoded %.1f ms, ratio %.2f (goal <= 1.3)\n",
                    g_columnMs, g_decodeMs, g_columnMs / g_decodeMs);
    if (g_changeMs > 0)
        std::printf("product change layout of a 60-page book %.1f ms\n", g_changeMs);
    return code;
}
