// The real program driven from outside as a customer drives it: an X server
// of its own (Xvfb), the pointer and the keyboard through the X server's
// test extension (xdotool), the demo store served by the laboratory server.
// Where a control stands is read from the program's report of what it shows
// (PHOTOBOOK_INSPECT); every action is X input.
#include "labserver_fixture.h"
#include "realprogram.h"
#include "windowtable.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTransform>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

namespace {

QRect jsonRect(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

// One report of what the program shows.
struct Shown
{
    QJsonObject o;

    bool busy() const { return o.value(QStringLiteral("busy")).toBool(true); }
    bool dragging() const { return o.value(QStringLiteral("dragging")).toBool(); }
    bool popup() const { return o.value(QStringLiteral("popup")).toBool(); }
    QString step() const { return o.value(QStringLiteral("step")).toString(); }
    QJsonArray widgets() const { return o.value(QStringLiteral("widgets")).toArray(); }
    QJsonArray thumbs() const { return o.value(QStringLiteral("thumbs")).toArray(); }
    QJsonArray objects() const { return o.value(QStringLiteral("objects")).toArray(); }

    // The shown widgets of that name (any name when empty) whose parents'
    // path contains within, in the report's order.
    QList<QJsonObject> all(const QString &name, const QString &within = {}) const
    {
        QList<QJsonObject> found;
        for (const QJsonValue &v : widgets()) {
            const QJsonObject w = v.toObject();
            if ((name.isEmpty() || w.value(QStringLiteral("name")).toString() == name) &&
                w.value(QStringLiteral("path")).toString().contains(within) &&
                !jsonRect(w.value(QStringLiteral("shown"))).isEmpty())
                found << w;
        }
        return found;
    }
    std::optional<QJsonObject> widget(const QString &name, const QString &within = {}) const
    {
        const QList<QJsonObject> found = all(name, within);
        return found.isEmpty() ? std::nullopt : std::optional<QJsonObject>(found.first());
    }
    bool shows(const QString &name, const QString &within = {}) const { return widget(name, within).has_value(); }
    // Some shown text contains part.
    bool showsText(const QString &part) const
    {
        for (const QJsonValue &v : widgets())
            if (v.toObject().value(QStringLiteral("text")).toString().contains(part) &&
                !jsonRect(v.toObject().value(QStringLiteral("shown"))).isEmpty())
                return true;
        return false;
    }
    // The texts of the widgets, shown or not, that contain part.
    QStringList textsHolding(const QString &part) const
    {
        QStringList texts;
        for (const QJsonValue &v : widgets())
            if (const QString text = v.toObject().value(QStringLiteral("text")).toString(); text.contains(part))
                texts << text;
        return texts;
    }
    // The topmost shown button of a list (a scroll box of that name).
    std::optional<QJsonObject> firstButtonIn(const QString &list) const
    {
        std::optional<QJsonObject> first;
        for (const QJsonObject &w : all(QString(), QLatin1Char('/') + list + QLatin1Char('/')))
            if (w.value(QStringLiteral("class")).toString() == QLatin1String("TBitmapSpeedButton") &&
                (!first ||
                 jsonRect(w.value(QStringLiteral("rect"))).y() < jsonRect(first->value(QStringLiteral("rect"))).y()))
                first = w;
        return first;
    }
    QList<QJsonObject> shownThumbs(const QString &within = {}) const
    {
        QList<QJsonObject> found;
        for (const QJsonValue &v : thumbs())
            if (v.toObject().value(QStringLiteral("path")).toString().contains(within))
                found << v.toObject();
        return found;
    }
};

QRect shownRect(const QJsonObject &w)
{
    return jsonRect(w.value(QStringLiteral("shown")));
}

// The real program under an X server of its own, started as a customer
// starts it, and the customer's pointer and keyboard.
class RealInputRoad
{
public:
    // The laboratory serves the store's folder (the demo store's unless told).
    explicit RealInputRoad(QString testName,
                           const QString &store = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store"))
        : m_test(std::move(testName)), m_lab{{store, {}, {}, {}}}
    {
    }
    ~RealInputRoad()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(10000))
                m_app.kill();
            m_app.waitForFinished(5000);
        }
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            if (!m_xvfb.waitForFinished(5000))
                m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }

    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty();
    }

    // The laboratory, the X server and the program; pathFirst goes first on
    // the program's PATH, more are further variables. Without inspect the
    // program runs as the customer's does, without reports.
    bool start(const QString &pathFirst = {}, const QList<std::pair<const char *, QString>> &more = {},
               bool inspect = true)
    {
        if (!m_lab.start() || !m_program.install(demoConfig(m_lab.baseUrl())))
            return false;
        m_display = XvfbProgram::startXServer(m_xvfb);
        if (m_display.isEmpty())
            return false;
        m_inspect = m_home.filePath(QStringLiteral("inspect"));
        QProcessEnvironment e = XvfbProgram::outsideTheBuild(QProcessEnvironment::systemEnvironment());
        e.insert(QStringLiteral("DISPLAY"), m_display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("xdg")));
        if (inspect)
            e.insert(QStringLiteral("PHOTOBOOK_INSPECT"), m_inspect);
        for (const auto &[name, value] : more)
            e.insert(QLatin1String(name), value);
        if (!pathFirst.isEmpty())
            e.insert(QStringLiteral("PATH"), pathFirst + QLatin1Char(':') + e.value(QStringLiteral("PATH")));
        m_app.setProcessEnvironment(e);
        m_app.setWorkingDirectory(m_program.installDir.path());
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(m_program.installDir.filePath(QStringLiteral("photobook")), {});
        return m_app.waitForStarted(30000);
    }

    QString installDir() const { return m_program.installDir.path(); }
    QString home() const { return m_home.path(); }
    testsupport::LabServerProcess &lab() { return m_lab; }

    // What the program shows now; an empty report when it does not answer.
    Shown report()
    {
        const QString name = QStringLiteral("r%1").arg(++m_requests);
        const QString file = QDir(m_inspect).filePath(name + QStringLiteral(".json"));
        m_output += m_app.readAll();
        m_app.write(name.toLatin1() + '\n');
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(file) && !deadline.hasExpired() && m_app.state() == QProcess::Running) {
            m_app.waitForReadyRead(20); // keeps the program's output flowing
            m_output += m_app.readAll();
        }
        Shown shown{QJsonDocument::fromJson(testsupport::readFile(file)).object()};
        QFile::remove(file);
        return shown;
    }

    // Waits until pred holds for what the program shows; on a deadline a
    // picture of the screen ("failed-<what>") and a failure that says what
    // did not come.
    bool waitUntil(const QString &what, const std::function<bool(const Shown &)> &pred, int ms = 90000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            m_last = report();
            if (!m_last.o.isEmpty() && pred(m_last))
                return true;
            if (deadline.hasExpired() || m_app.state() != QProcess::Running) {
                shot(QStringLiteral("failed-") + what);
                testsupport::writeFile(QString::fromUtf8(PHOTOBOOK_BUILD_DIR "/screenshots/RealInput.") + m_test +
                                           QStringLiteral(".failed-") + what + QStringLiteral(".json"),
                                       QJsonDocument(m_last.o).toJson());
                ADD_FAILURE() << "did not come: " << what.toStdString() << "\nstep: " << m_last.step().toStdString()
                              << "\nprogram output:\n"
                              << QString::fromLocal8Bit(m_output.right(4000)).toStdString();
                return false;
            }
        }
    }
    // Waits until done holds, keeping the program's output flowing, for a
    // program that is not asked for reports.
    bool waitFor(const QString &what, const std::function<bool()> &done, int ms = 90000)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired() || m_app.state() != QProcess::Running) {
                shot(QStringLiteral("failed-") + what);
                ADD_FAILURE() << "did not come: " << what.toStdString() << "\nprogram output:\n"
                              << output().right(4000).toStdString();
                return false;
            }
            m_app.waitForReadyRead(20);
            m_output += m_app.readAll();
        }
        return true;
    }
    // Waits for an idle program showing that control; answers it.
    std::optional<QJsonObject> waitShown(const QString &name, const QString &within = {})
    {
        if (!waitUntil(name, [&](const Shown &s) { return !s.busy() && s.shows(name, within); }))
            return std::nullopt;
        return m_last.widget(name, within);
    }
    const Shown &last() const { return m_last; }

    // --- the customer's hands -----------------------------------------------------
    void moveTo(const QPoint &at)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }
    void press() { xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}); }
    void release() { xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}); }
    void click(const QPoint &at)
    {
        moveTo(at);
        press();
        release();
    }
    bool clickOn(const QString &name, const QString &within = {})
    {
        const std::optional<QJsonObject> w = waitShown(name, within);
        if (w)
            click(shownRect(*w).center());
        return w.has_value();
    }
    // Turns the wheel over the scroll box that holds the control until it
    // shows, then clicks it.
    bool scrollToAndClick(const QString &name)
    {
        for (int turns = 0; turns < 40; ++turns) {
            if (!waitUntil(name + QStringLiteral("-in-a-box"), [&](const Shown &s) {
                    if (s.busy())
                        return false;
                    for (const QJsonValue &v : s.widgets())
                        if (v.toObject().value(QStringLiteral("name")).toString() == name)
                            return true;
                    return false;
                }))
                return false;
            if (const std::optional<QJsonObject> w = m_last.widget(name)) {
                click(shownRect(*w).center());
                return true;
            }
            QJsonObject target, box;
            for (const QJsonValue &v : m_last.widgets())
                if (v.toObject().value(QStringLiteral("name")).toString() == name)
                    target = v.toObject();
            const QString path = target.value(QStringLiteral("path")).toString();
            for (const QJsonValue &v : m_last.widgets()) {
                const QJsonObject w = v.toObject();
                const QString inner = w.value(QStringLiteral("path")).toString() + QLatin1Char('/') +
                                      w.value(QStringLiteral("name")).toString();
                if (w.value(QStringLiteral("name")).toString() == QLatin1String("qt_scrollarea_viewport") &&
                    path.startsWith(inner))
                    box = w;
            }
            if (box.isEmpty()) {
                ADD_FAILURE() << name.toStdString() << " is cut away but lies in no scroll box";
                return false;
            }
            const QRect viewport = shownRect(box);
            moveTo(viewport.center());
            // Button 5 turns the wheel down, 4 up.
            xdotool({QStringLiteral("click"), jsonRect(target.value(QStringLiteral("rect"))).top() > viewport.top()
                                                  ? QStringLiteral("5")
                                                  : QStringLiteral("4")});
        }
        ADD_FAILURE() << name.toStdString() << " does not come into its box";
        return false;
    }
    void typeText(const QString &text)
    {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("--"), text});
    }
    // How typed letters meet a field's text: after it, or in place of it
    // (chosen whole with ctrl+a first).
    enum class Typing { after, replacing };
    // Types text with the keyboard's focus on the field (name, within) and
    // reads it back where the customer sees it: true once the field shows
    // the text, a failure at once when it shows another one (a letter
    // doubled or lost), not when a later screen does not come. A password
    // box is read by its length alone, and its letters are never written
    // into a failure.
    bool typeInto(const QString &name, const QString &text, Typing how, const QString &within = {})
    {
        const std::optional<QJsonObject> field = waitShown(name, within);
        if (!field)
            return false;
        const bool password = field->contains(QStringLiteral("length"));
        const QString before = field->value(QStringLiteral("text")).toString();
        const qsizetype lengthBefore = password ? field->value(QStringLiteral("length")).toInt() : before.size();
        const QString expected = how == Typing::replacing ? text : before + text;
        const qsizetype expectedLength = (how == Typing::replacing ? 0 : lengthBefore) + text.size();
        typeText(text);
        QString wrong;
        const bool typed = waitUntil(QStringLiteral("typed-") + name, [&](const Shown &s) {
            const std::optional<QJsonObject> w = s.widget(name, within);
            if (!w)
                return false;
            if (password) {
                const qsizetype length = w->value(QStringLiteral("length")).toInt(-1);
                if (length > expectedLength)
                    wrong = QStringLiteral("a password of %1 letters for %2").arg(length).arg(expectedLength);
                return length == expectedLength || !wrong.isEmpty();
            }
            const QString shown = w->value(QStringLiteral("text")).toString();
            // Letters still on their way: the field as it was, or the start of
            // what is typed.
            const bool onItsWay = (how == Typing::replacing && shown == before) ||
                                  (shown.size() < expected.size() && expected.startsWith(shown) &&
                                   (how == Typing::replacing || shown.startsWith(before)));
            if (shown != expected && !onItsWay)
                wrong = QLatin1Char('"') + shown + QLatin1Char('"');
            return shown == expected || !wrong.isEmpty();
        });
        if (!typed)
            return false;
        if (!wrong.isEmpty()) {
            shot(QStringLiteral("failed-typed-") + name);
            ADD_FAILURE() << "typed " << (password ? QStringLiteral("%1 letters").arg(text.size()).toStdString()
                                                   : QStringLiteral("\"%1\"").arg(text).toStdString())
                          << " into " << name.toStdString() << ", which shows " << wrong.toStdString();
            return false;
        }
        return true;
    }
    void key(const QString &name) { xdotool({QStringLiteral("key"), name}); }
    void keyDown(const QString &name) { xdotool({QStringLiteral("keydown"), name}); }
    void keyUp(const QString &name) { xdotool({QStringLiteral("keyup"), name}); }
    // Presses at from, moves on in steps while the drag begins and goes on,
    // and lets go at to.
    bool drag(const QString &what, const QPoint &from, const QPoint &to)
    {
        moveTo(from);
        press();
        moveTo(from + QPoint(4, 4));
        moveTo(from + QPoint(8, 8));
        if (!waitUntil(
                what + QStringLiteral("-drag-begun"), [](const Shown &s) { return s.dragging(); }, 20000)) {
            release();
            return false;
        }
        const int steps = 10;
        for (int i = 1; i <= steps; ++i) {
            moveTo(from + (to - from) * i / steps);
            report();
        }
        moveTo(to + QPoint(1, 1));
        report();
        moveTo(to);
        report();
        release();
        return waitUntil(what + QStringLiteral("-dropped"), [](const Shown &s) { return !s.dragging() && !s.busy(); });
    }

    // --- pictures -------------------------------------------------------------------
    // The screen as it is now.
    QImage screen()
    {
        const QString file = m_home.filePath(QStringLiteral("screen.png"));
        QFile::remove(file);
        QProcess p;
        p.start(QStringLiteral("import"),
                {QStringLiteral("-display"), m_display, QStringLiteral("-window"), QStringLiteral("root"), file});
        p.waitForFinished(60000);
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    // A picture of the screen kept as build/screenshots/RealInput.<test>.<state>.png.
    void shot(const QString &state)
    {
        const QImage picture = screen();
        const QString kept = QString::fromUtf8(PHOTOBOOK_BUILD_DIR "/screenshots/RealInput.") + m_test +
                             QLatin1Char('.') + state + QStringLiteral(".png");
        QDir().mkpath(QFileInfo(kept).absolutePath());
        picture.save(kept);
    }
    // The part of the screen inside r once it has stopped changing.
    QImage steadyPicture(const QRect &r)
    {
        QImage before = screen().copy(r);
        for (int i = 0; i < 40; ++i) {
            report(); // the program has run its events since
            QImage now = screen().copy(r);
            if (now == before)
                return now;
            before = now;
        }
        return before;
    }

    QString output()
    {
        m_output += m_app.readAll();
        return QString::fromLocal8Bit(m_output);
    }

private:
    void xdotool(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(30000))
            ADD_FAILURE() << "xdotool " << args.join(QLatin1Char(' ')).toStdString() << " did not end";
        else if (p.exitCode() != 0)
            ADD_FAILURE() << "xdotool " << args.join(QLatin1Char(' ')).toStdString() << ": "
                          << p.readAllStandardError().toStdString();
    }

    QString m_test;
    QTemporaryDir m_home;
    testsupport::LabServerProcess m_lab;
    XvfbProgram m_program;
    QProcess m_xvfb, m_app;
    QString m_display, m_inspect;
    QByteArray m_output;
    int m_requests = 0;
    Shown m_last;
};

// The share of two pictures of one place that differs clearly, looked at in
// blocks of 4 x 4 pixels: a picture drawn again from another copy of a
// photo differs a little along its edges, a page with an object more or
// less differs plainly.
double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QSize blocks = a.size() / 4;
    const QImage p = a.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage q = b.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 differing = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const QRgb c = p.pixel(x, y), d = q.pixel(x, y);
            if (std::abs(qRed(c) - qRed(d)) + std::abs(qGreen(c) - qGreen(d)) + std::abs(qBlue(c) - qBlue(d)) > 48)
                ++differing;
        }
    return double(differing) / (qint64(p.width()) * p.height());
}

} // namespace

namespace {

const QString mainBar = QStringLiteral("/LTop");

// The main window's "next" when it is shown and can be taken.
bool nextTakeable(const Shown &s)
{
    const std::optional<QJsonObject> next = s.widget(QStringLiteral("BNext"), mainBar);
    return !s.busy() && next && next->value(QStringLiteral("enabled")).toBool();
}

// The finish the finishes step shows: its name and its options.
QString finishShown(const Shown &s)
{
    QStringList shown;
    if (const std::optional<QJsonObject> name = s.widget(QStringLiteral("TAcabado")))
        shown << name->value(QStringLiteral("text")).toString();
    for (const QJsonObject &w : s.all(QString(), QStringLiteral("/SBSubacabados/")))
        if (w.value(QStringLiteral("class")).toString() == QLatin1String("TBitmapSpeedButton"))
            shown << w.value(QStringLiteral("text")).toString();
    return shown.join(QLatin1Char('|'));
}

bool clickNext(RealInputRoad &road, const QString &what)
{
    if (!road.waitUntil(what, nextTakeable))
        return false;
    road.click(shownRect(*road.last().widget(QStringLiteral("BNext"), mainBar)).center());
    return true;
}

// Chooses the first button of a step's list and waits for it to be taken.
bool chooseFirst(RealInputRoad &road, const QString &step, const QString &list)
{
    if (!road.waitUntil(step + QLatin1Char('-') + list,
                        [&](const Shown &s) { return !s.busy() && s.step() == step && s.firstButtonIn(list); }))
        return false;
    const QJsonObject first = *road.last().firstButtonIn(list);
    if (!first.value(QStringLiteral("pressed")).toBool())
        road.click(shownRect(first).center());
    return road.waitUntil(step + QStringLiteral("-chosen"), [&](const Shown &s) {
        const std::optional<QJsonObject> b = s.firstButtonIn(list);
        return !s.busy() && b && b->value(QStringLiteral("pressed")).toBool();
    });
}

// The demo photos' folder taken in the program's file dialog: its path
// typed, Return, and "Selecciona esta carpeta".
bool chooseFolderInDialog(RealInputRoad &road, const QString &folder)
{
    if (!road.clickOn(QStringLiteral("fileNameEdit")))
        return false;
    road.key(QStringLiteral("ctrl+a"));
    if (!road.typeInto(QStringLiteral("fileNameEdit"), folder, RealInputRoad::Typing::replacing))
        return false;
    road.key(QStringLiteral("Return"));
    if (!road.waitUntil(QStringLiteral("dialog-in-folder"), [&](const Shown &s) {
            const std::optional<QJsonObject> in = s.widget(QStringLiteral("lookInCombo"));
            return in && QDir(in->value(QStringLiteral("text")).toString()) == QDir(folder);
        }))
        return false;
    // The typed path's completions may still hold the pointer: a click on
    // the dialog's label puts them away.
    if (road.last().popup()) {
        road.clickOn(QStringLiteral("fileNameLabel"));
        if (!road.waitUntil(QStringLiteral("completions-gone"), [](const Shown &s) { return !s.popup(); }))
            return false;
    }
    if (!road.clickOn(QStringLiteral("chooseFolderButton")))
        return false;
    return road.waitUntil(QStringLiteral("dialog-closed"),
                          [](const Shown &s) { return !s.shows(QStringLiteral("fileNameEdit")); });
}

// From the start screen through the login and a new photo book's steps
// (the first category and product, the finishes as offered, the first main
// theme) to the image step, where the demo photos' folder is added, and its
// "Continuar" to the layout-mode question.
bool newBookToLayoutMode(RealInputRoad &road)
{
    if (!road.waitUntil(QStringLiteral("start-screen"), [](const Shown &s) {
            return !s.busy() && s.step() == QLatin1String("TWNDMain") && s.shows(QStringLiteral("EUser"));
        }))
        return false;
    road.shot(QStringLiteral("1-start"));
    // Texts of the start screen that hold the password's letters (a
    // welcome that names the product).
    const QStringList shownBefore = road.last().textsHolding(QStringLiteral("fotolibro"));
    if (!road.clickOn(QStringLiteral("EUser")) ||
        !road.typeInto(QStringLiteral("EUser"), QStringLiteral("demo@example.com"), RealInputRoad::Typing::after) ||
        !road.clickOn(QStringLiteral("EPWD")))
        return false;
    // The report, which a failing test keeps, tells the password box by its
    // length alone.
    const std::optional<QJsonObject> box = road.last().widget(QStringLiteral("EPWD"));
    EXPECT_TRUE(box && box->contains(QStringLiteral("length")) && !box->contains(QStringLiteral("text")))
        << "the report tells the password box's text";
    if (!road.typeInto(QStringLiteral("EPWD"), QStringLiteral("fotolibro"), RealInputRoad::Typing::after))
        return false;
    QStringList holding = road.last().textsHolding(QStringLiteral("fotolibro"));
    for (const QString &text : shownBefore)
        holding.removeOne(text);
    EXPECT_TRUE(holding.isEmpty()) << "the report holds the password: "
                                   << holding.join(QStringLiteral(", ")).toStdString();
    road.key(QStringLiteral("Return"));
    if (!road.clickOn(QStringLiteral("BNew")))
        return false;
    if (!chooseFirst(road, QStringLiteral("TWNDSelEntorno"), QStringLiteral("SBCats")) ||
        !clickNext(road, QStringLiteral("categories-next")))
        return false;
    if (!road.waitUntil(QStringLiteral("products"),
                        [](const Shown &s) { return !s.busy() && s.step() == QLatin1String("Twndselprod"); }))
        return false;
    if (!road.last().firstButtonIn(QStringLiteral("SBprods")) &&
        !chooseFirst(road, QStringLiteral("Twndselprod"), QStringLiteral("SBCats")))
        return false;
    if (!chooseFirst(road, QStringLiteral("Twndselprod"), QStringLiteral("SBprods")) ||
        !clickNext(road, QStringLiteral("products-next")))
        return false;
    // The finishes, each with its option, and the theme step.
    for (int i = 0; i < 8; ++i) {
        if (!road.waitUntil(QStringLiteral("finishes-or-themes"), [](const Shown &s) {
                return !s.busy() &&
                       (s.step() == QLatin1String("TWNDSelAcabados") || s.step() == QLatin1String("Twndseltema"));
            }))
            return false;
        if (road.last().step() == QLatin1String("Twndseltema"))
            break;
        if (!nextTakeable(road.last()) &&
            !chooseFirst(road, QStringLiteral("TWNDSelAcabados"), QStringLiteral("SBSubacabados")))
            return false;
        road.shot(QStringLiteral("6-finishes"));
        if (!clickNext(road, QStringLiteral("finishes-next")))
            return false;
        // After the last finish's "→" the step shows it a moment idle with
        // Next off before it turns busy and moves to the themes: that moment
        // is no finish still to choose. Wait until another finish or step has
        // come, or Next, once seen off, is back (the step stayed).
        const QString left = finishShown(road.last());
        bool nextWentOff = false;
        if (!road.waitUntil(QStringLiteral("finish-left"), [&](const Shown &s) {
                nextWentOff = nextWentOff || !nextTakeable(s);
                return !s.busy() && (s.step() != QLatin1String("TWNDSelAcabados") || finishShown(s) != left ||
                                     (nextWentOff && nextTakeable(s)));
            }))
            return false;
    }
    if (!chooseFirst(road, QStringLiteral("Twndseltema"), QStringLiteral("SBMainThemes")) ||
        !clickNext(road, QStringLiteral("themes-next")))
        return false;
    if (!road.waitUntil(QStringLiteral("images"), [](const Shown &s) {
            return !s.busy() && s.step() == QLatin1String("TWNDAuto3") && s.shows(QStringLiteral("Bexplorer"));
        }))
        return false;
    road.clickOn(QStringLiteral("Bexplorer"));
    if (!chooseFolderInDialog(road, QDir(road.installDir()).filePath(QStringLiteral("demophotos"))))
        return false;
    if (!road.clickOn(QStringLiteral("BAdd")))
        return false;
    road.shot(QStringLiteral("8-images"));
    return clickNext(road, QStringLiteral("images-next")) &&
           road.waitUntil(QStringLiteral("layout-modes"), [](const Shown &s) {
               return !s.busy() && s.shows(QStringLiteral("BManual")) && s.shows(QStringLiteral("BAuto"));
           });
}

} // namespace

namespace {

// The pages shown in the designer's view, on the screen.
QList<QRect> shownPages(const Shown &s)
{
    QList<QRect> pages;
    for (const QJsonValue &v : s.objects()) {
        const QRect page = jsonRect(v.toObject().value(QStringLiteral("page")));
        if (!page.isEmpty() && !pages.contains(page))
            pages << page;
    }
    return pages;
}

QRect pagesArea(const Shown &s)
{
    QRect area;
    for (const QRect &page : shownPages(s))
        area |= page;
    return area;
}

// A point of the designer's view beside the pages, where a click chooses
// nothing.
std::optional<QPoint> besideThePages(const Shown &s)
{
    const QJsonArray objects = s.objects();
    if (objects.isEmpty())
        return std::nullopt;
    const std::optional<QJsonObject> view =
        s.widget(objects.first().toObject().value(QStringLiteral("view")).toString());
    if (!view)
        return std::nullopt;
    const QRect r = shownRect(*view).adjusted(10, 10, -10, -10);
    const QList<QRect> pages = shownPages(s);
    for (const QPoint &p : {r.topLeft(), QPoint(r.left(), r.center().y()), r.bottomLeft(), r.topRight(),
                            QPoint(r.right(), r.center().y()), r.bottomRight(), QPoint(r.center().x(), r.top()),
                            QPoint(r.center().x(), r.bottom())}) {
        bool onPage = false;
        for (const QRect &page : pages)
            onPage = onPage || page.adjusted(-12, -12, 12, 12).contains(p);
        if (!onPage)
            return p;
    }
    return std::nullopt;
}

// The page objects of a kind ("image", "text"…) matching what.
QList<QJsonObject> pageObjects(const Shown &s, const std::function<bool(const QJsonObject &)> &what)
{
    QList<QJsonObject> found;
    for (const QJsonValue &v : s.objects())
        if (what(v.toObject()))
            found << v.toObject();
    return found;
}

bool emptyPhotoBox(const QJsonObject &o)
{
    return o.value(QStringLiteral("photoBox")).toBool() && !o.value(QStringLiteral("filled")).toBool();
}

bool filledPhotoBox(const QJsonObject &o)
{
    return o.value(QStringLiteral("photoBox")).toBool() && o.value(QStringLiteral("filled")).toBool();
}

// The middle of the pages' first empty photo box.
std::optional<QPoint> firstEmptyPhotoBox(const Shown &s)
{
    const QList<QJsonObject> boxes = pageObjects(s, emptyPhotoBox);
    return boxes.isEmpty() ? std::nullopt
                           : std::optional<QPoint>(jsonRect(boxes.first().value(QStringLiteral("rect"))).center());
}

// A free spot of the pages, away from their objects (the backgrounds, as
// large as their page, aside).
std::optional<QPoint> freeSpot(const Shown &s)
{
    for (const QRect &page : shownPages(s))
        for (int y = 2; y < 15; ++y)
            for (int x = 2; x < 15; ++x) {
                const QPoint p(page.left() + page.width() * x / 16, page.top() + page.height() * y / 16);
                bool free = true;
                for (const QJsonValue &v : s.objects()) {
                    const QRect r = jsonRect(v.toObject().value(QStringLiteral("rect")));
                    free = free && (r == jsonRect(v.toObject().value(QStringLiteral("page"))) ||
                                    !r.adjusted(-8, -8, 8, 8).contains(p));
                }
                if (free)
                    return p;
            }
    return std::nullopt;
}

std::optional<QJsonObject> thumbWithId(const Shown &s, const QString &id)
{
    for (const QJsonObject &t : s.shownThumbs())
        if (t.value(QStringLiteral("id")).toString() == id)
            return t;
    return std::nullopt;
}

// The gallery a tool button shows: the button pressed and the gallery's
// first thumbnail with its picture in, the same in two reports one after
// the other (a gallery may lay its thumbnails out again as its pictures
// come); answers that thumbnail.
std::optional<QJsonObject> showGallery(RealInputRoad &road, const QString &button)
{
    const std::optional<QJsonObject> b = road.waitShown(button);
    if (!b)
        return std::nullopt;
    if (!b->value(QStringLiteral("pressed")).toBool())
        road.click(shownRect(*b).center());
    const auto firstWithPicture = [](const Shown &s) -> std::optional<QJsonObject> {
        for (const QJsonObject &t : s.shownThumbs())
            if (t.value(QStringLiteral("picture")).toArray().at(0).toInt() > 10)
                return t;
        return std::nullopt;
    };
    std::optional<QJsonObject> seen;
    if (!road.waitUntil(button + QStringLiteral("-gallery"), [&](const Shown &s) {
            const std::optional<QJsonObject> pressed = s.widget(button);
            const std::optional<QJsonObject> first = firstWithPicture(s);
            const bool steady = !s.busy() && pressed && pressed->value(QStringLiteral("pressed")).toBool() && first &&
                                seen && *first == *seen;
            seen = first;
            return steady;
        }))
        return std::nullopt;
    return seen;
}

// Clicks beside the pages, so that nothing is chosen, and answers the pages'
// picture once it stands still.
QImage pagesAsShown(RealInputRoad &road)
{
    road.waitUntil(QStringLiteral("idle"), [](const Shown &s) { return !s.busy(); });
    const Shown s = road.last();
    if (const std::optional<QPoint> beside = besideThePages(s))
        road.click(*beside);
    road.waitUntil(QStringLiteral("idle"), [](const Shown &s) { return !s.busy(); });
    return road.steadyPicture(pagesArea(road.last()));
}

// What the pages showed before a drop and after it.
struct PagesAroundADrop
{
    QImage before, after;
};

// A thumbnail dragged from its gallery onto a point of the page, as the
// customer does: the pages show a change, and once the pointer has left,
// the thumbnail is at its size again.
void dropFromGallery(RealInputRoad &road, const QString &what, const QJsonObject &thumb,
                     const std::function<std::optional<QPoint>(const Shown &)> &target, PagesAroundADrop &pages)
{
    const QString id = thumb.value(QStringLiteral("id")).toString();
    pages.before = pagesAsShown(road);
    // The thumbnail's place and size while the pointer is elsewhere.
    const std::optional<QJsonObject> resting = thumbWithId(road.last(), id);
    ASSERT_TRUE(resting) << what.toStdString();
    const std::optional<QPoint> to = target(road.last());
    ASSERT_TRUE(to) << what.toStdString() << ": no place for it on the page";
    ASSERT_TRUE(road.drag(what, jsonRect(resting->value(QStringLiteral("rect"))).center(), *to));
    const std::optional<QPoint> beside = besideThePages(road.last());
    ASSERT_TRUE(beside);
    road.moveTo(*beside);
    EXPECT_TRUE(road.waitUntil(
        what + QStringLiteral("-thumbnail-size"),
        [&](const Shown &s) {
            const std::optional<QJsonObject> t = thumbWithId(s, id);
            return t && t->value(QStringLiteral("rect")) == resting->value(QStringLiteral("rect")) &&
                   t->value(QStringLiteral("scale")).toDouble() == resting->value(QStringLiteral("scale")).toDouble();
        },
        20000))
        << what.toStdString() << ": the thumbnail stays enlarged after the drag";
    pages.after = pagesAsShown(road);
    road.shot(what);
    EXPECT_GT(differingShare(pages.before, pages.after), 0.003) << what.toStdString() << ": the page shows no change";
}

// The first photo of "Mis fotos" dragged into the pages' first empty photo
// box.
void dropAPhotoIntoAnEmptyBox(RealInputRoad &road, const QString &what, PagesAroundADrop &pages)
{
    const std::optional<QJsonObject> photo = showGallery(road, QStringLiteral("BShowImas"));
    ASSERT_TRUE(photo) << "\"Mis fotos\" shows no photo";
    dropFromGallery(road, what, *photo, firstEmptyPhotoBox, pages);
}

// One undo takes exactly the drop back and redo brings it again.
void undoTakesTheDropBack(RealInputRoad &road, const QString &what, const PagesAroundADrop &pages)
{
    ASSERT_TRUE(road.clickOn(QStringLiteral("BUndo")));
    const QImage undone = pagesAsShown(road);
    road.shot(what + QStringLiteral("-undone"));
    // Against what the drop changed: a photo's edges drawn from its preview
    // or its full picture differ by a few blocks, a drop not taken back by
    // all of them.
    const double dropped = differingShare(pages.before, pages.after);
    EXPECT_LT(differingShare(pages.before, undone), dropped / 5)
        << what.toStdString() << ": one undo does not take the drop back";
    ASSERT_TRUE(road.clickOn(QStringLiteral("BRedo")));
    const QImage redone = pagesAsShown(road);
    EXPECT_LT(differingShare(pages.after, redone), dropped / 5)
        << what.toStdString() << ": redo does not bring the drop again";
}

void dropIsOneUndoStep(RealInputRoad &road, const QString &what, const QJsonObject &thumb,
                       const std::function<std::optional<QPoint>(const Shown &)> &target)
{
    PagesAroundADrop pages;
    dropFromGallery(road, what, thumb, target, pages);
    if (!::testing::Test::HasFatalFailure())
        undoTakesTheDropBack(road, what, pages);
}

// The project files in the customer's data folder, with their contents.
QHash<QString, QByteArray> savedProjects(RealInputRoad &road)
{
    return savedProjectFiles(road.home() + QStringLiteral("/xdg"));
}

// The save button, the project's name typed when it has none, and the
// save's message taken; the project's file on disk changed by it.
bool saveTheBook(RealInputRoad &road)
{
    const QHash<QString, QByteArray> before = savedProjects(road);
    if (!road.clickOn(QStringLiteral("BSave"), QStringLiteral("LEinesDreta")))
        return false;
    const std::optional<QJsonObject> name = road.waitShown(QStringLiteral("EName"), QStringLiteral("LWND2"));
    if (!name)
        return false;
    if (name->value(QStringLiteral("text")).toString().isEmpty()) {
        road.click(shownRect(*name).center());
        if (!road.typeInto(QStringLiteral("EName"), QStringLiteral("Mi fotolibro"), RealInputRoad::Typing::after,
                           QStringLiteral("LWND2")))
            return false;
    }
    if (!road.clickOn(QStringLiteral("Bok"), QStringLiteral("LWND2")))
        return false;
    if (!road.waitUntil(QStringLiteral("saved"), [](const Shown &s) {
            const std::optional<QJsonObject> message = s.widget(QStringLiteral("L1"), QStringLiteral("LWND2"));
            return !s.busy() && message && !message->value(QStringLiteral("text")).toString().isEmpty() &&
                   !s.shows(QStringLiteral("EName"), QStringLiteral("LWND2"));
        }))
        return false;
    road.shot(QStringLiteral("12-saved"));
    // The book on disk is the one edited since the last save.
    const QHash<QString, QByteArray> after = savedProjects(road);
    if (after.isEmpty() || after == before) {
        ADD_FAILURE() << "the save says \"" << road.last().widget(QStringLiteral("L1"), QStringLiteral("LWND2"))
                                                 ->value(QStringLiteral("text")).toString().toStdString()
                      << "\" but the data folder's projects are as they were (" << after.size() << " files)";
        return false;
    }
    return road.clickOn(QStringLiteral("Bok"), QStringLiteral("LWND2")) &&
           road.waitUntil(QStringLiteral("saved-message-taken"), [](const Shown &s) {
               return !s.busy() && !s.shows(QStringLiteral("Bok"), QStringLiteral("LWND2"));
           });
}

// Whether a part of the screen shows a picture and not one plain colour
// (a button drawn without its picture is one colour inside its ring).
bool showsAPicture(const QImage &screen, const QRect &r)
{
    const QImage part = screen.copy(r.adjusted(r.width() / 4, r.height() / 4, -r.width() / 4, -r.height() / 4));
    QHash<QRgb, int> colours;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            ++colours[part.pixel(x, y)];
    int most = 0;
    for (const int n : colours)
        most = std::max(most, n);
    return !part.isNull() && most < part.width() * part.height() * 9 / 10;
}

// The templates gallery's "Mis plantillas", the current page saved there
// with "Guardar página": its thumbnail shows the trash button with its
// picture, and the button says "Eliminar" under the pointer.
void myTemplateOffersItsTrash(RealInputRoad &road)
{
    ASSERT_TRUE(road.clickOn(QStringLiteral("Btemplates")));
    // The gallery's column comes in: its choice once it stands still.
    std::optional<QJsonObject> mine;
    ASSERT_TRUE(road.waitUntil(QStringLiteral("templates-gallery"), [&](const Shown &s) {
        const std::optional<QJsonObject> now = s.widget(QStringLiteral("RBuser"));
        const bool steady = !s.busy() && now && mine && shownRect(*now) == shownRect(*mine);
        mine = now;
        return steady;
    }));
    // On its round, at its left end (the rest of its row takes no click).
    const QRect choice = shownRect(*mine);
    road.click(QPoint(choice.left() + choice.height() / 2, choice.center().y()));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("my-templates-chosen"), [](const Shown &s) {
        const std::optional<QJsonObject> mine = s.widget(QStringLiteral("RBuser"));
        return !s.busy() && mine && mine->value(QStringLiteral("checked")).toBool();
    }));
    ASSERT_TRUE(road.clickOn(QStringLiteral("BSaveTemplate")));
    const auto trashOf = [](const Shown &s) -> std::optional<QJsonObject> {
        for (const QJsonObject &t : s.shownThumbs())
            for (const QJsonValue &b : t.value(QStringLiteral("buttons")).toArray())
                if (b.toObject().value(QStringLiteral("part")).toString() == QLatin1String("trash"))
                    return b.toObject();
        return std::nullopt;
    };
    // The same in two reports one after the other: the column stands still.
    std::optional<QJsonObject> seen;
    ASSERT_TRUE(road.waitUntil(QStringLiteral("my-template"), [&](const Shown &s) {
        const std::optional<QJsonObject> trash = trashOf(s);
        const bool steady = !s.busy() && trash && seen && *trash == *seen;
        seen = trash;
        return steady;
    }));
    road.shot(QStringLiteral("11k-my-templates"));
    const QRect trash = jsonRect(seen->value(QStringLiteral("rect")));
    EXPECT_TRUE(seen->value(QStringLiteral("picture")).toBool() && showsAPicture(road.screen(), trash))
        << "\"Mis plantillas\" shows its trash without the picture";
    EXPECT_FALSE(road.last().showsText(QStringLiteral("Eliminar")));
    road.moveTo(trash.center());
    EXPECT_TRUE(road.waitUntil(
        QStringLiteral("trash-hint"), [](const Shown &s) { return s.showsText(QStringLiteral("Eliminar")); }, 30000));
    road.shot(QStringLiteral("11l-trash-hint"));
}

// A second photo, another than the page's own, dropped into an empty photo
// box of a page that shows a photo; that one chosen and "Eliminar" (the
// trash of the tool bar) clicked: the chosen photo goes from the page and
// every other photo of the page stays as it was shown. Answers how much of
// the pages the trash changed.
double trashTakesTheChosenPhotoOnly(RealInputRoad &road)
{
    const std::optional<QJsonObject> first = showGallery(road, QStringLiteral("BShowImas"));
    if (!first) {
        ADD_FAILURE() << "\"Mis fotos\" shows no photo";
        return 0;
    }
    std::optional<QJsonObject> other;
    for (const QJsonObject &t : road.last().shownThumbs())
        if (!other && t.value(QStringLiteral("photo")).toBool() &&
            t.value(QStringLiteral("id")) != first->value(QStringLiteral("id")) &&
            t.value(QStringLiteral("picture")).toArray().at(0).toInt() > 10)
            other = t;
    if (!other) {
        ADD_FAILURE() << "\"Mis fotos\" shows one photo alone";
        return 0;
    }
    QRect chosen;
    PagesAroundADrop dropped;
    dropFromGallery(
        road, QStringLiteral("11m-second-photo"), *other,
        [&](const Shown &s) -> std::optional<QPoint> {
            for (const QJsonObject &box : pageObjects(s, emptyPhotoBox))
                if (!pageObjects(s, [&](const QJsonObject &o) {
                         return filledPhotoBox(o) && o.value(QStringLiteral("page")) == box.value(QStringLiteral("page"));
                     }).isEmpty()) {
                    chosen = jsonRect(box.value(QStringLiteral("rect")));
                    return chosen.center();
                }
            return std::nullopt;
        },
        dropped);
    if (::testing::Test::HasFailure())
        return 0;
    const Shown before = road.last();
    const QRect area = pagesArea(before);
    QJsonValue page;
    for (const QJsonObject &o : pageObjects(before, filledPhotoBox))
        if (jsonRect(o.value(QStringLiteral("rect"))) == chosen)
            page = o.value(QStringLiteral("page"));
    const QList<QJsonObject> kept = pageObjects(before, [&](const QJsonObject &o) {
        return filledPhotoBox(o) && o.value(QStringLiteral("page")) == page &&
               jsonRect(o.value(QStringLiteral("rect"))) != chosen;
    });
    if (page.isUndefined() || kept.isEmpty()) {
        ADD_FAILURE() << "the page does not show the dropped photo beside another";
        return 0;
    }
    road.click(chosen.center());
    if (!road.waitUntil(QStringLiteral("trash-offered"), [](const Shown &s) {
            const std::optional<QJsonObject> trash = s.widget(QStringLiteral("BTrash"));
            return !s.busy() && trash && trash->value(QStringLiteral("enabled")).toBool();
        }))
        return 0;
    const int photos = pageObjects(before, filledPhotoBox).size();
    road.clickOn(QStringLiteral("BTrash"));
    if (!road.waitUntil(QStringLiteral("trashed"),
                        [&](const Shown &s) { return !s.busy() && pageObjects(s, filledPhotoBox).size() < photos; }))
        return 0;
    const QImage after = pagesAsShown(road);
    road.shot(QStringLiteral("11n-trashed"));
    const Shown now = road.last();
    EXPECT_TRUE(pageObjects(now, [&](const QJsonObject &o) {
                    return filledPhotoBox(o) && jsonRect(o.value(QStringLiteral("rect"))) == chosen;
                }).isEmpty())
        << "the chosen photo is still on the page after the trash";
    for (const QJsonObject &o : kept) {
        const QRect r = jsonRect(o.value(QStringLiteral("rect")));
        const bool still = !pageObjects(now, [&](const QJsonObject &n) {
                                return filledPhotoBox(n) && jsonRect(n.value(QStringLiteral("rect"))) == r;
                            }).isEmpty();
        const QRect inside = r.adjusted(6, 6, -6, -6).translated(-area.topLeft());
        EXPECT_TRUE(still && differingShare(dropped.after.copy(inside), after.copy(inside)) < 0.05)
            << "the trash took another photo of the page than the chosen one (the one at " << r.x() << "," << r.y()
            << ")";
    }
    return differingShare(dropped.after, after);
}

// A file typed into the program's file dialog and taken with Return (once
// more when the first Return only put the typed path's completions away).
bool chooseFileInDialog(RealInputRoad &road, const QString &file)
{
    if (!road.clickOn(QStringLiteral("fileNameEdit")))
        return false;
    road.key(QStringLiteral("ctrl+a"));
    if (!road.typeInto(QStringLiteral("fileNameEdit"), file, RealInputRoad::Typing::replacing))
        return false;
    for (int i = 0; i < 3; ++i) {
        road.key(QStringLiteral("Return"));
        if (!road.waitUntil(QStringLiteral("file-taken"), [](const Shown &s) {
                return !s.shows(QStringLiteral("fileNameEdit")) || !s.popup();
            }))
            return false;
        // One more report: the dialog closes on the Return it has run.
        if (!road.report().shows(QStringLiteral("fileNameEdit")))
            return true;
    }
    ADD_FAILURE() << "the file dialog does not take " << file.toStdString();
    return false;
}

// The chosen book of "Mis proyectos" exported into an archive, deleted from
// the list and imported back from the archive: the list shows it again.
void bookGoesThroughAnArchive(RealInputRoad &road)
{
    const QString archive = road.home() + QStringLiteral("/libro.bvz");
    const QString tools = QStringLiteral("/LEines/");
    ASSERT_TRUE(road.clickOn(QStringLiteral("Bexport"), tools));
    ASSERT_TRUE(chooseFileInDialog(road, archive));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("exported"), [&](const Shown &s) {
        return !s.busy() && QFileInfo(archive).size() > 0;
    }));
    ASSERT_TRUE(road.clickOn(QStringLiteral("BDelete"), tools));
    ASSERT_TRUE(road.clickOn(QStringLiteral("Bok"), QStringLiteral("/PDelete")));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("deleted"), [](const Shown &s) {
        return !s.busy() && s.step() == QLatin1String("TWNDOpenProj") && !s.firstButtonIn(QStringLiteral("SBProjs"));
    }));
    road.shot(QStringLiteral("17c-deleted"));
    ASSERT_TRUE(road.clickOn(QStringLiteral("Bimport"), tools));
    ASSERT_TRUE(chooseFileInDialog(road, archive));
    // A book the laboratory does not count as the customer's comes in as a
    // copy, once asked.
    ASSERT_TRUE(road.waitUntil(QStringLiteral("imported"), [](const Shown &s) {
        return !s.busy() && (s.firstButtonIn(QStringLiteral("SBProjs")) || s.shows(QStringLiteral("BOK2")));
    })) << "the imported book is not listed in \"Mis proyectos\"";
    if (road.last().shows(QStringLiteral("BOK2"))) {
        ASSERT_TRUE(road.clickOn(QStringLiteral("BOK2")));
        ASSERT_TRUE(road.waitUntil(QStringLiteral("imported-as-a-copy"), [](const Shown &s) {
            return !s.busy() && s.firstButtonIn(QStringLiteral("SBProjs"));
        })) << "the imported book is not listed in \"Mis proyectos\"";
    }
    road.shot(QStringLiteral("17d-imported"));
}

// "←", "Volver al inicio": the designer left for the start screen without
// a question about saving.
bool leaveForTheStartScreen(RealInputRoad &road)
{
    if (!road.clickOn(QStringLiteral("BPrior"), mainBar) || !road.clickOn(QStringLiteral("BInici")) ||
        !road.waitUntil(QStringLiteral("start-again"), [](const Shown &s) {
            return s.showsText(QStringLiteral("¿Quieres guardar los cambios antes de salir?")) ||
                   (!s.busy() && s.step() == QLatin1String("TWNDMain") && s.shows(QStringLiteral("BOpen")));
        }))
        return false;
    if (road.last().showsText(QStringLiteral("¿Quieres guardar los cambios antes de salir?"))) {
        road.shot(QStringLiteral("failed-leave-asks"));
        ADD_FAILURE() << "the book just saved is asked about when leaving";
        return false;
    }
    return true;
}

// The list's chosen project is the one whose button is pressed or, as the
// browser chooses it itself, no longer takes a click.
bool chosenProject(const QJsonObject &project)
{
    return project.value(QStringLiteral("pressed")).toBool() || !project.value(QStringLiteral("enabled")).toBool();
}

// The topmost project of "Mis proyectos" chosen, its "Abrir" on.
bool chooseTheBook(RealInputRoad &road)
{
    const QJsonObject project = *road.last().firstButtonIn(QStringLiteral("SBProjs"));
    if (!chosenProject(project))
        road.click(shownRect(project).center());
    return road.waitUntil(QStringLiteral("project-chosen"), [&](const Shown &s) {
        const std::optional<QJsonObject> open = s.widget(QStringLiteral("BOpen"), QStringLiteral("/LOpen"));
        const std::optional<QJsonObject> first = s.firstButtonIn(QStringLiteral("SBProjs"));
        return !s.busy() && open && open->value(QStringLiteral("enabled")).toBool() && first && chosenProject(*first);
    });
}

// The start screen's "Mis proyectos" with a project listed; its topmost
// chosen.
bool openMyProjects(RealInputRoad &road)
{
    return road.clickOn(QStringLiteral("BOpen")) &&
           road.waitUntil(QStringLiteral("projects"),
                          [](const Shown &s) {
                              return !s.busy() && s.step() == QLatin1String("TWNDOpenProj") &&
                                     s.firstButtonIn(QStringLiteral("SBProjs"));
                          }) &&
           chooseTheBook(road);
}

// "Abrir" on the chosen project: the designer with its pages.
bool openTheChosenBook(RealInputRoad &road)
{
    return road.clickOn(QStringLiteral("BOpen"), QStringLiteral("/LOpen")) &&
           road.waitUntil(
               QStringLiteral("reopened"),
               [](const Shown &s) {
                   return !s.busy() && s.step() == QLatin1String("TWNDMaquetador") && !s.objects().isEmpty();
               },
               120000);
}

// The book saved, the designer left for the start screen without a
// question, the book exported, deleted and imported back in "Mis
// proyectos" and opened again from there: its pages show what they showed
// when it was saved.
void reopenedBookShowsItsEdits(RealInputRoad &road, double anEdit)
{
    ASSERT_TRUE(saveTheBook(road));
    const QImage saved = pagesAsShown(road);
    ASSERT_TRUE(leaveForTheStartScreen(road));
    ASSERT_TRUE(openMyProjects(road));
    road.shot(QStringLiteral("17-projects"));
    bookGoesThroughAnArchive(road);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(chooseTheBook(road));
    ASSERT_TRUE(openTheChosenBook(road));
    QImage reopened = pagesAsShown(road);
    road.shot(QStringLiteral("18-reopened"));
    if (reopened.size() != saved.size())
        reopened = reopened.scaled(saved.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(differingShare(saved, reopened), anEdit / 5)
        << "the book opened again, through an archive, does not show the pages it was saved with";
}

// The share of a picture's pixels drawn plainly red.
double redShare(const QImage &picture)
{
    if (picture.isNull())
        return 0;
    qint64 red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90)
                ++red;
        }
    return double(red) / (qint64(picture.width()) * picture.height());
}

bool textBox(const QJsonObject &o)
{
    return o.value(QStringLiteral("kind")).toString() == QLatin1String("text");
}

const QString typedCaption = QStringLiteral("Vacaciones en la playa");

// A text of the pages as shown, once nothing is chosen: where it stands and
// the share of it drawn red.
struct TextShown
{
    QRect box;
    double red = 0;
};

// The text of the pages shown nearest to a point of the screen.
std::optional<TextShown> textNear(RealInputRoad &road, const QPoint &at)
{
    const QImage pages = pagesAsShown(road);
    const QRect area = pagesArea(road.last());
    std::optional<TextShown> nearest;
    for (const QJsonObject &o : pageObjects(road.last(), textBox)) {
        const QRect box = jsonRect(o.value(QStringLiteral("rect")));
        if (!nearest || (box.center() - at).manhattanLength() < (nearest->box.center() - at).manhattanLength())
            nearest = TextShown{box, redShare(pages.copy(box.translated(-area.topLeft())))};
    }
    return nearest;
}

// "Texto" of the tool bar: a new text on the page; chosen again on the page,
// "Vacaciones en la playa" typed over its text in the text panel and the
// red of the colour window's swatches taken: the page draws it red. Answers
// the text as it stood before it was coloured.
std::optional<TextShown> typeAndColourACaption(RealInputRoad &road)
{
    if (!road.waitUntil(QStringLiteral("designer-idle"), [](const Shown &s) { return !s.busy(); }))
        return std::nullopt;
    const QList<QJsonObject> texts = pageObjects(road.last(), textBox);
    if (!road.clickOn(QStringLiteral("BTextAdd")) ||
        !road.waitUntil(QStringLiteral("text-added"), [&](const Shown &s) {
            return !s.busy() && pageObjects(s, textBox).size() > texts.size();
        }))
        return std::nullopt;
    QRect added;
    for (const QJsonObject &o : pageObjects(road.last(), textBox))
        if (!texts.contains(o))
            added = jsonRect(o.value(QStringLiteral("rect")));
    road.shot(QStringLiteral("11o-text-added"));
    const std::optional<TextShown> before = textNear(road, added.center());
    if (!before)
        return std::nullopt;
    // Chosen on the page: the text panel shows its text.
    road.click(before->box.center());
    if (!road.waitUntil(QStringLiteral("text-panel"), [](const Shown &s) {
            return !s.busy() && s.widget(QStringLiteral("MText")) &&
                   !s.widget(QStringLiteral("MText"))->value(QStringLiteral("text")).toString().isEmpty();
        }))
        return std::nullopt;
    if (!road.clickOn(QStringLiteral("MText")))
        return std::nullopt;
    road.key(QStringLiteral("ctrl+a"));
    if (!road.typeInto(QStringLiteral("MText"), typedCaption, RealInputRoad::Typing::replacing) ||
        !road.waitUntil(QStringLiteral("caption-typed"), [](const Shown &s) {
            const std::optional<QJsonObject> memo = s.widget(QStringLiteral("MText"));
            return !s.busy() && memo && memo->value(QStringLiteral("text")).toString() == typedCaption;
        }))
        return std::nullopt;
    // Its colour: the colour window's red swatch, "Aceptar".
    if (!road.scrollToAndClick(QStringLiteral("Rcolor")) || !road.clickOn(QStringLiteral("r3")))
        return std::nullopt;
    road.shot(QStringLiteral("11p-colour"));
    if (!road.clickOn(QStringLiteral("BOk"), QStringLiteral("LColor")) ||
        !road.waitUntil(QStringLiteral("colour-window-closed"),
                        [](const Shown &s) { return !s.busy() && !s.shows(QStringLiteral("r3")); }))
        return std::nullopt;
    std::optional<TextShown> red;
    if (!road.waitUntil(
            QStringLiteral("caption-red"),
            [&](const Shown &) {
                red = textNear(road, before->box.center());
                return red && red->red > before->red + 0.01;
            },
            30000)) {
        ADD_FAILURE() << "the caption is not drawn red after the colour window's red (" << (red ? red->red : 0.0)
                      << " of it red, " << before->red << " before)";
        return std::nullopt;
    }
    road.shot(QStringLiteral("11q-caption-red"));
    return before;
}

// Whether the pages shown draw a text red near where the coloured caption
// stood, and the text panel shows the text typed once it is chosen.
void captionIsShownAsTyped(RealInputRoad &road, const TextShown &uncoloured)
{
    const std::optional<TextShown> caption = textNear(road, uncoloured.box.center());
    ASSERT_TRUE(caption) << "the pages shown hold no text";
    EXPECT_GT(caption->red, uncoloured.red + 0.01)
        << "the book opened again does not draw the caption red (" << caption->red << " of it red, "
        << uncoloured.red << " before it was coloured)";
    road.click(caption->box.center());
    EXPECT_TRUE(road.waitUntil(
        QStringLiteral("reopened-caption-chosen"),
        [](const Shown &s) {
            const std::optional<QJsonObject> memo = s.widget(QStringLiteral("MText"));
            return !s.busy() && memo && !memo->value(QStringLiteral("text")).toString().isEmpty();
        },
        30000));
    const std::optional<QJsonObject> memo = road.last().widget(QStringLiteral("MText"));
    EXPECT_EQ((memo ? memo->value(QStringLiteral("text")).toString() : QString()).toStdString(),
              typedCaption.toStdString())
        << "the text panel of the book opened again does not show the caption typed";
    road.shot(QStringLiteral("18a-caption"));
}

// Whether a saved project keeps a text typed and coloured red; says what it
// keeps when it does not.
::testing::AssertionResult keepsTheRedCaption(const QByteArray &project)
{
    QStringList kept;
    for (const SavedText &t : savedTexts(project)) {
        if (t.text == typedCaption && t.colour == 0xFF0000)
            return ::testing::AssertionSuccess();
        kept << QStringLiteral("\"%1\" #%2").arg(t.text).arg(t.colour, 6, 16, QLatin1Char('0'));
    }
    return ::testing::AssertionFailure() << "the project does not keep the red caption \""
                                         << typedCaption.toStdString()
                                         << "\"; its texts: " << kept.join(QStringLiteral(", ")).toStdString();
}

// The page strip's thumbnails, top to bottom.
QList<QJsonObject> stripThumbs(const Shown &s)
{
    QList<QJsonObject> thumbs = s.shownThumbs(QStringLiteral("SBThumbs"));
    std::sort(thumbs.begin(), thumbs.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return jsonRect(a.value(QStringLiteral("rect"))).y() < jsonRect(b.value(QStringLiteral("rect"))).y();
    });
    return thumbs;
}

QStringList thumbIds(const QList<QJsonObject> &thumbs)
{
    QStringList ids;
    for (const QJsonObject &t : thumbs)
        ids << t.value(QStringLiteral("id")).toString();
    return ids;
}

// The strip standing still with every thumbnail's picture in, the pointer
// away from it; answers its thumbnails.
QList<QJsonObject> stripAtRest(RealInputRoad &road)
{
    if (const std::optional<QPoint> beside = besideThePages(road.last()))
        road.moveTo(*beside);
    QList<QJsonObject> seen;
    road.waitUntil(QStringLiteral("strip-at-rest"), [&](const Shown &s) {
        const QList<QJsonObject> now = stripThumbs(s);
        bool pictured = now.size() >= 3;
        for (const QJsonObject &t : now)
            pictured = pictured && t.value(QStringLiteral("picture")).toArray().at(0).toInt() > 10;
        const bool steady = !s.busy() && !s.dragging() && pictured && now == seen;
        seen = now;
        return steady;
    });
    return seen;
}

// The page number the designer shows under its pages ("Páginas 3-4").
QString pageNumberShown(const Shown &s)
{
    const std::optional<QJsonObject> number = s.widget(QStringLiteral("LnumPag"));
    return number ? number->value(QStringLiteral("text")).toString() : QString();
}

// The designer's page buttons under the pages ("BNext", "Bprior") until it
// shows those pages; answers their picture.
QImage turnToPages(RealInputRoad &road, const QString &pages)
{
    for (int turns = 0; turns < 4; ++turns) {
        if (!road.waitUntil(QStringLiteral("pages-shown"), [](const Shown &s) {
                return !s.busy() && !pageNumberShown(s).isEmpty() && !s.objects().isEmpty();
            }))
            return {};
        const QString shown = pageNumberShown(road.last());
        if (shown == pages)
            return pagesAsShown(road);
        // The pages' first numbers read in order ("Tapas", the cover, has
        // none): "Páginas 1-2" before "Páginas 3-4".
        static const QRegularExpression number(QStringLiteral("\\d+"));
        const bool forward = number.match(shown).captured().toInt() < number.match(pages).captured().toInt();
        if (!road.clickOn(forward ? QStringLiteral("BNext") : QStringLiteral("Bprior"), QStringLiteral("/LNavigator")) ||
            !road.waitUntil(QStringLiteral("pages-turned"),
                            [&](const Shown &s) { return !s.busy() && pageNumberShown(s) != shown; }))
            return {};
    }
    ADD_FAILURE() << "the designer does not come to " << pages.toStdString();
    return {};
}

// Two spreads of the book as the designer shows them.
struct TwoSpreads
{
    QImage first, second;
};

// The book's first inner spread dragged in the page strip onto the second
// ("Páginas 1-2" onto "Páginas 3-4"): the two change places in the strip.
// Answers the two spreads as the designer shows them after the move.
std::optional<TwoSpreads> moveAPageInTheStrip(RealInputRoad &road)
{
    // "Páginas" shows the strip.
    if (!road.waitUntil(QStringLiteral("designer-idle"), [](const Shown &s) { return !s.busy(); }))
        return std::nullopt;
    if (stripThumbs(road.last()).isEmpty() && !road.clickOn(QStringLiteral("BShowPages")))
        return std::nullopt;
    const QList<QJsonObject> before = stripAtRest(road);
    if (before.size() < 3) {
        ADD_FAILURE() << "the page strip shows " << before.size() << " pages";
        return std::nullopt;
    }
    // The cover stays first.
    if (!road.drag(QStringLiteral("page-strip"), jsonRect(before[1].value(QStringLiteral("rect"))).center(),
                   jsonRect(before[2].value(QStringLiteral("rect"))).center()))
        return std::nullopt;
    QStringList expected = thumbIds(before);
    expected.swapItemsAt(1, 2);
    const QList<QJsonObject> after = stripAtRest(road);
    road.shot(QStringLiteral("11r-page-moved"));
    if (thumbIds(after) != expected) {
        ADD_FAILURE() << "the page dragged onto the next does not change places with it in the strip";
        return std::nullopt;
    }
    TwoSpreads spreads;
    spreads.second = turnToPages(road, QStringLiteral("Páginas 3-4"));
    spreads.first = turnToPages(road, QStringLiteral("Páginas 1-2"));
    if (spreads.first.isNull() || spreads.second.isNull())
        return std::nullopt;
    return spreads;
}

// The designer shows the book's first two inner spreads as they stood.
void spreadsAreShownAsTheyStood(RealInputRoad &road, const TwoSpreads &stood)
{
    const double apart = differingShare(stood.first, stood.second);
    ASSERT_GT(apart, 0.02) << "the first two inner spreads look alike";
    const auto sameSize = [&](QImage now) {
        return now.isNull() || now.size() == stood.first.size()
                   ? now
                   : now.scaled(stood.first.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage first = sameSize(turnToPages(road, QStringLiteral("Páginas 1-2")));
    EXPECT_LT(differingShare(first, stood.first), apart / 5)
        << "\"Páginas 1-2\" of the book opened again are not the pages moved there";
    const QImage second = sameSize(turnToPages(road, QStringLiteral("Páginas 3-4")));
    EXPECT_LT(differingShare(second, stood.second), apart / 5)
        << "\"Páginas 3-4\" of the book opened again are not the pages moved there";
}

// "Continuar" from the designer through the review and the project's name
// into the order window.
bool onToTheOrderWindow(RealInputRoad &road)
{
    if (!clickNext(road, QStringLiteral("designer-next")) ||
        !road.waitUntil(QStringLiteral("review"), [](const Shown &s) {
            return !s.busy() && s.shows(QStringLiteral("BPreview"), QStringLiteral("LWND2")) &&
                   s.shows(QStringLiteral("Bok"), QStringLiteral("LWND2"));
        }))
        return false;
    road.shot(QStringLiteral("13-review"));
    road.clickOn(QStringLiteral("Bok"), QStringLiteral("LWND2"));
    if (!road.waitUntil(
            QStringLiteral("order-window"),
            [](const Shown &s) {
                return !s.busy() && (s.step() == QLatin1String("TWNDEncargar") ||
                                     s.shows(QStringLiteral("EName"), QStringLiteral("LWND2")));
            },
            120000))
        return false;
    if (road.last().step() != QLatin1String("TWNDEncargar") &&
        (!road.clickOn(QStringLiteral("Bok"), QStringLiteral("LWND2")) ||
         !road.waitUntil(
             QStringLiteral("order-window-after-name"),
             [](const Shown &s) { return !s.busy() && s.step() == QLatin1String("TWNDEncargar"); }, 120000)))
        return false;
    road.shot(QStringLiteral("14-order"));
    return true;
}

// The demo photos of the program's folder as they stand upright (their
// EXIF orientation applied), made small, by file name.
QHash<QString, QImage> uprightDemoPhotos(const QString &folder)
{
    QHash<QString, QImage> photos;
    for (const QFileInfo &f : QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files)) {
        QImageReader reader(f.filePath());
        reader.setAutoTransform(true);
        photos.insert(f.fileName(), reader.read().scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return photos;
}

// The demo photos stored sideways, which their EXIF orientation turns.
QStringList sidewaysDemoPhotos(const QString &folder)
{
    QStringList sideways;
    for (const QFileInfo &f : QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files)) {
        QImageReader reader(f.filePath());
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            sideways << f.fileName();
    }
    return sideways;
}

// Which photo a part of the screen shows and by how many degrees it stands
// turned clockwise from upright: the closest of every photo in each of its
// four turns, filling the part as a photo box is filled.
struct PhotoShown
{
    QString name;
    int turn = 0;
    double share = 1;
};

PhotoShown photoShownIn(const QImage &part, const QHash<QString, QImage> &photos)
{
    PhotoShown best;
    for (auto it = photos.begin(); it != photos.end(); ++it)
        for (const int turn : {0, 90, 180, 270}) {
            const QImage turned = it.value().transformed(QTransform().rotate(turn));
            const QImage filled = turned.scaled(part.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QImage shown = filled
                                     .copy((filled.width() - part.width()) / 2, (filled.height() - part.height()) / 2,
                                           part.width(), part.height())
                                     .convertToFormat(QImage::Format_RGB32);
            const double share = differingShare(part, shown);
            if (share < best.share)
                best = {it.key(), turn, share};
        }
    return best;
}

// The photos the pages show now, each as it stands on the screen.
QList<PhotoShown> photosOnThePages(RealInputRoad &road, const QHash<QString, QImage> &photos)
{
    const QImage pages = pagesAsShown(road);
    const QRect area = pagesArea(road.last());
    QList<PhotoShown> shown;
    for (const QJsonObject &o : pageObjects(road.last(), filledPhotoBox)) {
        const QRect r = jsonRect(o.value(QStringLiteral("rect"))).adjusted(3, 3, -3, -3).translated(-area.topLeft());
        shown << photoShownIn(pages.copy(r), photos);
    }
    return shown;
}

// The finishes' options the purchase summary shows, by their catalogue
// ids (the summary names them in the store's language).
QStringList optionsInTheSummary(const Shown &s)
{
    const QString catalogue = QString::fromUtf8(
        testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/GetAcabados.xml")));
    static const QRegularExpression option(
        QStringLiteral("<subacabado id=\"([^\"]+)\"[^>]*>\\s*<name><ES value=\"([^\"]*)\""));
    QHash<QString, QString> idOf;
    for (auto m = option.globalMatch(catalogue); m.hasNext();) {
        const QRegularExpressionMatch one = m.next();
        idOf.insert(QUrl::fromPercentEncoding(one.captured(2).toUtf8()), one.captured(1));
    }
    QStringList ids;
    for (const QJsonObject &w : s.all(QStringLiteral("Label8"), QStringLiteral("/LResum2/")))
        if (const QString id = idOf.value(w.value(QStringLiteral("text")).toString()); !id.isEmpty())
            ids << id;
    ids.sort();
    return ids;
}

// The options a request to the laboratory carried, sorted.
QStringList optionsSent(const QJsonObject &request)
{
    static const QRegularExpression selected(QStringLiteral("selected=\"([^\"]+)\""));
    QStringList ids;
    const QByteArray body = QByteArray::fromBase64(request.value(QStringLiteral("body")).toString().toLatin1());
    for (auto m = selected.globalMatch(QString::fromLatin1(body)); m.hasNext();)
        ids << m.next().captured(1);
    ids.sort();
    return ids;
}

} // namespace

// A new book made by hand: through its steps, the manual layout and the
// theme's texts as suggested, into the designer with the book built.
bool newBookInTheDesigner(RealInputRoad &road)
{
    if (!newBookToLayoutMode(road) || !road.clickOn(QStringLiteral("BManual")) ||
        !road.waitUntil(QStringLiteral("designer"), [](const Shown &s) {
            return !s.busy() && (s.step() == QLatin1String("TWNDVariables") ||
                                 (s.step() == QLatin1String("TWNDMaquetador") && !s.objects().isEmpty()));
        }))
        return false;
    if (road.last().step() == QLatin1String("TWNDVariables") && !clickNext(road, QStringLiteral("variables-next")))
        return false;
    if (!road.waitUntil(QStringLiteral("designer-book"), [](const Shown &s) {
            return !s.busy() && s.step() == QLatin1String("TWNDMaquetador") &&
                   !pageObjects(s, emptyPhotoBox).isEmpty();
        }))
        return false;
    road.shot(QStringLiteral("9-designer"));
    return true;
}

// The book road's edits in the designer as the customer makes them: a
// photo, a clipart and a mask dragged from their galleries onto the page,
// each one undo step with its thumbnail back to its size; then "Aplicar a
// toda la página" of the image panel's frames and masks, which changes the
// page's other photo boxes, the save, the page saved to "Mis plantillas"
// with its trash ("Eliminar") drawn, another photo, and the leave asks
// whether to save that change; then the trash on one of two photos of a
// page takes that one and no other, and the book saved, left, exported,
// deleted and imported back in "Mis proyectos" and opened again from there
// shows the pages it was saved with.
// A key held down as long as a busy machine may hold it between its press
// and its release (past the X server's repeat delay) types its letter once,
// and the field the customer types in shows it.
TEST(RealInput, AKeyHeldDownLongTypesItsLetterOnce)
{
    if (!RealInputRoad::available())
        GTEST_SKIP() << "Xvfb, xdotool or imagemagick is not installed";
    RealInputRoad road(QStringLiteral("held-key"));
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(road.waitUntil(QStringLiteral("start-screen"), [](const Shown &s) {
        return !s.busy() && s.step() == QLatin1String("TWNDMain") && s.shows(QStringLiteral("EUser"));
    }));
    ASSERT_TRUE(road.clickOn(QStringLiteral("EUser")));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("user-focused"), [](const Shown &s) {
        const std::optional<QJsonObject> user = s.widget(QStringLiteral("EUser"));
        return user && user->value(QStringLiteral("focus")).toBool();
    }));
    road.keyDown(QStringLiteral("d"));
    // Held for twice the repeat delay that X servers start with (660 ms).
    QThread::msleep(1400);
    road.keyUp(QStringLiteral("d"));
    road.key(QStringLiteral("e"));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("letters-typed"), [](const Shown &s) {
        const std::optional<QJsonObject> user = s.widget(QStringLiteral("EUser"));
        return user && user->value(QStringLiteral("text")).toString().endsWith(QLatin1Char('e'));
    }));
    EXPECT_EQ(road.last().widget(QStringLiteral("EUser"))->value(QStringLiteral("text")).toString().toStdString(),
              "de");
    road.shot(QStringLiteral("typed"));
}

TEST(RealInput, DesignerDropsAreOneUndoStepAndAnEditAfterACopyToThePageIsKept)
{
    if (!RealInputRoad::available())
        GTEST_SKIP() << "Xvfb, xdotool or imagemagick is not installed";
    RealInputRoad road(QStringLiteral("designer"));
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(newBookInTheDesigner(road));

    // A photo from "Mis fotos" onto the page's first empty photo box.
    const std::optional<QJsonObject> photo = showGallery(road, QStringLiteral("BShowImas"));
    ASSERT_TRUE(photo);
    dropIsOneUndoStep(road, QStringLiteral("10-photo"), *photo, firstEmptyPhotoBox);
    // A clipart onto a free spot of the page.
    const std::optional<QJsonObject> clipart = showGallery(road, QStringLiteral("BClipArts"));
    ASSERT_TRUE(clipart);
    dropIsOneUndoStep(road, QStringLiteral("11cb-clipart"), *clipart, freeSpot);
    // A mask onto the photo.
    const std::optional<QJsonObject> mask = showGallery(road, QStringLiteral("BMasks"));
    ASSERT_TRUE(mask);
    dropIsOneUndoStep(road, QStringLiteral("11cc-mask"), *mask, [](const Shown &s) -> std::optional<QPoint> {
        const QList<QJsonObject> photos = pageObjects(s, filledPhotoBox);
        return photos.isEmpty()
                   ? std::nullopt
                   : std::optional<QPoint>(jsonRect(photos.first().value(QStringLiteral("rect"))).center());
    });
    if (HasFatalFailure())
        return;

    // The masked photo chosen, its frames and masks copied to the whole page:
    // every other photo box of its page shows the change.
    ASSERT_TRUE(road.waitUntil(QStringLiteral("masked-photo"),
                               [](const Shown &s) { return !s.busy() && !pageObjects(s, filledPhotoBox).isEmpty(); }));
    const QJsonObject masked = pageObjects(road.last(), filledPhotoBox).first();
    const QList<QJsonObject> others = pageObjects(road.last(), [&](const QJsonObject &o) {
        return o.value(QStringLiteral("photoBox")).toBool() &&
               o.value(QStringLiteral("page")) == masked.value(QStringLiteral("page")) &&
               o.value(QStringLiteral("rect")) != masked.value(QStringLiteral("rect"));
    });
    ASSERT_FALSE(others.isEmpty()) << "the masked photo's page holds no other photo box";
    road.click(jsonRect(masked.value(QStringLiteral("rect"))).center());
    // Chosen: the image panel with its copy buttons is there.
    ASSERT_TRUE(road.waitUntil(QStringLiteral("photo-chosen"), [](const Shown &s) {
        if (s.busy())
            return false;
        for (const QJsonValue &v : s.widgets())
            if (v.toObject().value(QStringLiteral("name")).toString() == QLatin1String("BFrameMaskMultiApply"))
                return true;
        return false;
    }));
    const QRect shown = pagesArea(road.last());
    const QImage beforeCopy = road.steadyPicture(shown);
    ASSERT_TRUE(road.scrollToAndClick(QStringLiteral("BFrameMaskMultiApply")));
    // Each box inside its edges, clear of the chosen photo's handles.
    const auto unchangedBoxes = [&](const QImage &now) {
        QStringList unchanged;
        for (const QJsonObject &o : others) {
            const QRect box = jsonRect(o.value(QStringLiteral("rect"))).adjusted(6, 6, -6, -6).translated(-shown.topLeft());
            if (differingShare(beforeCopy.copy(box), now.copy(box)) < 0.05)
                unchanged << QStringLiteral("%1,%2").arg(box.x()).arg(box.y());
        }
        return unchanged;
    };
    QStringList unchanged;
    EXPECT_TRUE(road.waitUntil(
        QStringLiteral("applied-to-page"),
        [&](const Shown &s) {
            unchanged = unchangedBoxes(road.screen().copy(shown));
            return !s.busy() && unchanged.isEmpty();
        },
        30000))
        << "\"Aplicar a toda la página\" leaves photo boxes as they were: " << unchanged.join(QLatin1Char(' ')).toStdString();
    road.shot(QStringLiteral("11h-applied-to-page"));
    ASSERT_TRUE(saveTheBook(road));
    // "Mis plantillas": the page saved as the customer's own template, whose
    // thumbnail offers its "Eliminar" with the trash's picture.
    myTemplateOffersItsTrash(road);
    // Another photo onto another box of the page: an edit of its own.
    PagesAroundADrop pages;
    dropAPhotoIntoAnEmptyBox(road, QStringLiteral("11i-photo-after-copy"), pages);
    if (HasFatalFailure())
        return;
    // "←", "Volver al inicio": the unsaved photo is asked about.
    ASSERT_TRUE(road.clickOn(QStringLiteral("BPrior"), mainBar));
    ASSERT_TRUE(road.clickOn(QStringLiteral("BInici")));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("save-question-or-start"), [](const Shown &s) {
        return s.showsText(QStringLiteral("¿Quieres guardar los cambios antes de salir?")) ||
               (!s.busy() && s.step() == QLatin1String("TWNDMain"));
    }));
    road.shot(QStringLiteral("11j-leave"));
    ASSERT_TRUE(road.last().showsText(QStringLiteral("¿Quieres guardar los cambios antes de salir?")))
        << "the leave does not ask to save the edit made after the copy to the page";
    // "Cancelar" stays in the designer, where one undo takes the photo back.
    ASSERT_TRUE(road.clickOn(QStringLiteral("BCancel")));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("designer-again"), [](const Shown &s) {
        return !s.busy() && s.step() == QLatin1String("TWNDMaquetador") &&
               !s.showsText(QStringLiteral("¿Quieres guardar los cambios antes de salir?"));
    }));
    undoTakesTheDropBack(road, QStringLiteral("11i-photo-after-copy"), pages);
    if (HasFailure())
        return;
    // The trash on one of two photos of a page, then the book saved and
    // opened again.
    const double trashed = trashTakesTheChosenPhotoOnly(road);
    if (HasFailure())
        return;
    reopenedBookShowsItsEdits(road, trashed);
}

// A book made by hand, where the customer types a caption over a text of
// the page in the text panel and colours it red in the colour window, and
// drags the first inner page in the page strip onto the second; saved, left
// and opened again from "Mis proyectos": the file keeps the caption red and
// the pages in their new order, the page draws the caption red, the text
// panel shows it as typed and the strip shows the pages moved. Then ordered
// at a laboratory that refuses the order: the refusal is shown, the order
// window stays, no payment page opens and the order is not sent again; the
// saved book is as it was and still listed in "Mis proyectos".
TEST(RealInput, ATypedCaptionAndAMovedPageAreKeptAndARefusedOrderKeepsTheBook)
{
    if (!RealInputRoad::available())
        GTEST_SKIP() << "Xvfb, xdotool or imagemagick is not installed";
    RealInputRoad road(QStringLiteral("caption"));
    // The desktop's opener notes what it is given.
    const QString opener = road.home() + QStringLiteral("/bin");
    const QString opened = road.home() + QStringLiteral("/opened.txt");
    QDir().mkpath(opener);
    testsupport::writeFile(opener + QStringLiteral("/xdg-open"),
                           "#!/bin/sh\necho \"$1\" >> '" + opened.toUtf8() + "'\n");
    QFile::setPermissions(opener + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(road.start(opener));
    ASSERT_TRUE(newBookInTheDesigner(road));
    // A photo on the first inner page, so that the strip tells it from the next.
    PagesAroundADrop dropped;
    dropAPhotoIntoAnEmptyBox(road, QStringLiteral("10-photo"), dropped);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(saveTheBook(road));
    const QHash<QString, QByteArray> first = savedProjects(road);
    ASSERT_EQ(first.size(), 1);
    QStringList order = savedPageOrder(first.begin().value());
    ASSERT_GE(order.size(), 3);
    order.swapItemsAt(1, 2);

    const std::optional<TextShown> uncoloured = typeAndColourACaption(road);
    ASSERT_TRUE(uncoloured);
    const std::optional<TwoSpreads> moved = moveAPageInTheStrip(road);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(saveTheBook(road));
    ASSERT_TRUE(leaveForTheStartScreen(road));
    ASSERT_TRUE(openMyProjects(road));
    ASSERT_TRUE(openTheChosenBook(road));
    road.shot(QStringLiteral("18-reopened"));
    // On the disk: one book, with the caption red and the pages moved.
    const QHash<QString, QByteArray> saved = savedProjects(road);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(keepsTheRedCaption(saved.begin().value()));
    EXPECT_EQ(savedPageOrder(saved.begin().value()).join(QLatin1Char(' ')).toStdString(),
              order.join(QLatin1Char(' ')).toStdString())
        << "the saved book does not keep the page moved in the strip";
    // On the screen: the spreads in their new order, the caption on the
    // second red and, chosen, as typed in the text panel.
    spreadsAreShownAsTheyStood(road, *moved);
    captionIsShownAsTyped(road, *uncoloured);
    if (HasFatalFailure())
        return;

    // The laboratory refuses the order with its incident's reference.
    const QString refusal = QStringLiteral("Pedido rechazado 4711");
    road.lab().addRule(QJsonObject{{QStringLiteral("action"), QStringLiteral("SetInvoice")},
                                   {QStringLiteral("times"), 0},
                                   {QStringLiteral("status"), 503},
                                   {QStringLiteral("header"), QStringLiteral("log: ") + refusal}});
    ASSERT_TRUE(onToTheOrderWindow(road));
    const QHash<QString, QByteArray> ordered = savedProjects(road);
    ASSERT_TRUE(road.clickOn(QStringLiteral("Bpreu")));
    // The message once the order has been answered.
    ASSERT_TRUE(road.waitUntil(
        QStringLiteral("order-answered"),
        [](const Shown &s) { return !s.busy() && s.shows(QStringLiteral("LMessage"), QStringLiteral("/PMessage")); },
        120000))
        << "the order's answer is not told";
    road.shot(QStringLiteral("19-refused"));
    EXPECT_EQ(road.last().widget(QStringLiteral("LMessage"))->value(QStringLiteral("text")).toString().toStdString(),
              ("Error al realizar el pedido. Nº de incidéncia " + refusal).toStdString());
    EXPECT_EQ(road.last().step().toStdString(), "TWNDEncargar") << "the order window is left after the refusal";
    EXPECT_EQ(road.lab().requests(QStringLiteral("SetInvoice")).size(), 1);
    EXPECT_FALSE(QFile::exists(opened)) << "a payment page was opened: " << testsupport::readFile(opened).toStdString();
    EXPECT_TRUE(savedProjects(road) == ordered) << "the refused order changed the saved book";
    ASSERT_TRUE(road.clickOn(QStringLiteral("Bok"), QStringLiteral("/PMessage")));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("refusal-taken"), [](const Shown &s) {
        return !s.busy() && !s.shows(QStringLiteral("LMessage"), QStringLiteral("/PMessage"));
    }));
    // Back at the start screen, "Mis proyectos" still lists the book.
    ASSERT_TRUE(road.clickOn(QStringLiteral("BPrior"), mainBar));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("designer-after-refusal"), [](const Shown &s) {
        return !s.busy() && s.step() == QLatin1String("TWNDMaquetador");
    }));
    // The customer changed nothing since the last save: leaving asks nothing.
    ASSERT_TRUE(road.clickOn(QStringLiteral("BPrior"), mainBar));
    ASSERT_TRUE(road.clickOn(QStringLiteral("BInici")));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("start-after-refusal"), [](const Shown &s) {
        return !s.busy() && (s.shows(QStringLiteral("BNoSave"), QStringLiteral("/LWND3")) ||
                             (s.step() == QLatin1String("TWNDMain") && s.shows(QStringLiteral("BOpen"))));
    }));
    if (road.last().shows(QStringLiteral("BNoSave"), QStringLiteral("/LWND3"))) {
        ADD_FAILURE() << "leaving after the refused order asks to save a book the customer did not change";
        ASSERT_TRUE(road.clickOn(QStringLiteral("BNoSave"), QStringLiteral("/LWND3")));
        ASSERT_TRUE(road.waitUntil(QStringLiteral("start-without-saving"), [](const Shown &s) {
            return !s.busy() && s.step() == QLatin1String("TWNDMain") && s.shows(QStringLiteral("BOpen"));
        }));
    }
    ASSERT_TRUE(openMyProjects(road));
    road.shot(QStringLiteral("20-projects"));
    EXPECT_EQ(road.last().firstButtonIn(QStringLiteral("SBProjs"))->value(QStringLiteral("text")).toString().toStdString(),
              "Mi fotolibro");
    EXPECT_TRUE(savedProjects(road) == ordered) << "the refused order changed the saved book";
    EXPECT_EQ(road.lab().requests(QStringLiteral("SetInvoice")).size(), 1);
}

// The automatic book as the customer makes and orders it: on the summary
// step every photo shows its turn and featured pictures and a click on a
// photo's turn button turns it; the book built, where that photo stands
// turned and each portrait stored sideways stands upright; saved and ordered
// where the desktop cannot open the payment page (a failing xdg-open first on
// the program's PATH): the page's address is shown, and the order priced and
// sent carries the finishes' options the purchase summary showed.
TEST(RealInput, TheAutomaticBookIsTurnedOnItsSummaryAndOrderedWithoutABrowser)
{
    if (!RealInputRoad::available())
        GTEST_SKIP() << "Xvfb, xdotool or imagemagick is not installed";
    RealInputRoad road(QStringLiteral("automatic"));
    // The desktop's opener fails, as where no browser is set up.
    const QString opener = road.home() + QStringLiteral("/bin");
    QDir().mkpath(opener);
    testsupport::writeFile(opener + QStringLiteral("/xdg-open"),
                           "#!/bin/sh\necho \"no method available for opening '$1'\" >&2\nexit 3\n");
    QFile::setPermissions(opener + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(road.start(opener));
    ASSERT_TRUE(newBookToLayoutMode(road));
    road.clickOn(QStringLiteral("BAuto"));
    ASSERT_TRUE(road.waitUntil(QStringLiteral("summary"), [](const Shown &s) {
        if (s.busy() || s.step() != QLatin1String("TWNDAutomatic") || s.shownThumbs().isEmpty())
            return false;
        // Every photo of the first row has come (those below the fold come
        // when scrolled to): the row no longer moves while the pointer goes
        // to one of its photos.
        int firstRow = INT_MAX;
        for (const QJsonObject &t : s.shownThumbs())
            firstRow = std::min(firstRow, jsonRect(t.value(QStringLiteral("rect"))).top());
        for (const QJsonObject &t : s.shownThumbs())
            if (jsonRect(t.value(QStringLiteral("rect"))).top() == firstRow &&
                (t.value(QStringLiteral("buttons")).toArray().isEmpty() ||
                 t.value(QStringLiteral("picture")).toArray().at(0).toInt() <= 10))
                return false;
        return true;
    }));
    road.shot(QStringLiteral("8s-summary"));
    // Every photo of the summary has its buttons' pictures, and those of the
    // first row, wholly on the screen, show them.
    QJsonObject turned;
    QRect turn;
    QStringList without;
    const QImage screen = road.screen();
    int firstRow = INT_MAX;
    for (const QJsonObject &t : road.last().shownThumbs())
        firstRow = std::min(firstRow, jsonRect(t.value(QStringLiteral("rect"))).top());
    for (const QJsonObject &t : road.last().shownThumbs()) {
        for (const QJsonValue &b : t.value(QStringLiteral("buttons")).toArray()) {
            if (!b.toObject().value(QStringLiteral("picture")).toBool() ||
                (jsonRect(t.value(QStringLiteral("rect"))).top() == firstRow &&
                 !showsAPicture(screen, jsonRect(b.toObject().value(QStringLiteral("rect"))))))
                without << t.value(QStringLiteral("text")).toString() + QLatin1Char(' ') +
                               b.toObject().value(QStringLiteral("part")).toString();
            if (turn.isEmpty() && b.toObject().value(QStringLiteral("part")).toString() == QLatin1String("turnRight")) {
                turn = jsonRect(b.toObject().value(QStringLiteral("rect")));
                turned = t;
            }
        }
    }
    EXPECT_TRUE(without.isEmpty()) << "buttons without their picture: "
                                   << without.join(QStringLiteral(", ")).toStdString();
    // The program's folder carries the EXIF reader: nothing says otherwise.
    EXPECT_FALSE(road.last().showsText(QStringLiteral("No se puede cargar el lector de datos EXIF")));
    ASSERT_FALSE(turn.isEmpty()) << "no photo of the summary offers a turn";
    // One turn: the photo's picture stands the other way.
    const QString turnedName = turned.value(QStringLiteral("text")).toString();
    const QJsonArray size = turned.value(QStringLiteral("picture")).toArray();
    road.click(turn.center());
    const QString id = turned.value(QStringLiteral("id")).toString();
    EXPECT_TRUE(road.waitUntil(
        QStringLiteral("turned"),
        [&](const Shown &s) {
            for (const QJsonObject &t : s.shownThumbs())
                if (t.value(QStringLiteral("id")).toString() == id) {
                    const QJsonArray now = t.value(QStringLiteral("picture")).toArray();
                    return now.at(0) == size.at(1) && now.at(1) == size.at(0);
                }
            return false;
        },
        30000));
    road.moveTo(QPoint(1279, 799));
    road.shot(QStringLiteral("8t-turned"));

    // On to the book: the advice when it asks, the theme's texts, the cover
    // titled, the designer with the book built.
    ASSERT_TRUE(clickNext(road, QStringLiteral("summary-next")));
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(road.waitUntil(QStringLiteral("towards-the-designer"), [](const Shown &s) {
            return !s.busy() && (s.step() != QLatin1String("TWNDAutomatic") || s.shows(QStringLiteral("BOption1_1")));
        }));
        const Shown s = road.last();
        if (s.shows(QStringLiteral("BOption1_1"))) {
            road.clickOn(QStringLiteral("BOption1_1"));
        } else if (s.step() == QLatin1String("TWNDVariables")) {
            ASSERT_TRUE(clickNext(road, QStringLiteral("variables-next")));
        } else if (s.step() == QLatin1String("TWNDAuto")) {
            const std::optional<QJsonObject> title = s.widget(QStringLiteral("ETitol"));
            if (title && title->value(QStringLiteral("text")).toString().isEmpty()) {
                road.click(shownRect(*title).center());
                ASSERT_TRUE(road.typeInto(QStringLiteral("ETitol"), QStringLiteral("Mi fotolibro"),
                                          RealInputRoad::Typing::after));
            }
            road.shot(QStringLiteral("8v-cover"));
            ASSERT_TRUE(clickNext(road, QStringLiteral("cover-next")));
        } else if (s.step() == QLatin1String("TWNDMaquetador")) {
            break;
        }
        // The advice goes away, or the step is left.
        const bool advice = s.shows(QStringLiteral("BOption1_1"));
        road.waitUntil(
            QStringLiteral("step-left"),
            [&](const Shown &now) {
                return advice ? !now.shows(QStringLiteral("BOption1_1")) : now.step() != s.step();
            },
            180000);
    }
    ASSERT_TRUE(road.waitUntil(
        QStringLiteral("designer"),
        [](const Shown &s) {
            return !s.busy() && s.step() == QLatin1String("TWNDMaquetador") && !s.objects().isEmpty();
        },
        180000));
    road.shot(QStringLiteral("9-designer"));
    // The first pages as the customer sees them: the photo turned on the
    // summary stands a quarter turn clockwise, and each portrait stored
    // sideways stands upright, as its EXIF orientation says.
    {
        const QString demoPhotos = QDir(road.installDir()).filePath(QStringLiteral("demophotos"));
        const QStringList sideways = sidewaysDemoPhotos(demoPhotos);
        QStringList seen;
        bool turnedShown = false, portraitShown = false;
        for (const PhotoShown &p : photosOnThePages(road, uprightDemoPhotos(demoPhotos))) {
            seen << QStringLiteral("%1 turned %2 (%3)").arg(p.name).arg(p.turn).arg(p.share, 0, 'f', 2);
            if (p.name == turnedName) {
                turnedShown = true;
                EXPECT_EQ(p.turn, 90) << "the photo turned on the summary stands on the page turned by " << p.turn;
            } else if (sideways.contains(p.name)) {
                portraitShown = true;
                EXPECT_EQ(p.turn, 0) << p.name.toStdString() << " stands on the page turned by " << p.turn
                                     << " instead of upright";
            }
        }
        EXPECT_TRUE(turnedShown) << turnedName.toStdString() << " is not on the first pages: "
                                 << seen.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(portraitShown) << "no portrait stored sideways on the first pages: "
                                   << seen.join(QStringLiteral(", ")).toStdString();
    }
    ASSERT_TRUE(saveTheBook(road));
    ASSERT_TRUE(onToTheOrderWindow(road));
    // The finishes' options as the purchase summary shows them.
    const QStringList shownOptions = optionsInTheSummary(road.last());
    EXPECT_FALSE(shownOptions.isEmpty()) << "the purchase summary names no finish";
    // "Comprar": the laboratory takes the order, the opener fails, and the
    // payment page's address stands on the screen.
    ASSERT_TRUE(road.clickOn(QStringLiteral("Bpreu")));
    EXPECT_TRUE(road.waitUntil(
        QStringLiteral("payment-address"),
        [](const Shown &s) { return s.showsText(QStringLiteral("https://127.0.0.1:8732/pay")); }, 60000))
        << "the payment page's address is not shown when the desktop cannot open it";
    road.shot(QStringLiteral("15-ordered"));
    EXPECT_EQ(road.lab().requests(QStringLiteral("SetInvoice")).size(), 1);
    // The order priced and sent carries the options the summary showed.
    QJsonObject priced, sent;
    for (const QJsonValue &r : road.lab().requests()) {
        const QString action = r.toObject().value(QStringLiteral("action")).toString();
        if (action == QLatin1String("CheckPrice") && sent.isEmpty())
            priced = r.toObject();
        else if (action == QLatin1String("SetInvoice"))
            sent = r.toObject();
    }
    EXPECT_EQ(optionsSent(priced).join(QLatin1Char(',')).toStdString(), shownOptions.join(QLatin1Char(',')).toStdString())
        << "the order's price was checked for other options than the summary shows";
    EXPECT_EQ(optionsSent(sent).join(QLatin1Char(',')).toStdString(), shownOptions.join(QLatin1Char(',')).toStdString())
        << "the order carries other options than the summary shows";
}

// A store whose books allow featured photos: the automatic summary offers
// each photo's star. A click on one photo's star marks that photo featured:
// its star shows the featured picture and the summary counts one featured
// photo.
TEST(RealInput, TheSummarysStarFeaturesThePhoto)
{
    if (!RealInputRoad::available())
        GTEST_SKIP() << "Xvfb, xdotool or imagemagick is not installed";
    QTemporaryDir store;
    const QDir demo(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store"));
    for (const QFileInfo &f : demo.entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(f.filePath(), QDir(store.path()).filePath(f.fileName())));
    const QString catalogue = QDir(store.path()).filePath(QStringLiteral("Getproducts.xml"));
    QByteArray products = testsupport::readFile(catalogue);
    products.replace("<product ", "<product AutoAllowDestHorz=\"-1\" AutoAllowDestVert=\"-1\" ");
    QFile::remove(catalogue);
    testsupport::writeFile(catalogue, products);
    RealInputRoad road(QStringLiteral("featured"), store.path());
    ASSERT_TRUE(road.start());
    ASSERT_TRUE(newBookToLayoutMode(road));
    road.clickOn(QStringLiteral("BAuto"));
    // A photo's star, once the summary stands still.
    const auto starOf = [](const Shown &s) -> std::optional<QJsonObject> {
        for (const QJsonObject &t : s.shownThumbs())
            for (const QJsonValue &b : t.value(QStringLiteral("buttons")).toArray())
                if (b.toObject().value(QStringLiteral("part")).toString() == QLatin1String("featured") &&
                    b.toObject().value(QStringLiteral("picture")).toBool())
                    return b.toObject();
        return std::nullopt;
    };
    std::optional<QJsonObject> star;
    ASSERT_TRUE(road.waitUntil(QStringLiteral("summary-star"), [&](const Shown &s) {
        const std::optional<QJsonObject> now = s.step() == QLatin1String("TWNDAutomatic") ? starOf(s) : std::nullopt;
        const bool steady = !s.busy() && now && star && *now == *star;
        star = now;
        return steady;
    }));
    const std::optional<QJsonObject> featuredCount = road.last().widget(QStringLiteral("LDestacadas"));
    ASSERT_TRUE(featuredCount);
    EXPECT_EQ(featuredCount->value(QStringLiteral("text")).toString(), QStringLiteral("0"));
    const QRect r = jsonRect(star->value(QStringLiteral("rect")));
    const QImage before = road.screen().copy(r);
    road.shot(QStringLiteral("8s-summary"));
    road.click(r.center());
    road.moveTo(QPoint(1279, 799));
    EXPECT_TRUE(road.waitUntil(
        QStringLiteral("featured"),
        [&](const Shown &s) {
            const std::optional<QJsonObject> count = s.widget(QStringLiteral("LDestacadas"));
            return !s.busy() && count && count->value(QStringLiteral("text")).toString() == QLatin1String("1") &&
                   differingShare(before, road.screen().copy(r)) > 0.1;
        },
        30000))
        << "the star marks no photo featured";
    road.shot(QStringLiteral("8u-featured"));
}

// The inspected program makes its windows as the customer's does: the same
// windows in the same order, each while the same step is shown, whether a
// test asks it for reports from its first moment or nobody asks at all.
TEST(RealInput, TheInspectedProgramMakesItsWindowsInTheCustomersOrder)
{
    if (!RealInputRoad::available())
        GTEST_SKIP() << "Xvfb, xdotool or imagemagick is not installed";
    // Each line: a window's class and the step shown when it was made.
    const auto windowsMade = [](bool inspected) -> QStringList {
        RealInputRoad road(inspected ? QStringLiteral("order-inspected") : QStringLiteral("order-plain"));
        const QString file = road.home() + QStringLiteral("/windows.txt");
        const auto lines = [&] {
            QFile f(file); // not there until the program has started
            return f.open(QIODevice::ReadOnly)
                       ? QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                       : QStringList();
        };
        const auto allMade = [&] {
            QStringList made;
            for (const QString &line : lines())
                made << line.section(QLatin1Char(' '), 0, 0);
            return std::all_of(startupWindowOrder().begin(), startupWindowOrder().end(),
                               [&](const QString &name) { return made.contains(name); });
        };
        if (!road.start({}, {{"PHOTOBOOK_WINDOW_ORDER", file}}, inspected)) {
            ADD_FAILURE() << "the program did not start";
            return {};
        }
        // Asked for reports from the start, as the road tests ask.
        const bool made = inspected ? road.waitUntil(QStringLiteral("every-window"),
                                                     [&](const Shown &s) {
                                                         return !s.busy() && s.shows(QStringLiteral("EUser")) &&
                                                                allMade();
                                                     })
                                    : road.waitFor(QStringLiteral("every-window"), allMade);
        return made ? lines() : QStringList();
    };
    const QString plain = windowsMade(false).join(QLatin1Char('\n'));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(windowsMade(true).join(QLatin1Char('\n')).toStdString(), plain.toStdString());
}
