/*
 * Drives the designer's property panels by sending synthetic clicks and key presses to the widgets
 * themselves. Each stage returns a picture's file name, or an empty string when something it needs
 * is not there. The stages keep no variables between them: each looks up the designer and its page
 * again and builds on what the earlier ones left there. So their order matters, above all for the
 * last one, which confirms the retouch editor that the third left open.
 */
#include "panelswalk.h"

#include "photowalk.h"
#include "startwalk.h"
#include "ubasememo.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "usession.h"
#include "ucolorpanel.h"
#include "uwndcolor.h"
#include "uwndimaprops.h"
#include "uwndpalete.h"
#include "uwndredeye.h"
#include "uwndmaquetador.h"
#include "uwndtextprops.h"
#include "windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

void clickButton(QWidget *w)
{
    walkPressAndRelease(w);
    QCoreApplication::processEvents();
}

// Sends one press and release per character straight to the widget, with key code 0, so the edit
// has to work from the event's text: "Va" gives four events, two carrying "V" and two "a".
void typeInto(QWidget *edit, const QString &text)
{
    edit->setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &release);
    }
    QCoreApplication::processEvents();
}

// A landscape photo of a beach at dusk, made for the walk.
QString walkPhoto()
{
    const QString folder = TSession::instance()->GetDirImas();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("walk-photo.jpg");
    // The image starts with undefined pixels, but the two upper fills cover it whole: 700 rows of
    // sky and 367 below make 1067. The sand then overpaints the last 167 rows, and the sun,
    // centred at 620 with radius 120, reaches 40 rows below the horizon.
    QImage photo(1600, 1067, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(1, QColor(240, 160, 90));
    p.fillRect(0, 0, 1600, 700, sky);
    p.fillRect(0, 700, 1600, 367, QColor(30, 90, 130));
    p.setBrush(QColor(255, 220, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(1000, 620), 120, 120);
    p.fillRect(0, 900, 1600, 167, QColor(225, 200, 150));
    p.end();
    photo.save(path, "JPG", 90);
    return path;
}

// The typeid test demands the exact class, so a shape of a class derived from T is passed over
// although the cast succeeds. Gives null when the page has none.
template<class T>
T *firstOf(TDtpPage *page)
{
    for (TDtpShape *s : page->GetDtpShapes())
        if (auto *t = dynamic_cast<T *>(s); t && typeid(*s) == typeid(T))
            return t;
    return nullptr;
}

QString walkPanels()
{
    auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    TDtpPage *page = d && d->doc ? d->doc->currentpage() : nullptr;
    TDtpImage *photo = page ? firstOf<TDtpImage>(page) : nullptr;
    if (!photo)
        return QString();
    // A box that already holds a photo keeps it.
    if (photo->origin() == fo_none)
        photo->LoadImageFromFile(walkPhoto(), false, false, TNotifyEvent(), photo->id(), false, nullptr, true, true);
    page->setCurrentShape(photo);
    QCoreApplication::processEvents();
    for (int i = 0; i < 2; ++i)
        clickButton(d->WNDImaprops->button(QStringLiteral("BZoomIn")));
    TDtpMemo *caption = firstOf<TDtpMemo>(page);
    if (!caption)
        caption = dynamic_cast<TDtpMemo *>(page->NewShape(TbaseMemo::StaticClassName()));
    if (!caption)
        return QString();
    page->setCurrentShape(caption);
    QCoreApplication::processEvents();
    QPlainTextEdit *memo = d->WNDTextProps->MText();
    // With the old text selected, the first typed character replaces it instead of adding to it.
    memo->selectAll();
    typeInto(memo, QStringLiteral("Vacaciones en la playa"));
    return QStringLiteral("11-panels.png");
}

TWNDMaquetador *walkDesigner()
{
    return programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
}

// The caption coloured red through the text panel's colour window.
QString walkColour()
{
    TWNDMaquetador *d = walkDesigner();
    TDtpPage *page = d && d->doc ? d->doc->currentpage() : nullptr;
    TDtpMemo *caption = page ? firstOf<TDtpMemo>(page) : nullptr;
    if (!caption)
        return QString();
    page->setCurrentShape(caption);
    QCoreApplication::processEvents();
    clickButton(d->WNDTextProps->button(QStringLiteral("Rcolor")));
    // Events sent directly reach hidden widgets too, so without this test the clicks below would
    // go on with the window closed.
    if (!d->wndcolor->LColor()->isVisible())
        return QString();
    clickButton(d->wndcolor->wndpalete->swatch(QStringLiteral("r3")));
    clickButton(d->wndcolor->button(QStringLiteral("BOk")));
    return QStringLiteral("11a-colour.png");
}

// The photo opened in the retouch editor, turned sepia.
QString walkRetouch()
{
    TWNDMaquetador *d = walkDesigner();
    TDtpPage *page = d && d->doc ? d->doc->currentpage() : nullptr;
    TDtpImage *photo = page ? firstOf<TDtpImage>(page) : nullptr;
    if (!photo)
        return QString();
    page->setCurrentShape(photo);
    QCoreApplication::processEvents();
    d->ShowRetouchEditor(d);
    // The editor having an image is the sign that it took the photo.
    if (!d->wndredeye->fima)
        return QString();
    clickButton(d->wndredeye->button(QStringLiteral("BSepia")));
    return QStringLiteral("11b-retouch.png");
}

// The retouch accepted: the photo on the page is sepia.
QString walkRetouched()
{
    TWNDMaquetador *d = walkDesigner();
    // Holds only while the editor still has the image from walkRetouch, so this stage cannot run
    // by itself.
    if (!d || !d->wndredeye->fima)
        return QString();
    clickButton(d->wndredeye->button(QStringLiteral("Bok")));
    return QStringLiteral("11c-retouched.png");
}

} // namespace

void addPanelsWalkStage()
{
    addWalkStage(walkPanels);
    addWalkStage(walkColour);
    addWalkStage(walkRetouch);
    addWalkStage(walkRetouched);
}
