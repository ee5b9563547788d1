// Sequences of customer actions on the panels' book in the shown designer:
// clicks on objects (also on other pages), the colour windows with quick
// picks, "Aceptar" and "Cancelar", the size and border boxes ended with
// Return, Tab or a click elsewhere, typing, a page dragged in the strip, a
// photo moved in its box on the page, cropped and zoomed in the image
// panel, photos, backgrounds and cliparts dragged from the galleries onto
// the page, Undo, Redo and a save with the project opened again. After
// every action: Undo and Redo are enabled exactly when there is a step to
// take back or forward, taking one never shows an error, the project counts
// as modified whenever the pages show otherwise than at the last save (and
// as unmodified when neither the pages shown nor their models differ), and
// a project saved and opened again shows what the screen showed. A handful
// of fixed seeds make the sequences, each action on an object it applies
// to; a failing one is cut down and printed, shortest first.
#include "designerscenes.h"
#include "panelscenes.h"

#include "imagecompare.h"
#include "ufrmimasshow.h"
#include "ufrmresourcesshow.h"
#include "uselection.h"
#include "uwebacabado.h"
#include "uwebclipart.h"
#include "uwebfont.h"
#include "uwebfondo.h"
#include "uwebproduct.h"
#include "uwndclipartprops.h"
#include "uwndcolor.h"
#include "uwndimagethumb.h"
#include "uwndiniciorexit.h"
#include "uwndpagethumb.h"
#include "uwndpageoptions.h"
#include "uwndpalete.h"
#include "uwndredeye.h"
#include "uwndsave.h"
#include "uwndsaveexit.h"
#include "windowregistry.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <random>

using namespace panelscenes;

namespace {

enum class Kind {
    click,
    textColour,
    textFill,
    textBorder,
    photoBorder,
    backgroundFill,
    sizeBox,
    borderBox,
    borderSwitch,
    typing,
    pageMove,
    photoMove,
    crop,
    zoom,
    dropPhoto,
    dropBackground,
    dropClipart,
    font,
    alignment,
    toFront,
    toBack,
    numbering,
    photoEffect,
    undo,
    redo,
    save,
    saveReopen
};
constexpr int kindCount = int(Kind::saveReopen) + 1;
const char *const kindNames[kindCount] = {"click",
                                          "text colour window",
                                          "text fill window",
                                          "text border window",
                                          "photo border window",
                                          "background fill window",
                                          "size box",
                                          "border box",
                                          "border switch",
                                          "typing",
                                          "page moved in the strip",
                                          "photo moved in its box",
                                          "crop",
                                          "zoom",
                                          "photo dropped",
                                          "background dropped",
                                          "clipart dropped",
                                          "font",
                                          "alignment",
                                          "brought to the front",
                                          "sent to the back",
                                          "page numbering",
                                          "photo effect",
                                          "Undo",
                                          "Redo",
                                          "saved",
                                          "saved and opened again"};

enum class Ending { ret, tab, leave };
const char *const endingNames[] = {"Return", "Tab", "a click elsewhere"};

// The alignments of the text panel, the numberings of the page options and
// the retouch editor's effects, by variant.
const char *const alignButtons[] = {"BAlignLeft", "BAlignHCenter", "BAlignRight", "BAlignJustified"};
const char *const alignNames[] = {"left", "centred", "right", "justified"};
const char *const numberingNames[] = {"no numbers", "numbers centred below", "numbers at the outer edges"};
const char *const effectButtons[] = {"BSepia", "BBAW"};
const char *const effectNames[] = {"sepia", "black and white"};

// The pictures the galleries offer for dropping.
const char *const photoFiles[] = {"playa.jpg", "montana.jpg"};
const char *const backgroundFiles[] = {"arena.jpg", "cielo.jpg"};
const char *const clipartFiles[] = {"luna.png", "sol.png"};

struct Action
{
    Kind kind = Kind::click;
    QString target;     // the object it applies to, clicked first; empty: the one selected
    QString picks;      // colour windows: "o" the marked swatch, "1".."3" other swatches
    bool accept = true; // colour windows: "Aceptar" or "Cancelar"
    bool same = true;   // boxes: the value shown typed again, or a new one
    Ending ending{};    // boxes
    int variant = 0;    // photo moves: the way; crops and zooms: the control; drops: the picture

    std::string text() const
    {
        const std::string id = target.toStdString();
        const std::string on = target.isEmpty() ? std::string() : " on " + id;
        switch (kind) {
        case Kind::click:
            return "click " + id;
        case Kind::textColour:
        case Kind::textFill:
        case Kind::textBorder:
        case Kind::photoBorder:
        case Kind::backgroundFill:
            return std::string(kindNames[int(kind)]) + on + ", picks \"" + picks.toStdString() + "\", " +
                   (accept ? "Aceptar" : "Cancelar");
        case Kind::sizeBox:
            return "size box" + on + (same ? " at the same size" : " at 30") + ", " + endingNames[int(ending)];
        case Kind::borderBox:
            return "border box" + on + (same ? " at the same width" : " at 3") + ", " + endingNames[int(ending)];
        case Kind::borderSwitch:
            return "border switch clicked" + on;
        case Kind::typing:
            return "typing \" x\"" + on;
        case Kind::pageMove:
            return "page strip: \"Páginas 1-2\" dragged onto \"Páginas 5-6\"";
        case Kind::photoMove:
            return "photo of " + id + " dragged " + (variant ? "right" : "left") + " in its box on the page";
        case Kind::crop: {
            static const char *const how[] = {"crop rectangle dragged left in the image panel",
                                              "crop rectangle dragged right in the image panel",
                                              "crop set to the whole picture", "crop fitted to the box"};
            return how[variant] + on;
        }
        case Kind::zoom: {
            static const char *const how[] = {"zoomed in", "zoomed in twice", "zoomed out"};
            return how[variant] + on;
        }
        case Kind::dropPhoto:
            return std::string("\"") + photoFiles[variant] + "\" dragged from \"Mis fotos\" onto " + id;
        case Kind::dropBackground:
            return std::string("background \"") + backgroundFiles[variant] + "\" dragged onto the page of " + id;
        case Kind::dropClipart:
            return std::string("clipart \"") + clipartFiles[variant] + "\" dragged onto the page of " + id;
        case Kind::font:
            return "the next font but " + std::to_string(variant) + " chosen in the font list" + on;
        case Kind::alignment:
            return std::string("aligned ") + alignNames[variant] + on;
        case Kind::toFront:
            return "\"al frente\"" + (on.empty() ? std::string(" on the object selected") : on);
        case Kind::toBack:
            return "\"al fondo\"" + (on.empty() ? std::string(" on the object selected") : on);
        case Kind::numbering:
            return std::string("page options: ") + numberingNames[variant] + ", Aceptar";
        case Kind::photoEffect:
            return std::string("retouch editor: ") + effectNames[variant] + ", Aceptar" + on;
        case Kind::undo:
            return "Undo";
        case Kind::redo:
            return "Redo";
        case Kind::save:
            return "saved";
        case Kind::saveReopen:
            return "saved and opened again";
        }
        return {};
    }
};
using Sequence = std::vector<Action>;

std::string describe(const Sequence &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        out += "  " + std::to_string(i + 1) + ". " + s[i].text() + "\n";
    return out;
}

// For each kind of action: how often it was tried, took effect (changed the
// page; for a click, selected; for Undo and Redo, took a step; for a save,
// kept the project), had its change taken back by Undo and brought back by
// Redo.
struct KindFigures
{
    int tried = 0, tookEffect = 0, takenBack = 0, broughtBack = 0;
};
using Figures = std::array<KindFigures, kindCount>;

std::string table(const Figures &f)
{
    std::string out = "tried / took effect / taken back / brought back, by kind:\n";
    for (int k = 0; k < kindCount; ++k)
        out += "  " + std::string(kindNames[k]) + ": " + std::to_string(f[k].tried) + " / " +
               std::to_string(f[k].tookEffect) + " / " + std::to_string(f[k].takenBack) + " / " +
               std::to_string(f[k].broughtBack) + "\n";
    return out;
}

// Every page's model as the project file keeps it, in page order.
QList<QByteArray> projectPrint(TdtpDocument *doc)
{
    QList<QByteArray> L;
    for (int i = 0; i < doc->PageCount(); ++i)
        L << doc->GetPage(i)->snapshotxml()->toBytes();
    return L;
}

// Where two page models part: a little of each from there.
std::string whereTheyPart(const QByteArray &a, const QByteArray &b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 60);
    const qsizetype elem = a.lastIndexOf("<elem ", i);
    return "\n    in: " + a.mid(elem, 60).toStdString() + "\n    was: ..." + a.mid(from, 160).toStdString() +
           "\n    now: ..." + b.mid(from, 160).toStdString();
}

// What the project file keeps beside the pages that the customer chooses
// in the designer: the page numbering and the finishes.
QByteArray besidePrint(TdtpDocument *doc)
{
    QByteArray out = "numbering " + QByteArray::number(int(doc->PageNumeracio()));
    if (const TWebproduct *prod = TSession::instance()->prod)
        for (const TprodAcabado *pa : prod->Lacabados)
            out += " " + pa->id.toUtf8() + "=" + (pa->selected ? pa->selected->id.toUtf8() : QByteArray("-"));
    return out;
}

QByteArray pagePrint(TdtpDocument *doc)
{
    TDtpPage *p = doc->currentpage();
    return p ? p->snapshotxml()->toBytes() : QByteArray();
}

// What the customer saw of the project: the pages' order, and each page as
// the strip drew it the last time it was the page on screen, by its id.
struct Seen
{
    QStringList order;
    QHash<QString, QImage> pages;
};

QStringList pageOrder(TdtpDocument *doc)
{
    QStringList L;
    for (int i = 0; i < doc->PageCount(); ++i)
        L << doc->GetPage(i)->xmldata()->id;
    return L;
}

// Drawing a photo from its preview or from the whole picture moves a few
// edge pixels a little; a change the customer made moves more of them, or
// further.
constexpr int drawingTolerance = 40;
constexpr int drawingBudget = 6;

// Whether every pixel that differs beyond the drawing's tolerance lies in
// one row or in one column: the cover, laid out anew when opened, may put
// an edge of a box a pixel off.
bool withinOneLine(const QImage &a, const QImage &b)
{
    QSet<int> rows, columns;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > drawingTolerance) {
                rows.insert(y);
                columns.insert(x);
            }
        }
    return rows.size() <= 1 || columns.size() <= 1;
}

// How a page seen now shows otherwise than it showed then; nothing when
// alike. The page's frame along its edges is left out: it shows whether the
// background is the object selected.
std::optional<std::string> shownOtherwise(const QString &id, const QImage &now, const QImage &then, const char *what)
{
    const auto inside = [](const QImage &im) { return im.copy(im.rect().adjusted(2, 2, -2, -2)); };
    const testsupport::ImageDifference diff = testsupport::compareImages(inside(now), inside(then), drawingTolerance);
    if (!diff.sizeDiffers && diff.pixelsBeyond <= drawingBudget)
        return std::nullopt;
    if (!diff.sizeDiffers && withinOneLine(inside(now), inside(then)))
        return std::nullopt;
    // A patterned photo or background drawn from its preview or from its
    // whole picture differs in many pixels a little: seen from further
    // away (a quarter of the size), the two are alike.
    const auto far = [&inside](const QImage &im) {
        const QImage in = inside(im);
        return in.scaled(in.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const testsupport::ImageDifference seenFar = testsupport::compareImages(far(now), far(then), drawingTolerance);
    if (!seenFar.sizeDiffers && seenFar.pixelsBeyond <= drawingBudget)
        return std::nullopt;
    const QString name = QStringLiteral("editsequence-%1-%2").arg(id, QLatin1String(what));
    now.save(testsupport::renderOutputPath(name + QStringLiteral("-now")), "PNG");
    then.save(testsupport::renderOutputPath(name + QStringLiteral("-then")), "PNG");
    return "page " + id.toStdString() + " (" + std::to_string(diff.pixelsBeyond) + " pixels, worst " +
           std::to_string(diff.worst) + "; " + name.toStdString() + "-now/-then.png in the renders)";
}

// Where what is seen now differs from what was seen then: the order, or
// the first page seen in both that shows otherwise.
std::optional<std::string> seenOtherwise(const Seen &now, const Seen &then, const char *what)
{
    if (now.order != then.order)
        return std::string("the pages' order");
    for (auto it = now.pages.cbegin(); it != now.pages.cend(); ++it)
        if (then.pages.contains(it.key()))
            if (auto how = shownOtherwise(it.key(), it.value(), then.pages.value(it.key()), what))
                return how;
    return std::nullopt;
}

// A press, moves and a release of the left button on the shown window,
// from one point of the window to another.
void dragInWindow(QWidget *over, QPoint from, QPoint to)
{
    QWindow *w = over->window()->windowHandle();
    // Each step handled before the next, as a hand's steps are.
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QCoreApplication::processEvents();
    for (int i = 1; i <= 4; ++i) {
        QTest::mouseMove(w, from + (to - from) * i / 4);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
}

// A point of the scene where the shown window shows it.
QPoint inWindow(TWNDMaquetador *d, QPointF scene)
{
    DesignerViewport *view = d->IViewPortBack();
    return view->viewport()->mapTo(view->window(), view->mapFromScene(scene));
}

// A photo of the customer's: a pattern of its own for each number.
QImage customerPhoto(int n)
{
    QImage im(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb((x * (7 + n)) ^ y, (y * (3 + n)) & 0xFF, (x + y * n) & 0xFF));
    return im;
}

// One sequence played on a freshly opened book, with the expected history
// of the page shown beside it: the states the page went through since it
// was shown, each with the kind of action that made it, and the one it
// shows now. Steps the panels join (picks within a second of each other)
// take back several states at once; a step always lands on a state the
// page had.
class Player
{
public:
    // With figures, what each action did is counted there; with log, told.
    explicit Player(Figures *figures = nullptr, std::string *log = nullptr) : m_figures(figures), m_log(log) {}

    // The actions played up to the last failure: those after it play no part.
    int failedAfter() const { return m_failedAfter; }

    // The first broken promise, or nothing.
    std::optional<std::string> play(const Sequence &s)
    {
        QTemporaryDir photos;
        m_photos = photos.path() + QLatin1Char('/');
        for (int i = 0; i < int(std::size(photoFiles)); ++i)
            if (!customerPhoto(i).save(m_photos + QLatin1String(photoFiles[i]), "JPG", 92))
                return "the customer's photos cannot be written";
        DesignerEnvironment env;
        m_env = &env;
        d = openPanels(env, 0, [this](QByteArray &text) {
            text.replace("<![CDATA[Vacaciones]]><original/>", "<original/>");
            // The store offers three fonts of the system's for texts.
            TSession *s = TSession::instance();
            if (!s->LFontsPredef)
                s->LFontsPredef.emplace();
            for (const char *name : {"Liberation Sans", "Liberation Serif", "DejaVu Sans"}) {
                const auto listed = [name](const TWebFont *f) { return f->name == QLatin1String(name); };
                if (std::none_of(s->LFontsPredef->cbegin(), s->LFontsPredef->cend(), listed)) {
                    auto *f = new TWebFont;
                    f->id = QLatin1String(name);
                    f->name = QLatin1String(name);
                    f->system = true;
                    s->LFontsPredef->append(f);
                }
            }
            s->prod->fontinfo.all = true;
            // The catalogue background's automatic crop as its picture
            // gives it once the project has been saved: opened again, the
            // book shows what it was saved with.
            const QByteArray crop = R"(<CropData x="0" y="0" w="1" h="0.5" )";
            const qsizetype at = text.indexOf(crop, text.indexOf(R"(id="VARIETY_BL")"));
            if (at >= 0)
                text.replace(at, crop.size(), R"(<CropData x="0" y="0" w="1" h="0.75" )");
            // The customer's folder of photos, among the project's own.
            text.replace("<ImageDirs/>",
                         "<ImageDirs><Dir value=\"" + m_photos.toUtf8() + "\" name=\"fotos\" type=\"0\"/></ImageDirs>");
        });
        if (!env.shownMessage().isEmpty())
            click(env.message->Bok());
        closeShownMessage();
        if (!d || !d->doc)
            return "the book does not open";
        stockGalleries();
        m_saved = projectPrint(d->doc.get());
        m_savedBeside = besidePrint(d->doc.get());
        restartHistory();
        m_savedSeen = m_seen;
        if (auto f = check("on opening"))
            return f;
        for (size_t i = 0; i < s.size(); ++i) {
            const std::string at = "after action " + std::to_string(i + 1) + " (" + s[i].text() + ")";
            SCOPED_TRACE(describe(s) + at);
            m_did = "did nothing";
            m_changed = false;
            const std::optional<std::string> failure = perform(s[i]);
            if (m_log)
                *m_log += "  " + std::to_string(i + 1) + ". " + s[i].text() + ": " + m_did + "\n";
            m_failedAfter = int(i) + 1;
            if (failure)
                return at + ": " + *failure;
            if (auto f = check(at))
                return f;
            // The first change after a save makes the project count as
            // modified, whatever it changed.
            if (m_changed && m_firstSinceSave && !d->doc->modified())
                return at + ": the first change after the last save leaves the project counting as unmodified";
            if (m_changed)
                m_firstSinceSave = false;
        }
        m_failedAfter = int(s.size());
        return leaveDesigner();
    }

private:
    void count(Kind k, int KindFigures::*field)
    {
        if (m_figures)
            ++((*m_figures)[int(k)].*field);
    }

    // The page on screen drawn as the strip draws it, once its photos are
    // in. A page seen for the first time since the last save shows as it
    // was saved: pages change only while on screen, and each is looked at
    // when it comes there, before any edit.
    void look()
    {
        if (!waitFor([this] { return m_env->session()->LoadImageCount() == 0; }))
            ADD_FAILURE() << "the photos do not load";
        TdtpDocument *doc = d->doc.get();
        m_seen.order = pageOrder(doc);
        TDtpPage *page = doc->currentpage();
        if (!page)
            return;
        const QString id = page->xmldata()->id;
        // What the designer's repaint timer draws within its second (after
        // a save, the photos from their whole pictures again).
        page->DoMustRepaint();
        m_seen.pages[id] = pageThumbPicture(page).convertToFormat(QImage::Format_ARGB32);
        if (!m_savedSeen.pages.contains(id))
            m_savedSeen.pages[id] = m_seen.pages[id];
    }

    // The page of that id shown, as the designer shows a page chosen.
    void show(const QString &id)
    {
        if (TDtpPage *page = pageById(d->doc.get(), id); page && page != d->doc->currentpage()) {
            d->MoveToPage(page);
            d->PageIndexChanged();
            QCoreApplication::processEvents();
        }
        followPage();
    }

    // The text panel's size box that keeps the focus (Return applies the
    // size typed there) holds its change open until the focus leaves; the
    // border box closes its change on Return.
    bool boxOpen() const { return d->WNDTextProps->CBFontSize()->lineEdit()->hasFocus(); }

    // The theme's cliparts and spread backgrounds, already in the cache.
    QString cliparts() const { return m_env->session()->AppDir() + QStringLiteral("CLIPARTS/Dibujos/dibujos.zip/"); }
    QString backgrounds() const
    {
        return m_env->session()->AppDir() + QStringLiteral("BACKGROUNDS/Fondos/fondos.zip/");
    }
    void stockGalleries()
    {
        TSession *s = m_env->session();
        for (const TWebClipart *c : s->LCosClipartColec.fromtheme.L)
            if (c->id == QLatin1String("C1"))
                return;
        auto *clips = new TWebClipart;
        clips->id = QStringLiteral("C1");
        clips->name = QStringLiteral("Dibujos");
        clips->zip = QStringLiteral("dibujos.zip");
        auto *backs = new TWebFondo;
        backs->id = QStringLiteral("BD1");
        backs->name = QStringLiteral("Fondos");
        backs->zip = QStringLiteral("fondos.zip");
        QDir().mkpath(cliparts());
        QDir().mkpath(backgrounds());
        const QColor colours[] = {QColor(90, 110, 160), QColor(240, 180, 20)};
        for (int i = 0; i < 2; ++i) {
            clips->additem(QLatin1String(clipartFiles[i]));
            QImage clip(120, 80, QImage::Format_ARGB32);
            clip.fill(colours[i]);
            EXPECT_TRUE(clip.save(cliparts() + QLatin1String(clipartFiles[i])));
            backs->additem(QLatin1String(backgroundFiles[i]));
            EXPECT_TRUE(customerPhoto(5 + i).scaled(800, 400).save(backgrounds() + QLatin1String(backgroundFiles[i]),
                                                                   "JPG", 92));
        }
        s->LCosClipartColec.fromtheme.L << clips;
        m_env->theme()->cos->LClipArts << clips->id;
        s->LCosBckColecDobles << backs;
        m_env->theme()->cos->LBackgroundsDobles << backs->id;
        m_env->theme()->cos->backgroundsdobles_predef = backs->id;
        d->frmclipartsshowCos->Init(false);
        d->frmbcksshowCos->Init(false);
    }

    std::optional<std::string> check(const std::string &at)
    {
        TdtpDocument *doc = d->doc.get();
        if (!m_env->shownMessage().isEmpty())
            return at + ": a message shows: " + m_env->shownMessage().toStdString();
        if (wndscreencontroller()->PMessage()->isVisible())
            return at + ": the main window shows a message";
        followPage();
        const QByteArray now = pagePrint(doc);
        if (now != m_states[m_at])
            return at + ": the page is not the state the sequence expects";
        const bool undoShown = d->button(QStringLiteral("BUndo"))->Enabled();
        const bool redoShown = d->button(QStringLiteral("BRedo"))->Enabled();
        if (boxOpen()) {
            // Its change is no step yet: Undo offers the steps before the box
            // took the focus. What Redo brings goes only once the box closes
            // on a change.
            if (undoShown != (m_boxFrom > 0))
                return at + (undoShown ? ": Undo is enabled while a box is being edited with nothing before it"
                                       : ": Undo is grey while a box is being edited after a change");
        } else {
            if (undoShown != (m_at > 0))
                return at +
                       (undoShown ? ": Undo is enabled with nothing to take back" : ": Undo is grey after a change");
            if (redoShown != (m_at + 1 < m_states.size()))
                return at + (redoShown ? ": Redo is enabled with nothing to bring back"
                                       : ": Redo is grey with a step taken back");
        }
        // Whether there is something to save, as the customer sees it: the
        // pages shown against the pages at the last save; a change that
        // shows nowhere still counts when the pages' models hold it.
        const bool modified = doc->modified();
        look();
        // A page drawn anew from its photos' whole pictures or from their
        // previews (after a save, Undo or Redo) shows a little otherwise
        // with the same model: only a change the pages or the project
        // hold counts.
        const bool held = projectPrint(doc) != m_saved || besidePrint(doc) != m_savedBeside;
        if (m_seen.order != m_savedSeen.order) {
            if (!modified)
                return at + ": the pages' order shows otherwise than at the last save, but the project counts as "
                            "unmodified";
        } else if (const std::optional<std::string> shown =
                       held ? seenOtherwise(m_seen, m_savedSeen, "modified") : std::nullopt) {
            if (!modified)
                return at + ": " + *shown +
                       " shows otherwise than at the last save, but the project counts as unmodified";
        } else if (projectPrint(doc) != m_saved) {
            if (!modified)
                return at + ": the pages hold a change that was not saved, but the project counts as unmodified";
        } else if (besidePrint(doc) != m_savedBeside) {
            if (!modified)
                return at + ": the project's " + besidePrint(doc).toStdString() + " differs from the saved " +
                       m_savedBeside.toStdString() + ", but the project counts as unmodified";
        } else if (modified) {
            return at + ": the project shows and holds what was last saved, but counts as modified";
        }
        return std::nullopt;
    }

    QString currentPageId() const
    {
        TDtpPage *p = d->doc->currentpage();
        return p ? p->xmldata()->id : QString();
    }

    // A page shown anew starts a history of its own.
    void restartHistory()
    {
        m_pageId = currentPageId();
        m_states = {pagePrint(d->doc.get())};
        m_kinds = {Kind::click};
        m_at = 0;
        m_boxFrom = 0;
        look();
    }
    void followPage()
    {
        if (m_pageId != currentPageId())
            restartHistory();
    }

    // An edit of kind k: a page that changed gains a state and loses the
    // ones a Redo would have brought; a cancelled window that changed it
    // meanwhile may have dropped those. Whether the page changed.
    bool edited(Kind k, bool cancelledWithPicks = false)
    {
        if (m_pageId != currentPageId()) {
            restartHistory();
            m_did = "showed another page";
            return false;
        }
        const QByteArray now = pagePrint(d->doc.get());
        if (now == m_states[m_at]) {
            if (cancelledWithPicks && !d->button(QStringLiteral("BRedo"))->Enabled()) {
                m_states.resize(m_at + 1);
                m_kinds.resize(m_at + 1);
            }
            m_did = "changed nothing";
            return false;
        }
        m_states.resize(m_at + 1);
        m_kinds.resize(m_at + 1);
        m_states << now;
        m_kinds << k;
        ++m_at;
        m_changed = true;
        m_did = "changed the page";
        count(k, &KindFigures::tookEffect);
        return true;
    }

    TDtpShape *selected() const
    {
        TDtpPage *p = d->doc->currentpage();
        return p ? p->CurrentShape() : nullptr;
    }
    TDtpMemo *selectedText() const { return dynamic_cast<TDtpMemo *>(selected()); }
    TDtpImage *selectedImage() const
    {
        auto *ima = dynamic_cast<TDtpImage *>(selected());
        return ima && d->WNDImaprops->LImaProps()->isVisible() ? ima : nullptr;
    }

    // Whether the object an action needs is selected; when not, the action
    // does nothing and says so.
    bool needs(const TDtpShape *selectedOne, const char *what)
    {
        if (!selectedOne)
            m_did = std::string("did nothing: no ") + what + " is selected";
        return selectedOne != nullptr;
    }

    // The object clicked on the page as the customer clicks it (a
    // background where no other object lies), its page shown first. Whether
    // it is selected.
    bool reach(const QString &id)
    {
        TDtpShape *s = shapeById(d->doc.get(), id);
        if (!s)
            return false;
        if (selected() == s)
            return true;
        if (dynamic_cast<TDtpBackGround *>(s)) {
            show(s->page()->xmldata()->id);
            const QPoint at = inWindow(d, designertest::freeSpot(s->page(), 0.5));
            QTest::mouseClick(d->IViewPortBack()->window()->windowHandle(), Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
        } else {
            select(d, s);
        }
        followPage();
        return selected() == s;
    }

    static bool pickIn(Twndcolor *w, QChar pick)
    {
        static const char *const others[] = {"r21", "r5", "r13"};
        QFrame *swatch = nullptr;
        if (pick == QLatin1Char('o')) {
            for (QFrame *r : w->wndpalete->L + w->wndpalete->LPredef)
                if (!swatch && Twndpalete::swatchTag(r) == 1)
                    swatch = r;
        } else {
            swatch = w->wndpalete->swatch(QString::fromLatin1(others[pick.digitValue() - 1]));
        }
        if (!swatch)
            return false;
        click(swatch);
        return true;
    }

    // The control shown and enabled, scrolled into sight; null (with what
    // the action did said) otherwise.
    template<class W>
    W *shown(W *control, const char *what)
    {
        if (control)
            reveal(control);
        if (!control || !control->isEnabled() || !control->isVisible()) {
            m_did = std::string("did nothing: ") + what + " is not offered";
            return nullptr;
        }
        return control;
    }
    TBitmapSpeedButton *shownButton(TBitmapSpeedButton *b, const char *what)
    {
        if (b && !b->Enabled()) {
            m_did = std::string("did nothing: ") + what + " is grey";
            return nullptr;
        }
        return shown(b, what);
    }

    std::optional<std::string> colour(const Action &a)
    {
        const bool text = a.kind == Kind::textColour || a.kind == Kind::textFill || a.kind == Kind::textBorder;
        if (!needs(text ? static_cast<TDtpShape *>(selectedText()) : selectedImage(), text ? "text" : "image"))
            return std::nullopt;
        const char *name = a.kind == Kind::textColour       ? "Rcolor"
                           : a.kind == Kind::textFill       ? "RBackColor"
                           : a.kind == Kind::backgroundFill ? "BBackColor"
                                                            : "BFilet";
        TBitmapSpeedButton *b = text ? d->WNDTextProps->button(QString::fromLatin1(name))
                                     : d->WNDImaprops->button(QString::fromLatin1(name));
        // A photo without a border has its border switched on first: then
        // its colour is offered.
        if (a.kind == Kind::photoBorder && b && !b->Enabled()) {
            TBitmapSpeedButton *on = d->WNDImaprops->button(QStringLiteral("BFiletActive"));
            if (on && on->Enabled() && on->isVisible()) {
                click(on);
                edited(Kind::borderSwitch);
            }
        }
        if (!shownButton(b, name))
            return std::nullopt;
        click(b);
        Twndcolor *w = d->wndcolor;
        if (!w->LColor()->isVisible()) {
            m_did = "did nothing: a window of its own opened (the gradient editor)";
            return std::nullopt;
        }
        for (const QChar pick : a.picks)
            if (!pickIn(w, pick))
                return "no swatch is marked";
        click(w->button(a.accept ? QStringLiteral("BOk") : QStringLiteral("BCancel")));
        if (w->LColor()->isVisible())
            return "the colour window stays open";
        edited(a.kind, !a.accept && !a.picks.isEmpty());
        return std::nullopt;
    }

    void endBox(QWidget *box, Ending e)
    {
        if (e == Ending::ret)
            key(box, Qt::Key_Return);
        else if (e == Ending::tab)
            key(box, Qt::Key_Tab);
        else
            leave(d);
    }

    // The drag of a gallery's thumbnail, started by the customer's press on
    // it, brought onto the view at a point of the scene and let go there.
    std::optional<std::string> dropThumb(TWindowLessImagethumb *thumb, QPointF at, Kind k)
    {
        if (!thumb)
            return "the gallery does not offer the picture";
        int drags = 0;
        bool taken = false;
        {
            designertest::ThumbDragScope hook([&](TWindowLessbasethumb *dragged, const QImage &) {
                ++drags;
                TDragSourceMime data(dragged);
                taken = designertest::dragAlong(d->IViewPortBack(), &data, {at}, true);
            });
            QWidget *picture = thumb->getdraggablecontrol();
            QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(40, 40));
            QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(40, 40));
            if (!waitFor([&drags] { return drags == 1; }))
                return "the thumbnail's drag does not start";
        }
        closeShownMessage();
        if (!taken) {
            m_did = "did nothing: the page did not take the drop";
            return std::nullopt;
        }
        edited(k);
        return std::nullopt;
    }

    std::optional<std::string> perform(const Action &a)
    {
        count(a.kind, &KindFigures::tried);
        if (!a.target.isEmpty() && !reach(a.target)) {
            m_did = "did nothing: " + a.target.toStdString() + " cannot be selected";
            return std::nullopt;
        }
        switch (a.kind) {
        case Kind::click:
            m_did = "selected " + a.target.toStdString();
            count(a.kind, &KindFigures::tookEffect);
            edited(a.kind);
            return std::nullopt;
        case Kind::textColour:
        case Kind::textFill:
        case Kind::textBorder:
        case Kind::photoBorder:
        case Kind::backgroundFill:
            return colour(a);
        case Kind::sizeBox: {
            if (!needs(selectedText(), "text"))
                return std::nullopt;
            QLineEdit *box = shown(d->WNDTextProps->CBFontSize()->lineEdit(), "the size box");
            if (!box)
                return std::nullopt;
            if (!boxOpen())
                m_boxFrom = m_at;
            typeInto(box, a.same ? box->text() : QStringLiteral("30"));
            endBox(box, a.ending);
            edited(a.kind);
            return std::nullopt;
        }
        case Kind::borderBox: {
            if (!needs(selectedImage(), "image"))
                return std::nullopt;
            NumberBox *box = shown(d->WNDImaprops->TBFiletSize(), "the border box");
            if (!box)
                return std::nullopt;
            typeInto(box, a.same ? box->text() : QStringLiteral("3"));
            endBox(box, a.ending);
            edited(a.kind);
            return std::nullopt;
        }
        case Kind::borderSwitch: {
            if (!needs(selectedImage(), "image"))
                return std::nullopt;
            // On when it is off, off when it is on.
            TBitmapSpeedButton *on = d->WNDImaprops->button(QStringLiteral("BFiletActive"));
            TBitmapSpeedButton *b =
                shownButton(on && on->Enabled() ? on : d->WNDImaprops->button(QStringLiteral("BFiletDeactive")),
                            "the border switch");
            if (!b)
                return std::nullopt;
            click(b);
            edited(a.kind);
            return std::nullopt;
        }
        case Kind::pageMove: {
            TdtpDocument *doc = d->doc.get();
            if (doc->PageCount() < 4) {
                m_did = "did nothing: too few pages";
                return std::nullopt;
            }
            TFrmPageShow *strip = d->FrmPageShow;
            TDtpPage *first = doc->GetPage(1);
            if (!TFrmPageShow::thumbOf(first) || !TFrmPageShow::thumbOf(first)->getdraggablecontrol()->isVisible())
                designertest::pressTool(d, "BShowPages");
            if (!designertest::dragThumbOver(strip, first, {doc->GetPage(2), doc->GetPage(3)}))
                return "the thumbnail's drag did not start";
            if (doc->GetPageIndex(first) != 3)
                return "the page did not move";
            m_changed = true;
            edited(a.kind);
            m_did = "moved the page";
            count(a.kind, &KindFigures::tookEffect);
            return std::nullopt;
        }
        case Kind::photoMove: {
            TDtpImage *ima = selectedImage();
            if (!needs(ima, "image"))
                return std::nullopt;
            // Pressed inside the photo, away from its handles.
            TBaseFMXDtp *c = ima->control();
            const QPointF from = c->mapToScene(QPointF(c->Width() / 2, c->Height() / 3));
            const QPointF to = from + QPointF(a.variant ? 30 : -30, 0);
            dragInWindow(d->IViewPortBack(), inWindow(d, from), inWindow(d, to));
            edited(a.kind);
            return std::nullopt;
        }
        case Kind::crop: {
            if (!needs(selectedImage(), "image"))
                return std::nullopt;
            TWNDImaprops *p = d->WNDImaprops;
            if (a.variant < 2) {
                TSelection *sel = shown(p->Sel(), "the crop rectangle");
                if (!sel)
                    return std::nullopt;
                const QPoint centre = sel->mapTo(sel->window(), QPoint(sel->width() / 2, sel->height() / 2));
                dragInWindow(sel, centre, centre + QPoint(a.variant ? 10 : -10, 0));
            } else {
                const char *name = a.variant == 2 ? "BCrop2All" : "BCrop2Casella";
                TBitmapSpeedButton *b = shownButton(p->button(QString::fromLatin1(name)), name);
                if (!b)
                    return std::nullopt;
                click(b);
            }
            edited(a.kind);
            return std::nullopt;
        }
        case Kind::zoom: {
            if (!needs(selectedImage(), "image"))
                return std::nullopt;
            const char *name = a.variant == 2 ? "BZoomOut" : "BZoomIn";
            TBitmapSpeedButton *b = shownButton(d->WNDImaprops->button(QString::fromLatin1(name)), name);
            if (!b)
                return std::nullopt;
            for (int i = 0; i < (a.variant == 1 ? 2 : 1); ++i)
                click(b);
            edited(a.kind);
            return std::nullopt;
        }
        case Kind::dropPhoto: {
            TDtpShape *box = selected();
            if (!needs(dynamic_cast<TDtpImage *>(box), "photo box"))
                return std::nullopt;
            return dropThumb(d->frmimasshow->FindButton(m_photos + QLatin1String(photoFiles[a.variant])),
                             designertest::centreOf(box), a.kind);
        }
        case Kind::dropBackground:
        case Kind::dropClipart: {
            const bool back = a.kind == Kind::dropBackground;
            ResourceGallery *g = back ? static_cast<ResourceGallery *>(d->frmbcksshowCos)
                                      : static_cast<ResourceGallery *>(d->frmclipartsshowCos);
            const QString file = back ? backgrounds() + QLatin1String(backgroundFiles[a.variant])
                                      : cliparts() + QLatin1String(clipartFiles[a.variant]);
            if (!g->FindIma(file)) {
                stockGalleries();
                g->Init(false);
            }
            return dropThumb(g->FindIma(file),
                             designertest::freeSpot(d->doc->currentpage(), back ? 0.5 : 0.3 + 0.3 * a.variant), a.kind);
        }
        case Kind::font:
            return chooseFont(a);
        case Kind::alignment: {
            if (!needs(selectedText(), "text"))
                return std::nullopt;
            TBitmapSpeedButton *b =
                shownButton(d->WNDTextProps->button(QString::fromLatin1(alignButtons[a.variant])), "the alignment");
            if (!b)
                return std::nullopt;
            click(b);
            edited(a.kind);
            return std::nullopt;
        }
        case Kind::toFront:
        case Kind::toBack:
            return stack(a);
        case Kind::typing: {
            if (!needs(selectedText(), "text"))
                return std::nullopt;
            QPlainTextEdit *memo = d->WNDTextProps->MText();
            reveal(memo);
            if (!memo->isVisible()) {
                m_did = "did nothing: the text box is not shown";
                return std::nullopt;
            }
            click(memo);
            QTest::keyClick(memo->window()->windowHandle(), Qt::Key_End, Qt::ControlModifier);
            typeText(memo, QStringLiteral(" x"));
            edited(a.kind);
            return std::nullopt;
        }
        case Kind::numbering:
            return pageOptions(a);
        case Kind::photoEffect:
            return retouch(a);
        case Kind::undo:
        case Kind::redo:
            return historyStep(a.kind == Kind::undo);
        case Kind::save:
            return save();
        case Kind::saveReopen:
            return saveAndReopen();
        }
        return std::nullopt;
    }

    // The font list opened with a click and the font chosen there with a
    // click, as many fonts on as the variant says.
    std::optional<std::string> chooseFont(const Action &a)
    {
        TDtpMemo *memo = selectedText();
        if (!needs(memo, "text"))
            return std::nullopt;
        QComboBox *box = shown(d->WNDTextProps->CBFontName(), "the font list");
        if (!box)
            return std::nullopt;
        if (box->count() < 2) {
            m_did = "did nothing: the font list offers one font";
            return std::nullopt;
        }
        const int to = (std::max(0, box->currentIndex()) + 1 + a.variant) % int(box->count());
        click(box);
        QAbstractItemView *list = box->view();
        if (!waitFor([list] { return list->isVisible(); }))
            return "the font list does not open";
        // The arrow keys down the list from the font the text has, Return.
        for (int i = std::max(0, box->currentIndex()); i != to; i = (i + 1) % int(box->count()))
            QTest::keyClick(list, i + 1 == box->count() ? Qt::Key_Home : Qt::Key_Down);
        if (box->currentIndex() < 0 && to == 0)
            QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Return);
        QCoreApplication::processEvents();
        if (!waitFor([list] { return !list->isVisible(); }))
            return "the font list stays open";
        edited(a.kind);
        return std::nullopt;
    }

    // "Al frente" or "Al fondo" of the panel of the object selected.
    std::optional<std::string> stack(const Action &a)
    {
        TDtpShape *s = selected();
        const char *name = a.kind == Kind::toFront ? "BBringtoFront" : "BSendToBack";
        TBitmapSpeedButton *b = nullptr;
        if (dynamic_cast<TDtpClipArt *>(s))
            b = d->WNDClipArtprops->button(QString::fromLatin1(name));
        else if (selectedText())
            b = d->WNDTextProps->button(QString::fromLatin1(name));
        else if (selectedImage())
            b = d->WNDImaprops->button(QString::fromLatin1(name));
        if (!needs(b ? s : nullptr, "text, photo or clipart"))
            return std::nullopt;
        if (!shownButton(b, name))
            return std::nullopt;
        click(b);
        edited(a.kind);
        return std::nullopt;
    }

    // "Opciones de página", a numbering, "Aceptar".
    std::optional<std::string> pageOptions(const Action &a)
    {
        TBitmapSpeedButton *options = shownButton(d->button(QStringLiteral("BPageOptions")), "the page options");
        if (!options)
            return std::nullopt;
        auto *dialog = programWindowAs<TWNDPageOptions>(QStringLiteral("TWNDPageOptions"));
        const TPageNumeracio before = d->doc->PageNumeracio();
        click(options);
        if (!dialog->rootLayout()->isVisible())
            return "the page options do not show";
        TBitmapSpeedButton *(TWNDPageOptions::*const choices[])() const = {
            &TWNDPageOptions::BNoNum, &TWNDPageOptions::BInfCenter, &TWNDPageOptions::BInfLat};
        click((dialog->*choices[a.variant])());
        click(dialog->Bok());
        if (dialog->rootLayout()->isVisible())
            return "the page options stay open after \"Aceptar\"";
        if (d->doc->PageNumeracio() == before) {
            m_did = "changed nothing";
            return std::nullopt;
        }
        m_changed = true;
        m_did = "changed the page numbering";
        // Every page shows its number anew: the pages not on screen are
        // seen again when they come there.
        const QString current = currentPageId();
        for (auto it = m_seen.pages.begin(); it != m_seen.pages.end();)
            it = it.key() == current ? std::next(it) : m_seen.pages.erase(it);
        count(a.kind, &KindFigures::tookEffect);
        return std::nullopt;
    }

    // A double click on the photo opens the retouch editor; an effect,
    // "Aceptar".
    std::optional<std::string> retouch(const Action &a)
    {
        TDtpImage *ima = selectedImage();
        if (!needs(ima && !dynamic_cast<TDtpBackGround *>(ima) ? ima : nullptr, "photo"))
            return std::nullopt;
        TBaseFMXDtp *c = ima->control();
        const QPoint at = inWindow(d, c->mapToScene(QPointF(c->Width() / 2, c->Height() / 2)));
        QTest::mouseDClick(d->IViewPortBack()->window()->windowHandle(), Qt::LeftButton, {}, at);
        Twndredeye *w = d->wndredeye;
        if (!waitFor([w] { return w && w->LO()->isVisible(); })) {
            m_did = "did nothing: the retouch editor does not open";
            followPage();
            return std::nullopt;
        }
        click(w->button(QString::fromLatin1(effectButtons[a.variant])));
        click(w->button(QStringLiteral("Bok")));
        if (w->LO()->isVisible())
            return "the retouch editor stays open after \"Aceptar\"";
        edited(a.kind);
        return std::nullopt;
    }

    std::optional<std::string> historyStep(bool back)
    {
        TBitmapSpeedButton *b = d->button(back ? QStringLiteral("BUndo") : QStringLiteral("BRedo"));
        const bool enabled = b->Enabled();
        const QByteArray before = pagePrint(d->doc.get());
        WindowTestEnvironment::clickOver(b);
        QCoreApplication::processEvents();
        if (!m_env->shownMessage().isEmpty())
            return "a message shows: " + m_env->shownMessage().toStdString();
        const QByteArray now = pagePrint(d->doc.get());
        if (!enabled) {
            m_did = "did nothing: the button is grey";
            if (now != before)
                return "the grey button changed the page";
            return std::nullopt;
        }
        const Kind kind = back ? Kind::undo : Kind::redo;
        const int from = m_at;
        int to = -1;
        if (back) {
            for (int j = m_at - 1; j >= 0 && to < 0; --j)
                if (m_states[j] == now)
                    to = j;
        } else {
            for (int j = m_at + 1; j < m_states.size() && to < 0; ++j)
                if (m_states[j] == now)
                    to = j;
        }
        if (to < 0) {
            const QByteArray &expected =
                m_states[back ? std::max(0, m_at - 1) : std::min(int(m_states.size()) - 1, m_at + 1)];
            return (back ? "Undo showed a page that was never there" : "Redo showed a page that was never there") +
                   whereTheyPart(expected, now);
        }
        m_at = to;
        m_changed = true;
        count(kind, &KindFigures::tookEffect);
        for (int j = std::min(from, to) + 1; j <= std::max(from, to); ++j)
            count(m_kinds[j], back ? &KindFigures::takenBack : &KindFigures::broughtBack);
        m_did = std::string(back ? "took back " : "brought back ") + std::to_string(std::abs(to - from)) + " state(s)";
        return std::nullopt;
    }

    // The save button, "Aceptar" in the save dialog and in the message
    // that the project was saved.
    std::optional<std::string> saveProject()
    {
        TBitmapSpeedButton *save = d->button(QStringLiteral("BSave"));
        if (!waitFor([save] {
                closeShownMessage();
                return WindowTestEnvironment::reachable(save);
            }))
            return "the save button cannot be reached";
        WindowTestEnvironment::clickOver(save);
        auto *dialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
        WindowTestEnvironment::clickOver(dialog->Bok());
        if (!waitFor([this] { return m_env->shownMessage() == QLatin1String("Proyecto guardado correctamente"); }))
            return "the save does not end with \"Proyecto guardado correctamente\": " +
                   m_env->shownMessage().toStdString();
        click(m_env->message->Bok());
        if (d->doc->modified())
            return "the project counts as modified right after its save";
        m_firstSinceSave = true;
        return std::nullopt;
    }

    std::optional<std::string> save()
    {
        if (auto f = saveProject())
            return f;
        // The page on screen as it shows once saved: the save draws its
        // photos from their whole pictures.
        look();
        m_saved = projectPrint(d->doc.get());
        m_savedBeside = besidePrint(d->doc.get());
        m_savedSeen = m_seen;
        m_did = "saved";
        count(Kind::save, &KindFigures::tookEffect);
        return std::nullopt;
    }

    std::optional<std::string> saveAndReopen()
    {
        const QList<QByteArray> shownPrint = projectPrint(d->doc.get());
        const QByteArray shownBeside = besidePrint(d->doc.get());
        look();
        const Seen shown = m_seen;
        const QString onScreen = currentPageId();
        if (auto f = saveProject())
            return f;
        auto *elsewhere = new NeutralStep;
        setProgramWindow(QStringLiteral("NeutralStep"), elsewhere);
        ChangeStep(wndscreencontroller()->currentform, elsewhere, false);
        if (!m_env->enterDesigner())
            return "the designer does not open again";
        d = m_env->designer;
        closeShownMessage();
        const QList<QByteArray> reopened = projectPrint(d->doc.get());
        if (reopened.size() != shownPrint.size())
            return "the reopened project has another page count";
        for (int i = 0; i < shownPrint.size(); ++i)
            if (reopened[i] != shownPrint[i])
                return "the reopened project's page " + std::to_string(i) + " is not what the screen showed" +
                       whereTheyPart(shownPrint[i], reopened[i]);
        // Every page seen before the save, seen again: as the screen showed
        // it. Then the page the customer worked on.
        m_seen = {};
        m_savedSeen = {};
        for (auto it = shown.pages.cbegin(); it != shown.pages.cend(); ++it) {
            show(it.key());
            look();
            if (auto how = shownOtherwise(it.key(), m_seen.pages.value(it.key()), it.value(), "reopened"))
                return "the reopened project's " + *how + " shows otherwise than the screen did";
        }
        if (m_seen.order != shown.order)
            return "the reopened project's pages lie in another order than the screen showed";
        if (besidePrint(d->doc.get()) != shownBeside)
            return "the reopened project holds " + besidePrint(d->doc.get()).toStdString() + " where the screen had " +
                   shownBeside.toStdString();
        show(onScreen);
        m_saved = reopened;
        m_savedBeside = shownBeside;
        restartHistory();
        m_savedSeen = m_seen;
        m_did = "saved and opened again";
        count(Kind::saveReopen, &KindFigures::tookEffect);
        return std::nullopt;
    }

    // "←", then "Volver al inicio": the question comes exactly when the
    // project shows or holds otherwise than at the last save.
    std::optional<std::string> leaveDesigner()
    {
        look();
        const bool differs = m_seen.order != m_savedSeen.order || projectPrint(d->doc.get()) != m_saved ||
                             besidePrint(d->doc.get()) != m_savedBeside;
        Twndscreencontroller *main = wndscreencontroller();
        auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
        auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
        closeShownMessage();
        click(main->BPrior());
        if (!exitDialog->BInici()->isVisible())
            return "leaving: no way home";
        click(exitDialog->BInici());
        const bool asked = saveExit->rootLayout()->isVisible() && saveExit->BSave()->isVisible();
        if (asked)
            click(saveExit->BCancel());
        if (asked != differs)
            return differs ? "leaving asks nothing though the project differs from the saved one"
                           : "leaving asks \"¿Quieres guardar los cambios antes de salir?\" with nothing changed";
        return std::nullopt;
    }

    bool m_changed = false;        // the action changed the project
    bool m_firstSinceSave = true;  // no change since the last save yet
    QByteArray m_savedBeside;
    Figures *m_figures = nullptr;
    std::string *m_log = nullptr;
    QString m_photos;
    DesignerEnvironment *m_env = nullptr;
    TWNDMaquetador *d = nullptr;
    QList<QByteArray> m_saved;
    Seen m_seen, m_savedSeen;
    QString m_pageId;
    QList<QByteArray> m_states;
    QList<Kind> m_kinds;
    int m_at = 0;
    int m_boxFrom = 0; // the state when the box being edited took the focus
    std::string m_did;
    int m_failedAfter = 0;
};

Action plain(Kind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

// The objects of one page of the book, by what the actions apply to.
struct Home
{
    QStringList texts, borderedTexts, photos, bordered, fills, backgrounds;
};
const Home &home(int i)
{
    static const Home homes[] = {
        {{"TEXT1", "TEXT2", "TEXT3"},
         {"TEXT1"},
         {"PLAIN1", "PLAIN2", "FRAMED"},
         {"PLAIN1"},
         {"FRAMES_BL"},
         {"FRAMES_BL"}},
        {{"CAPTION"}, {}, {"PHOTO1", "PHOTO2"}, {"PHOTO2"}, {"FILL", "PHOTOS_BL"}, {"PHOTOS_BL"}},
        {{}, {}, {"LASTPHOTO"}, {}, {"LAST_BL"}, {"LAST_BL"}},
    };
    return homes[i];
}
constexpr int homeCount = 3;

// A small generator: edits of an object of one page that the edit applies
// to (now and then of another page), Undo and Redo more often than the
// rest, a page move or a save now and then.
// The kinds in must each come once, at places of the generator's choosing.
Sequence generate(unsigned seed, int length, std::vector<Kind> must = {})
{
    std::mt19937 rnd(seed);
    auto pick = [&rnd](int n) { return int(rnd() % unsigned(n)); };
    int at = pick(4) == 0 ? 1 : 0;
    // An object of the list on the page worked on; of another page when
    // that one has none.
    auto object = [&](QStringList Home::*list) {
        for (int tries = 0; tries < homeCount; ++tries) {
            const QStringList &L = home((at + tries) % homeCount).*list;
            if (!L.isEmpty())
                return L[pick(int(L.size()))];
        }
        return QString();
    };
    static const std::pair<Kind, int> weights[] = {
        {Kind::click, 1},        {Kind::textColour, 3},     {Kind::textFill, 1},  {Kind::textBorder, 1},
        {Kind::photoBorder, 1},  {Kind::backgroundFill, 1}, {Kind::sizeBox, 2},   {Kind::borderBox, 1},
        {Kind::borderSwitch, 1}, {Kind::typing, 1},         {Kind::pageMove, 1},  {Kind::photoMove, 3},
        {Kind::crop, 2},         {Kind::zoom, 1},           {Kind::dropPhoto, 1}, {Kind::dropBackground, 1},
        {Kind::dropClipart, 1},  {Kind::font, 2},           {Kind::alignment, 1}, {Kind::toFront, 1},
        {Kind::toBack, 1},       {Kind::numbering, 1}, {Kind::photoEffect, 1},
        {Kind::undo, 3},         {Kind::redo, 1},           {Kind::save, 1},      {Kind::saveReopen, 1}};
    int total = 0;
    for (const auto &w : weights)
        total += w.second;
    Sequence s;
    while (int(s.size()) < length) {
        int r = pick(total);
        Action a;
        for (const auto &[kind, weight] : weights) {
            if (r < weight) {
                a.kind = kind;
                break;
            }
            r -= weight;
        }
        // Now and then a sequence starts in the size box: with no step
        // before it, Undo has nothing to offer while the box keeps the focus.
        if (s.empty() && pick(3) == 0)
            a.kind = Kind::sizeBox;
        // The kinds that must come take their turn, each with room for
        // the Undo, Redo and save that may follow it.
        bool forced = false;
        if (a.kind != Kind::sizeBox && !must.empty() &&
            (pick(3) == 0 || int(s.size()) + 4 * int(must.size()) >= length)) {
            a.kind = must.back();
            must.pop_back();
            forced = true;
        }
        switch (a.kind) {
        case Kind::click:
            // Now and then another page becomes the one worked on.
            if (pick(3) == 0)
                at = pick(homeCount);
            a.target = object(pick(2) ? &Home::texts : &Home::photos);
            break;
        case Kind::textColour:
        case Kind::textFill:
        case Kind::textBorder:
        case Kind::photoBorder:
        case Kind::backgroundFill: {
            a.target = object(a.kind == Kind::photoBorder      ? &Home::bordered
                              : a.kind == Kind::backgroundFill ? &Home::fills
                              : a.kind == Kind::textBorder     ? &Home::borderedTexts
                                                               : &Home::texts);
            static const char *const picks[] = {"", "o", "o1", "1", "12", "1o", "o2", "3", "2", "o3"};
            a.picks = QString::fromLatin1(picks[pick(10)]);
            a.accept = pick(5) != 0;
            break;
        }
        case Kind::sizeBox:
        case Kind::borderBox:
            a.target = object(a.kind == Kind::sizeBox ? &Home::texts : &Home::bordered);
            a.same = pick(3) == 0;
            // Return keeps the focus in the box, its change still open.
            a.ending = pick(2) ? Ending::ret : Ending(1 + pick(2));
            break;
        case Kind::borderSwitch:
            a.target = object(&Home::photos);
            break;
        case Kind::typing:
        case Kind::font:
            a.target = object(&Home::texts);
            a.variant = pick(2);
            break;
        case Kind::alignment:
            a.target = object(&Home::texts);
            a.variant = pick(4);
            break;
        case Kind::toFront:
        case Kind::toBack:
            // Right after a clipart's drop, the clipart dropped.
            if (!s.empty() && s.back().kind == Kind::dropClipart && pick(2))
                break;
            a.target = object(pick(2) ? &Home::texts : &Home::photos);
            break;
        case Kind::numbering:
            a.variant = pick(3);
            break;
        case Kind::photoEffect:
            a.target = object(&Home::photos);
            a.variant = pick(2);
            break;
        case Kind::photoMove:
        case Kind::dropPhoto:
            a.target = object(&Home::photos);
            a.variant = pick(2);
            break;
        case Kind::crop:
            a.target = object(&Home::photos);
            a.variant = pick(4);
            break;
        case Kind::zoom:
            a.target = object(&Home::photos);
            a.variant = pick(3);
            break;
        case Kind::dropBackground:
        case Kind::dropClipart:
            a.target = object(&Home::backgrounds);
            a.variant = pick(2);
            break;
        case Kind::pageMove:
        case Kind::undo:
        case Kind::redo:
        case Kind::save:
        case Kind::saveReopen:
            break;
        }
        // One that must come is one that changes something: a colour
        // window takes another swatch, a box another value.
        if (forced) {
            a.picks = QStringLiteral("1");
            a.accept = true;
            a.same = false;
            // The book's texts are aligned left and lie above its photos.
            if (a.kind == Kind::alignment)
                a.variant = 2;
            else if (a.kind == Kind::toFront)
                a.target = object(&Home::photos);
            else if (a.kind == Kind::toBack)
                a.target = object(&Home::texts);
        }
        const bool saving = a.kind == Kind::save || a.kind == Kind::saveReopen;
        // A sequence starts with an edit: before one, the history has
        // nothing to take and the save nothing to keep.
        if (s.empty() && (a.kind == Kind::undo || a.kind == Kind::redo || saving))
            continue;
        s.push_back(a);
        // An edit is often saved at once, now and then with the project
        // opened again: the edit after it is then the only one unsaved.
        if (!saving && a.kind != Kind::undo && a.kind != Kind::redo && a.kind != Kind::click && pick(3) == 0) {
            s.push_back(plain(pick(3) ? Kind::save : Kind::saveReopen));
            continue;
        }
        // An edit is often taken back at once, leaving the page with the
        // edits before it alone (each then the only one unsaved, now and
        // then); what Undo took back is often brought back.
        if (a.kind != Kind::undo && a.kind != Kind::redo && !saving && pick(3) == 0)
            s.push_back(plain(Kind::undo));
        if (s.back().kind == Kind::undo && pick(2) == 0)
            s.push_back(plain(Kind::redo));
    }
    s.resize(size_t(length));
    return s;
}

// Cuts actions out of a failing sequence while it still fails, at most
// budget plays.
Sequence shrink(Sequence s, int budget)
{
    Player first;
    if (first.play(s))
        s.resize(size_t(std::max(1, first.failedAfter())));
    bool cut = true;
    while (cut && budget > 0) {
        cut = false;
        for (size_t i = 0; i < s.size() && budget > 0; ++i) {
            Sequence shorter = s;
            shorter.erase(shorter.begin() + long(i));
            --budget;
            if (Player().play(shorter)) {
                s = shorter;
                cut = true;
                break;
            }
        }
    }
    return s;
}

Action clickOn(const char *id)
{
    Action a;
    a.target = QString::fromLatin1(id);
    return a;
}
// A colour window of what is selected.
Action colourWindow(Kind k, const char *picks, bool accept = true)
{
    Action a;
    a.kind = k;
    a.picks = QString::fromLatin1(picks);
    a.accept = accept;
    return a;
}
Action variant(Kind kind, int v)
{
    Action a;
    a.kind = kind;
    a.variant = v;
    return a;
}
Action box(Kind kind, bool same, Ending e)
{
    Action a;
    a.kind = kind;
    a.same = same;
    a.ending = e;
    return a;
}
} // namespace

// The roads seen, each a sequence of its own.
TEST(EditSequences, TheRoadsSeen)
{
    const struct
    {
        const char *road;
        Sequence actions;
    } rows[] = {
        {"the text's colour: its own swatch, then another", {clickOn("TEXT2"), colourWindow(Kind::textColour, "o1")}},
        {"the text's fill: its own swatch, then another", {clickOn("TEXT2"), colourWindow(Kind::textFill, "o1")}},
        {"the text's border: its own swatch, then another", {clickOn("TEXT1"), colourWindow(Kind::textBorder, "o1")}},
        {"the photo's border: its own swatch, then another",
         {clickOn("PLAIN1"), colourWindow(Kind::photoBorder, "o1")}},
        {"the background's fill: its own swatch, then another",
         {clickOn("LAST_BL"), colourWindow(Kind::backgroundFill, "o1")}},
        {"after an Undo, the text's colour: its own swatch, then another",
         {clickOn("TEXT2"), colourWindow(Kind::textColour, "2"), plain(Kind::undo),
          colourWindow(Kind::textColour, "o1")}},
        {"typing right after a pick of the colour the text has",
         {clickOn("TEXT2"), colourWindow(Kind::textColour, "o"), plain(Kind::typing)}},
        {"a page moved in the strip", {plain(Kind::pageMove)}},
        {"a page moved in the strip, saved and opened again", {plain(Kind::pageMove), plain(Kind::saveReopen)}},
        {"the size box confirmed with Return at the same size, then Undo",
         {clickOn("TEXT2"), box(Kind::sizeBox, true, Ending::ret), plain(Kind::undo)}},
        {"a photo given a border, saved, opened again and clicked",
         {clickOn("PLAIN2"), plain(Kind::borderSwitch), plain(Kind::saveReopen), clickOn("PLAIN2")}},
        {"a photo's border widened, saved, opened again and clicked",
         {clickOn("PLAIN1"), box(Kind::borderBox, false, Ending::tab), plain(Kind::saveReopen), clickOn("PLAIN1")}},
        {"a framed photo given a border, then Undo", {clickOn("FRAMED"), plain(Kind::borderSwitch), plain(Kind::undo)}},
        {"a transparent fill's window opened and cancelled after an Undo",
         {clickOn("TEXT2"), colourWindow(Kind::textColour, "2"), plain(Kind::undo),
          colourWindow(Kind::textFill, "", false)}},
        {"a text's font chosen, saved and opened again",
         {clickOn("TEXT2"), variant(Kind::font, 0), plain(Kind::saveReopen), clickOn("TEXT2")}},
        {"a text aligned right, saved, aligned left", {clickOn("TEXT2"), variant(Kind::alignment, 2),
                                                        plain(Kind::save), variant(Kind::alignment, 0)}},
        {"a text sent to the back, saved, brought to the front",
         {clickOn("TEXT1"), plain(Kind::toBack), plain(Kind::save), plain(Kind::toFront)}},
        {"the page numbering changed, saved and opened again, changed back",
         {variant(Kind::numbering, 1), plain(Kind::saveReopen), variant(Kind::numbering, 0)}},
        {"a photo turned sepia, saved, then black and white",
         {clickOn("PLAIN1"), variant(Kind::photoEffect, 0), plain(Kind::save), variant(Kind::photoEffect, 1)}},
        {"a text's colour saved, then a page moved in the strip",
         {clickOn("TEXT2"), colourWindow(Kind::textColour, "1"), plain(Kind::save), plain(Kind::pageMove)}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.road);
        if (const std::optional<std::string> failure = Player().play(r.actions))
            ADD_FAILURE() << r.road << "\n" << describe(r.actions) << *failure;
    }
}

// Generated sequences from fixed seeds; the shortest failing one is cut
// down further before it is printed. What each action did is printed, and
// for each kind how often it took effect, was taken back and brought back:
// each group of seeds brings every kind of edit somewhere in its sequences,
// and a kind that never took effect fails the run, so that a generator that
// reaches nothing cannot pass. The groups are test cases of their own, run
// side by side.
void playGenerated(const std::vector<unsigned> &seeds)
{
    struct Failure
    {
        Sequence actions;
        std::string message;
    };
    std::vector<Failure> failures;
    Figures figures{};
    std::string log;
    // Every edit's kind dealt out twice over the group's sequences, so that
    // one that a busy machine let come to nothing (a drag too quick for the
    // page) has its second chance.
    std::vector<std::vector<Kind>> must(seeds.size());
    for (int k = 0; k < kindCount; ++k) {
        const Kind kind = Kind(k);
        if (kind != Kind::undo && kind != Kind::redo && kind != Kind::save && kind != Kind::saveReopen)
            for (size_t twice = 0; twice < 2; ++twice)
                must[(size_t(k) + twice * (seeds.size() / 2 + 1)) % seeds.size()].push_back(kind);
    }
    for (size_t i = 0; i < seeds.size(); ++i) {
        const unsigned seed = seeds[i];
        const Sequence s = generate(seed, 14 + 2 * int(must[i].size()), must[i]);
        log += "seed " + std::to_string(seed) + ":\n";
        if (std::optional<std::string> f = Player(&figures, &log).play(s)) {
            log += "  failed: " + *f + "\n";
            failures.push_back({s, *f});
        }
    }
    std::cout << log << table(figures);
    for (int k = 0; k < kindCount; ++k)
        EXPECT_GT(figures[k].tookEffect, 0) << "no " << kindNames[k] << " took effect in the generated sequences";
    if (failures.empty())
        return;
    std::sort(failures.begin(), failures.end(),
              [](const Failure &a, const Failure &b) { return a.actions.size() < b.actions.size(); });
    const Sequence shortest = shrink(failures.front().actions, 20);
    const std::optional<std::string> why = Player().play(shortest);
    std::string report = "shortest failing sequence:\n" + describe(shortest) + why.value_or(failures.front().message);
    for (const Failure &f : failures)
        report += "\n\nfailing sequence:\n" + describe(f.actions) + f.message;
    ADD_FAILURE() << report;
}

TEST(EditSequences, GeneratedSequencesKeepEveryPromiseSeeds1To5)
{
    playGenerated({1, 2, 3, 5});
}

TEST(EditSequences, GeneratedSequencesKeepEveryPromiseSeeds8To34)
{
    playGenerated({8, 13, 21, 34});
}

TEST(EditSequences, GeneratedSequencesKeepEveryPromiseSeeds55To233)
{
    playGenerated({55, 89, 144, 233});
}
