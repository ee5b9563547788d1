// The property panels' edits, each timed until the page view has painted
// the box again, against their floors timed in the same iteration:
//  - a crop drag of 60 steps in the image panel on the working copy of a
//    24-megapixel photo (the rectangle follows the pointer over the preview
//    at each step; let go, it crops the photo and the box is painted anew),
//    against TCrop.Apply of the same 60 crops at the box's size;
//  - 100 characters typed into a 2,000-character text through the text
//    panel, against DrawTextInRect of each of the 100 states.
// The ratio of the medians is printed (goals: 1.3 and 1.5).
#include "benchmedian.h"
#include "benchphoto.h"
#include "qtbenchmain.h"
#include "benchdesigner.h"

#include "designerviewport.h"
#include "textcalendarkinds.h"
#include "ubasedocument.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubookform.h"
#include "ubasefmxdtp.h"
#include "ucrop.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "udtptextutils.h"
#include "uhttputil.h"
#include "uselection.h"
#include "usession.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwndimaprops.h"
#include "uwndmaquetador.h"
#include "uwndtextprops.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using Designer = BenchDesigner;

// The directory is made at the first call, which comes from main, and stays until the static is
// destroyed at exit, so one directory serves the whole run.
QTemporaryDir &dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

// Both benchmarks take their designer from here, with the same font family that openBook gives to
// its document and its text.
Designer &designer()
{
    return benchDesigner(QStringLiteral("ADMIN"), QStringLiteral("Liberation Sans"));
}

QString longText()
{
    static const QString words[] = {"fotografía", "viaje", "verano", "con", "la", "familia", "en", "Mallorca",
                                    "recuerdos", "del", "año", "playa", "montaña", "y", "amigos"};
    QString t;
    int i = 1;
    while (t.size() < 2000) {
        t += words[i % 15] + QLatin1Char(' ');
        i = i * 7 + 3;
    }
    // Whole words are added until the length reaches 2000 or passes it, so the last one may stick
    // out; the cut makes the length exactly 2000.
    return t.left(2000);
}

// A spread with a photo of 6000 x 4000 pixels and a text of 2,000
// characters, opened in the designer.
void openBook(Designer &d)
{
    // QImage::save makes no folders, so the path has to exist first. It also creates PROJECTS,
    // where BENCH.xml is written further down.
    QDir().mkpath(TSession::GetAppDir() + "PROJECTS/BENCH");
    gradientPhoto(6000, 4000).save(TSession::GetAppDir() + "PROJECTS/BENCH/photo.jpg", "JPG", 90);
    TBasedocument doc;
    doc.AddFont("Liberation Sans", "LiberationSans-Regular.ttf", 1, false, false);
    auto *page = new TBasePage(nullptr);
    page->FDocWidth = 600;
    page->FDocHeight = 300;
    auto *ima = new TbaseImage(nullptr);
    ima->ffilename = "photo.jpg";
    ima->FImaInfo->origin = ro_user;
    ima->FDocLeft = 20;
    ima->FDocTop = 20;
    // 240 x 160 has the 3:2 proportion of the 6000 x 4000 photo, so the whole picture fits the box
    // undistorted.
    ima->FDocWidth = 240;
    ima->FDocHeight = 160;
    page->LShapes.append(ima);
    auto *memo = new TbaseMemo(nullptr);
    memo->ftext = longText();
    memo->ffontname = "Liberation Sans";
    memo->ffontsize = 9;
    memo->FWordWrap = true;
    memo->FDocLeft = 320;
    memo->FDocTop = 20;
    memo->FDocWidth = 120;
    memo->FDocHeight = 160;
    page->LShapes.append(memo);
    doc.LPagesInfo.append(page);
    const QString path = TSession::GetAppDir() + QStringLiteral("PROJECTS/BENCH.xml");
    TProjectSessionData data;
    data.projectname = "Bench";
    doc.savetofile(path, data, QString(), 0);
    // LoadInternal takes no path: the file has to be saved and named in the session's current
    // project before the call.
    TSession::instance()->currentproj->filename = path;
    d.designer->LoadInternal();
    d.designer->MoveToPage(d.designer->doc->GetPage(0));
    d.designer->PageIndexChanged();
    // Events queued by the opening are handled here, before a benchmark starts its clock.
    QCoreApplication::processEvents();
}

// Gives the first object, in the order of GetDtpShapes, whose dynamic type is T or derives from
// it, and nullptr when the page has none; the callers test for that and skip the benchmark. The
// page's object is returned itself, not a copy.
template<class T>
T *firstOf(TDtpPage *page)
{
    for (TDtpShape *s : page->GetDtpShapes())
        if (auto *t = dynamic_cast<T *>(s))
            return t;
    return nullptr;
}

// The view paints the part of the viewport the box covers, as a repaint
// of that box does.
void paintBox(DesignerViewport *view, TDtpShape *s, QImage &surface)
{
    TBaseFMXDtp *c = s->control();
    // The box goes from its own coordinates to the scene and then to viewport pixels, and is
    // clipped to what the view shows. It has to be at least partly in view: an empty intersection
    // is a null rectangle, which QGraphicsView::render takes to mean the whole viewport.
    const QRect r = view->mapFromScene(c->mapToScene(c->boundingRect())).boundingRect() & view->viewport()->rect();
    QPainter p(&surface);
    // Source and target have the same size, so nothing is scaled: a box of 300 x 200 at (150, 80)
    // in the viewport lands at (0, 0) of the surface, still 300 x 200.
    view->render(&p, QRectF(QPointF(0, 0), QSizeF(r.size())), r);
}

// Each benchmark leaves its medians here for main to print after the run. They stay 0 when a
// benchmark is filtered out or skipped.
double g_cropMs = 0, g_applyMs = 0, g_typeMs = 0, g_layoutMs = 0;

void BM_CropDragInTheImagePanel(benchmark::State &state)
{
    Designer &d = designer();
    // Either benchmark can run alone through a filter, so each opens the book if the other has
    // not. When both run they share one document, and the second finds it as the first left it.
    if (!d.designer->doc || d.designer->doc->PageCount() == 0)
        openBook(d);
    TDtpPage *page = d.designer->doc->GetPage(0);
    auto *image = firstOf<TDtpImage>(page);
    if (!image) {
        state.SkipWithError("no photo");
        return;
    }
    page->setCurrentShape(image);
    QCoreApplication::processEvents();
    TWNDImaprops *panel = d.designer->WNDImaprops;
    TSelection *sel = panel->Sel();
    DesignerViewport *view = d.designer->IViewPortBack();
    QImage surface(view->viewport()->size(), QImage::Format_RGB32);
    const float dpi = d.designer->doc->DocDpi();
    // The preview area's size in pixels is read after the selection's events are handled. A drag
    // within it, for W = 300, ends at i = 59 with left = 118 and a width of 180: the right edge at
    // 298 stays inside.
    const float W = float(sel->parentWidget()->width()), H = float(sel->parentWidget()->height());
    std::vector<double> ours, floor;
    for (auto _ : state) {
        // Each iteration starts from the same rectangle, put back before the clock starts.
        sel->SetBounds(0, 0, W * 0.6f, H * 0.6f);
        QElapsedTimer t;
        t.start();
        // The rectangle follows the pointer and is painted over the
        // preview at every step; letting it go crops the photo, which the
        // page then paints.
        QImage preview(panel->Ima()->size(), QImage::Format_RGB32);
        for (int i = 0; i < 60; ++i) {
            sel->SetBounds(W * 0.4f * i / 60, H * 0.4f * i / 60, W * 0.6f, H * 0.6f);
            // No mouse is involved: the handlers are called directly, OnTrack after each move and
            // OnChange once, with the last bounds.
            sel->OnTrack(sel);
            panel->Ima()->render(&preview);
        }
        sel->OnChange(sel);
        paintBox(view, image, surface);
        ours.push_back(elapsedMs(t));
        // Fetched between the two timings, so neither side pays for it.
        const QImage source = image->GetBitmapSource();
        t.restart();
        for (int i = 0; i < 60; ++i) {
            Tbasecrop c;
            // Starting from the photo's own crop keeps its other settings; only the rectangle is
            // replaced, by the drag's positions as fractions: i = 30 gives x = 0.2 where the drag
            // had 0.2 * W.
            c.assign(image->crop());
            c.x = 0.4f * i / 60;
            c.y = 0.4f * i / 60;
            c.w = 0.6f;
            c.h = 0.6f;
            QImage out;
            TValues v;
            TCrop().Apply(c, source, out, image->DocWidth(), image->DocHeight(), nullptr, false, false, false, false,
                          dpi, v);
            benchmark::DoNotOptimize(out.constBits());
        }
        floor.push_back(elapsedMs(t));
    }
    g_cropMs = median(ours);
    g_applyMs = median(floor);
    // The library's own time covers both sides of an iteration, so the comparison has to be read
    // from these counters. A floor of 0 gives ratio 0 instead of a division by zero.
    state.counters["apply_ms"] = g_applyMs;
    state.counters["ratio"] = g_applyMs > 0 ? g_cropMs / g_applyMs : 0;
}

void BM_TypingInTheTextPanel(benchmark::State &state)
{
    Designer &d = designer();
    if (!d.designer->doc || d.designer->doc->PageCount() == 0)
        openBook(d);
    TDtpPage *page = d.designer->doc->GetPage(0);
    auto *memo = firstOf<TDtpMemo>(page);
    if (!memo) {
        state.SkipWithError("no text");
        return;
    }
    page->setCurrentShape(memo);
    QCoreApplication::processEvents();
    TWNDTextProps *panel = d.designer->WNDTextProps;
    QPlainTextEdit *edit = panel->MText();
    DesignerViewport *view = d.designer->IViewPortBack();
    QImage surface(view->viewport()->size(), QImage::Format_RGB32);
    const float dpi = d.designer->doc->DocDpi();
    TextLayout layout;
    std::vector<double> ours, floor;
    for (auto _ : state) {
        // The text goes back to 2000 characters, or each iteration would start 100 longer than the
        // one before. The panel is given the memo after that, so that it shows the restored text.
        memo->setText(longText());
        panel->settext(memo);
        QTextCursor cur = edit->textCursor();
        cur.movePosition(QTextCursor::End);
        // textCursor() returns a copy; moving it has no effect on the editor until it is set back.
        edit->setTextCursor(cur);
        QStringList states;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 100; ++i) {
            edit->insertPlainText(QString(QChar(u'a' + i % 26)));
            paintBox(view, memo, surface);
            // Read from the memo and not from the editor, so the floor lays out the very texts the
            // box was painted with.
            states << memo->Text();
        }
        ours.push_back(elapsedMs(t));
        // The box is in millimetres: at 96 dpi, 120 mm would give 120 / 25.4 * 96 = 453.5, rounded
        // to 454 pixels.
        QImage bm(qRound(memo->DocWidth() / 25.4 * dpi), qRound(memo->DocHeight() / 25.4 * dpi),
                  QImage::Format_ARGB32_Premultiplied);
        t.restart();
        for (const QString &text : states) {
            // The same image serves every state; without the clearing each text would be drawn
            // over the previous ones.
            bm.fill(Qt::transparent);
            TextRectParams p;
            p.width = memo->DocWidth();
            p.height = memo->DocHeight();
            p.text = text;
            p.dpi = dpi;
            p.fontName = memo->FontName();
            p.fontSize = memo->FontSize();
            p.wordWrap = true;
            TextRectOutcome out;
            QList<TColumn *> cols = renderTextInRect(layout, &bm, p, out);
            benchmark::DoNotOptimize(cols.size());
            // The columns come back as raw pointers, so they are handed over here before the next
            // state; this counts in the floor's time.
            ClearColumns(cols);
        }
        floor.push_back(elapsedMs(t));
    }
    g_typeMs = median(ours);
    g_layoutMs = median(floor);
    state.counters["layout_ms"] = g_layoutMs;
    state.counters["ratio"] = g_layoutMs > 0 ? g_typeMs / g_layoutMs : 0;
}

} // namespace

// The iteration count is fixed and odd, so the sorted times have a middle one.
BENCHMARK(BM_CropDragInTheImagePanel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypingInTheTextPanel)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // Has to come before the run, since the session and openBook's files depend on the data folder
    // in use by then.
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    if (g_applyMs > 0)
        std::printf("crop drag of 60 steps until painted %.1f ms, TCrop.Apply of the same crops %.1f ms, ratio %.2f "
                    "(goal <= 1.3)\n",
                    g_cropMs, g_applyMs, g_cropMs / g_applyMs);
    if (g_layoutMs > 0)
        std::printf("100 characters typed until painted %.1f ms, DrawTextInRect of each state %.1f ms, ratio %.2f "
                    "(goal <= 1.5)\n",
                    g_typeMs, g_layoutMs, g_typeMs / g_layoutMs);
    // A ratio above its goal is only printed; the exit code is the one the run returned.
    return code;
}
