// A photo from the gallery dragged over one of ten photos of a page: the
// image's enter (save its state, decode the dragged picture, crop it, draw
// it over the old look) and leave (put everything back), against the floor
// of decoding the same file, one TCrop::Apply and one QPainter::drawImage.
// A single-page template dragged over a spread of ten photos, its pointer
// crossing the middle: the page rebuilt from its saved model and the
// template put on the other half, against rebuilding the same page from its
// saved "pag" element.
#include "benchphoto.h"
#include "benchmedian.h"
#include "imageloader.h"
#include "templatedroppage.h"
#include "ucrop.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"

#include <QApplication>
#include <QDir>
#include <QBuffer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A document at 96 dpi on an offscreen scene.
struct DocumentOnScene
{
    DocumentOnScene() { doc->setDocDpi(96); }

    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 1700, 1200, Qt::NoPen);
    std::unique_ptr<TdtpDocument> doc = std::make_unique<TdtpDocument>(container);
};

// Made at the first run of a benchmark that uses it, kept for the others.
template<class T>
T &madeOnce()
{
    static T p;
    return p;
}

// Ten photos of 90 x 65 mm on a 420 x 297 mm page at 96 dpi; the dragged
// photo is a working copy (1208 x 805 JPEG) in a gallery folder.
struct DropPage : DocumentOnScene
{
    DropPage()
    {
        page = doc->NewPage(pe_all, false);
        page->SetSize(420, 297, true);
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        gradientPhoto(1208, 805).save(&b, "JPG");
        for (int i = 0; i < 10; ++i) {
            auto *image = static_cast<TDtpImage *>(page->NewShape("TDtpImage"));
            image->setdocbounds(10 + (i % 4) * 100, 10 + (i / 4) * 95, 90, 65, 0, false);
            b.seek(0);
            image->LoadImageFromStream(&b, "p.jpg", false, false, {}, QString(), nullptr);
            image->control();
            images << image;
        }
        doc->setCurrentpage(page);
        file = dir.filePath("dragged.jpg");
        gradientPhoto(1208, 805).save(file, "JPG");
        thumb.ffilename = file;
        thumb.isuserowner = true;
    }

    TDtpPage *page = nullptr;
    QList<TDtpImage *> images;
    QTemporaryDir dir;
    QString file;
    DragPayload thumb{DragPayloadKind::photo};
};

void BM_PhotoPreviewEnterAndLeave(benchmark::State &state)
{
    DropPage &p = madeOnce<DropPage>();
    TDtpImage *target = p.images[5];
    TDragSourceMime data(&p.thumb);
    for (auto _ : state) {
        target->ControlDragEnter(target, &data, QPointF(40, 40));
        if (!target->dragInfo())
            state.SkipWithError("the preview was not built");
        target->ControlDragLeave(target);
    }
}

void BM_PhotoPreviewFloor(benchmark::State &state)
{
    DropPage &p = madeOnce<DropPage>();
    TDtpImage *target = p.images[5];
    const QPoint size = target->getScreenPix();
    Tbasecrop c;
    TValues v;
    QImage canvas(size.x(), size.y(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QImage P;
        LoadImageFromDirOrCache(p.file, P, false);
        QImage O;
        TCrop().Apply(c, P.convertToFormat(QImage::Format_ARGB32_Premultiplied), O, size.x(), size.y(), nullptr, false,
                      true, false, false, 96, v);
        QPainter painter(&canvas);
        painter.setOpacity(0.75);
        painter.drawImage(QRectF(canvas.rect()), O);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// A 400 x 200 mm spread of ten photos (five a half, each a 1208 x 805 JPEG
// of the project) and a catalogue template of a 200 x 200 mm page with four
// empty photo frames, known as a single-page one: its preview follows the
// pointer from half to half.
struct TemplateSpread : DocumentOnScene
{
    TemplateSpread()
    {
        TSession *s = TSession::instance();
        s->prod = &prod;
        s->currentproj->filename = home.filePath("PROJECTS/P1.xml");
        const QString dirImas = s->GetDirImas();
        QDir().mkpath(dirImas);
        spread = modelBuiltPage(*doc, 400, 200);
        doc->setCurrentpage(spread);
        const QImage photo = gradientPhoto(1208, 805);
        for (int i = 0; i < 10; ++i) {
            auto *image =
                addListedShape<TDtpImage>(spread, "TDtpImage", 10 + (i % 5) * 78, 20 + (i / 5) * 90, 70, 50);
            const QString file = dirImas + QStringLiteral("p%1.jpg").arg(i);
            photo.save(file, "JPG");
            Timainfo user;
            user.origin = ro_user;
            image->LoadImageFromFile(file, true, false, {}, QString(), false, &user, true, false);
        }
        TBasePage *T = storedTemplatePage(
            *doc, 200, 200,
            {QRectF(10, 10, 85, 60), QRectF(105, 10, 85, 60), QRectF(10, 110, 85, 60), QRectF(105, 110, 85, 60)});
        T->data = &tpl;
        tpl.name = QStringLiteral("T1");
        tpl.L.append(T);
        s->Lcostemplates.fromprod.Lsimples.append(&tpl);
        thumb.TagObject = T;
        spread->resetchangecounter();
        doc->ClearUndos();
    }

    // The session goes with the spread, while Qt is still up; the template
    // is the spread's, not the session's.
    ~TemplateSpread()
    {
        TSession::instance()->Lcostemplates.fromprod.Lsimples.removeAll(&tpl);
        TSession::instance()->prod = nullptr;
        TSession::FreeAndNilInstance();
    }

    QPointF atPageX(float mm) const { return {mm / 25.4 * doc->DocDpi(), 20}; }

    // Before the session: its data folder is this one.
    QTemporaryDir home;
    bool homeSet = qputenv("XDG_DATA_HOME", home.path().toUtf8());
    TWebproduct prod;
    TWebtemplate tpl;
    TDtpPage *spread = nullptr;
    DragPayload thumb{DragPayloadKind::templatePage};
};

// Both sides timed in every iteration, one after the other, so that the
// shared machine's load falls on both alike; the counters give the medians
// and their ratio.
void BM_TemplateHalfSwitchOnOver(benchmark::State &state)
{
    TemplateSpread p;
    TDtpImage *bg = p.spread->backgroundL();
    TDragSourceMime data(&p.thumb);
    bg->ControlDragEnter(bg, &data, p.atPageX(50));
    if (!bg->dragInfo() || bg->dragInfo()->FDragtemplateData->pos != pp_left) {
        state.SkipWithError("no single-page template preview");
        return;
    }
    const TDragtemplateInfo &t = *bg->dragInfo()->FDragtemplateData;
    // The floor reads the page's own saved element, as the switch does.
    const XmlDocument &saved = *t.Doc;
    std::vector<double> ours, floor;
    bool right = false;
    for (auto _ : state) {
        right = !right;
        QElapsedTimer timer;
        timer.start();
        Qt::DropAction op = Qt::MoveAction;
        bg->ControlDragOver(bg, &data, p.atPageX(right ? 300 : 50), op);
        ours.push_back(elapsedMs(timer));
        if (t.pos != (right ? pp_right : pp_left))
            state.SkipWithError("the preview did not switch halves");

        // The floor on a scratch page of the same document, so that the
        // preview stays as it is.
        TDtpPage *scratch = p.doc->NewPage(pe_all, false);
        timer.restart();
        scratch->loadfromnode(saved.documentElement().firstChild("pag"), false, true, false, false, nullptr, nullptr,
                              pp_both, false, false, false, QPointF(), false, nullptr, false, QString());
        floor.push_back(elapsedMs(timer));
        int pictures = 0;
        for (TDtpShape *sh : scratch->GetDtpShapes())
            if (auto *i = dynamic_cast<TDtpImage *>(sh); i && !i->GetBitmap().isNull())
                ++pictures;
        if (pictures != 10)
            state.SkipWithError("the rebuilt page lacks its pictures");
        p.doc->delpage(scratch);
    }
    bg->ControlDragLeave(bg);
    const double o = median(ours), f = median(floor);
    state.counters["switch_ms"] = o;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}

} // namespace

BENCHMARK(BM_TemplateHalfSwitchOnOver)->Unit(benchmark::kMillisecond)->Iterations(31);
BENCHMARK(BM_PhotoPreviewEnterAndLeave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoPreviewFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
