/*
 * Answers requests read from standard input with JSON snapshots of the visible interface. A socket
 * notifier wakes one long-lived object from the Qt event loop; it cuts the input into lines and
 * writes a fresh report for each acceptable name. A report joins the widget trees of the visible
 * top-level windows, the gallery thumbnails and the objects in the graphics views, with their
 * rectangles in global screen coordinates so that the lists can be compared. Between requests only
 * the unfinished input line is kept. The application object must exist before the start.
 */
#include "inspection.h"

#include "servercallscope.h"
#include "thumbwidgets.h"
#include "ubasefmxdtp.h"
#include "ubitmapspeedbutton.h"
#include "udtpimage.h"
#include "uwndbasethumb.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"
#include "uwndtemplatethumb.h"
#include "deferredwindows.h"
#include "windowregistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QWidget>

#include <unistd.h>

namespace {

QJsonArray rectJson(const QRect &r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// The part of a widget that is not cut away by its parents, on the screen.
QRect shownRect(const QWidget *w)
{
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    // Each parent can only shrink the rectangle: a 40 by 20 widget at (90,10) in a 100 by 100
    // parent at (0,0) leaves 90, 10, 10, 20. Once nothing overlaps, the result stays 0, 0, 0, 0.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    return r;
}

// The first matching class decides, even when its text is empty. Only a line edit with a hidden
// echo mode falls through to the later tests.
QString widgetText(const QWidget *w)
{
    if (const auto *b = qobject_cast<const TBitmapSpeedButton *>(w))
        return b->text();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    // A password box's text stays in the program (addWidget reports its length).
    if (const auto *e = qobject_cast<const QLineEdit *>(w); e && e->echoMode() == QLineEdit::Normal)
        return e->text();
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    // A text box's text as the customer reads it there (the text panel's).
    if (const auto *t = qobject_cast<const QPlainTextEdit *>(w))
        return t->toPlainText();
    if (w->isWindow())
        return w->windowTitle();
    return QString();
}

// The names of the widget's parents, outermost first, joined by "/".
QString parentPath(const QWidget *w)
{
    QStringList names;
    // Climbing from the inside out and prepending puts the outermost first. A parent without a
    // name leaves an empty part, as in "main//panel".
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        names.prepend(p->objectName());
    return names.join(QLatin1Char('/'));
}

// Adds a widget before its children, all under the same window number. A hidden widget ends its
// branch, since Qt does not show the children inside it either.
void addWidget(QJsonArray &out, const QWidget *w, int window)
{
    if (!w->isVisible())
        return;
    QJsonObject o{{QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                  {QStringLiteral("name"), w->objectName()},
                  {QStringLiteral("window"), window},
                  {QStringLiteral("path"), parentPath(w)},
                  {QStringLiteral("rect"), rectJson(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()))},
                  {QStringLiteral("shown"), rectJson(shownRect(w))},
                  {QStringLiteral("enabled"), w->isEnabled()}};
    const QString text = widgetText(w);
    if (!text.isEmpty())
        o.insert(QStringLiteral("text"), text);
    if (const auto *b = qobject_cast<const TBitmapSpeedButton *>(w)) {
        // This insert replaces the "enabled" value set above: the button keeps a state of its own
        // besides the widget's, and both must hold.
        o.insert(QStringLiteral("enabled"), w->isEnabled() && b->Enabled());
        o.insert(QStringLiteral("pressed"), b->IsPressed());
        o.insert(QStringLiteral("picture"), b->shownBitmap() && !b->shownBitmap()->isNull());
    }
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && b->isCheckable())
        o.insert(QStringLiteral("checked"), b->isChecked());
    if (const auto *i = qobject_cast<const ThumbImage *>(w))
        o.insert(QStringLiteral("picture"), !i->bitmap().isNull());
    if (const auto *e = qobject_cast<const QLineEdit *>(w); e && e->echoMode() != QLineEdit::Normal)
        o.insert(QStringLiteral("length"), e->text().size());
    if (w->hasFocus())
        o.insert(QStringLiteral("focus"), true);
    out.append(o);
    // Child windows are left out here because report() meets them among the top-level widgets;
    // following them would list them twice. Qt keeps raised siblings last, so a later sibling lies
    // above an earlier one.
    for (const QObject *child : w->children())
        if (const auto *cw = qobject_cast<const QWidget *>(child); cw && !cw->isWindow())
            addWidget(out, cw, window);
}

QJsonArray thumbsJson()
{
    QJsonArray out;
    // The thumbnails' template window makes their registry. Only looked up:
    // asking for it through the registry would make it, and the windows
    // before it in the table, earlier than the customer's program does.
    if (!existingProgramWindow(QStringLiteral("Twndbasethumb")) || !Tcontroller::exists())
        return out;
    for (TWindowLessbasethumb *t : Tcontroller::instance()->l) {
        QRect r;
        qreal scale = 1;
        bool shown = false;
        // A drawn thumbnail has no widget of its own: its rectangle is in the coordinates of the
        // area that paints it, so its corner is mapped through that area. The other kind is a
        // layout widget and is measured directly.
        if (t->drawn()) {
            ThumbDrawArea *area = t->area();
            shown = area && area->isVisible() && t->itemShown();
            if (area)
                r = QRect(area->mapToGlobal(t->itemRect().topLeft()), t->itemRect().size());
            scale = t->itemScale();
        } else if (ThumbLayout *l = t->getvisualcontrol()) {
            shown = l->isVisible();
            r = QRect(l->mapToGlobal(QPoint(0, 0)), l->size());
            scale = l->thumbScale();
        }
        // Past this point the area or the layout exists, because a thumbnail with neither keeps
        // shown false.
        if (!shown)
            continue;
        QWidget *host = t->drawn() ? static_cast<QWidget *>(t->area()) : t->getvisualcontrol();
        QJsonObject o{{QStringLiteral("id"), t->id()},
                      {QStringLiteral("path"), host ? parentPath(host) : QString()},
                      {QStringLiteral("text"), t->text()},
                      {QStringLiteral("rect"), rectJson(r)},
                      {QStringLiteral("scale"), scale},
                      {QStringLiteral("picture"), QJsonArray{t->getbm().width(), t->getbm().height()}},
                      {QStringLiteral("photo"), dynamic_cast<TWindowLessImagethumb *>(t) != nullptr}};
        // A photo's turn and featured buttons with their pictures.
        if (auto *image = dynamic_cast<TWindowLessImagethumb *>(t)) {
            QJsonArray buttons;
            const std::pair<const char *, ThumbImage *> parts[] = {
                {"turnRight", image->IRotateR}, {"turnLeft", image->IRotateL}, {"featured", image->IDestaca}};
            for (const auto &[part, icon] : parts)
                if (icon && icon->isVisible())
                    buttons.append(QJsonObject{
                        {QStringLiteral("part"), QLatin1String(part)},
                        {QStringLiteral("rect"), rectJson(QRect(icon->mapToGlobal(QPoint(0, 0)), icon->size()))},
                        {QStringLiteral("picture"), !icon->bitmap().isNull()}});
            o.insert(QStringLiteral("buttons"), buttons);
        }
        // A template's trash button, drawn over its picture.
        if (auto *page = dynamic_cast<TWindowLesstemplatethumb *>(t); page && page->drawn() && page->area() &&
                                                                    page->CTrash.visible && page->ITrash.visible) {
            // The icon's place is relative to its button, and both are in unscaled units. With the
            // button at (80,0), the icon at (2,2) sized 16 by 16, scale 0.5 and the item at
            // (100,50), the result is (141,51) sized 8 by 8. Fractions are rounded outwards.
            const qreal s = page->itemScale();
            const QRectF icon = page->ITrash.rect.translated(page->CTrash.rect.topLeft());
            const QRect local =
                QRectF(QPointF(page->itemRect().topLeft()) + icon.topLeft() * s, icon.size() * s).toAlignedRect();
            o.insert(QStringLiteral("buttons"),
                     QJsonArray{QJsonObject{
                         {QStringLiteral("part"), QStringLiteral("trash")},
                         {QStringLiteral("rect"), rectJson(QRect(page->area()->mapToGlobal(local.topLeft()), local.size()))},
                         {QStringLiteral("picture"), TWindowLesstemplatethumb::hasTrashPicture()}}});
        }
        out.append(o);
    }
    return out;
}

QString objectKind(const TBaseFMXDtp *c)
{
    if (dynamic_cast<const TImaFMXDtp *>(c))
        return QStringLiteral("image");
    if (dynamic_cast<const TTextFMXDtp *>(c))
        return QStringLiteral("text");
    if (dynamic_cast<const TCalendarFMXDtp *>(c))
        return QStringLiteral("calendar");
    return QStringLiteral("other");
}

// The page objects of every shown view, with their pages, on the screen.
QJsonArray objectsJson()
{
    QJsonArray out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QGraphicsView *view : top->findChildren<QGraphicsView *>()) {
            if (!view->isVisible() || !view->scene())
                continue;
            // Goes from scene to viewport to screen. A rotated item is reported by the upright box
            // around it.
            const auto onScreen = [view](const QGraphicsItem *item) {
                const QRect r = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
                return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
            };
            // Ascending order lists the lowest items first, so where objects overlap the later
            // entry is on top.
            for (QGraphicsItem *item : view->scene()->items(Qt::AscendingOrder)) {
                const auto *c = dynamic_cast<const TBaseFMXDtp *>(item);
                if (!c || !c->isVisible())
                    continue;
                // The object's own rectangle, without its handles.
                const QRect r =
                    view->mapFromScene(c->mapRectToScene(QRectF(QPointF(), QSizeF(c->Width(), c->Height()))))
                        .boundingRect();
                QJsonObject o{
                    {QStringLiteral("view"), view->objectName()},
                    {QStringLiteral("kind"), objectKind(c)},
                    {QStringLiteral("rect"), rectJson(QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size()))}};
                if (c->parentItem())
                    o.insert(QStringLiteral("page"), rectJson(onScreen(c->parentItem())));
                if (const auto *image = dynamic_cast<const TDtpImage *>(c->pare)) {
                    o.insert(QStringLiteral("filled"), image->origin() != fo_none);
                    // The exact type is compared because the cast above also accepts derived
                    // classes, which are images but give false here.
                    o.insert(QStringLiteral("photoBox"), typeid(*image) == typeid(TDtpImage));
                }
                out.append(o);
            }
        }
    }
    return out;
}

QByteArray report()
{
    QJsonArray widgets;
    int window = 0;
    // Only visible windows take a number, so the same window may have another number in a later
    // report.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            addWidget(widgets, top, window++);
    Twndscreencontroller *main = wndscreencontroller();
    // The tests run left to right, so main is known to exist before its members are read. No
    // current step also counts as busy.
    const bool busy = !main || !main->currentform || main->LDummy()->isVisible() || ServerCallScope::running();
    QJsonObject o{{QStringLiteral("widgets"), widgets},
                  {QStringLiteral("thumbs"), thumbsJson()},
                  {QStringLiteral("objects"), objectsJson()},
                  {QStringLiteral("dragging"), TWindowLessbasethumb::dragged() != nullptr},
                  {QStringLiteral("popup"), QApplication::activePopupWidget() != nullptr},
                  {QStringLiteral("busy"), busy},
                  {QStringLiteral("step"), main && main->currentform
                                               ? QString::fromLatin1(main->currentform->metaObject()->className())
                                               : QString()}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Owned by the application object, which deletes it. The notifier is a member, so it is destroyed
// before the QObject base would delete its remaining children.
class Inspection : public QObject
{
public:
    explicit Inspection(const QString &folder)
        : QObject(qApp), m_folder(folder), m_notifier(STDIN_FILENO, QSocketNotifier::Read, this)
    {
        // The folder is made before any request is read, as QSaveFile does not create directories.
        QDir().mkpath(folder);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { read(); });
    }

private:
    void read()
    {
        char buffer[256];
        // One read per wake-up is enough: the notifier fires again while bytes remain. The "::" is
        // needed because this method hides the system call's name.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At the end of input the descriptor stays readable, so a notifier left on would fire
        // without pause. An unfinished last line gets no answer.
        if (n <= 0) {
            m_notifier.setEnabled(false);
            return;
        }
        // A line may arrive in pieces: "sho" and then "t1\n" make the one request "shot1".
        m_pending.append(buffer, n);
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QString name = QString::fromLatin1(m_pending.left(end)).trimmed();
            // The line is removed before its name is checked; otherwise a refused name would be
            // found again forever.
            m_pending.remove(0, end + 1);
            // The pattern admits no dot or slash, so the name cannot lead out of the folder. A
            // refused line is skipped without an answer.
            if (!plainName.match(name).hasMatch())
                continue;
            QSaveFile file(QDir(m_folder).filePath(name + QStringLiteral(".json")));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(report());
                // Only commit() puts the file under its final name, so a reader waiting for it
                // never finds half a report.
                file.commit();
            }
        }
    }

    QString m_folder;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

} // namespace

void startInspection(const QString &folder)
{
    // No pointer is kept, since the constructor makes qApp the parent.
    new Inspection(folder);
}
