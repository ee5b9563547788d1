// The main window's services that the start screen calls, in a minimal
// form: the logos it can show, the link buttons, the administrator strip,
// the offline flag and the resource folder handed to the start screen. The
// main window's appearance, hints, offline notices and administrator work
// replace these with their full forms (the colours and skins of the store's
// look, the page logos, the offline notice, the hint placement).
#include "uwndscreencontroller.h"

#include "ui_uwndscreencontroller.h"

#include "exceptions.h"
#include "imagefileutils.h"
#include "installfolder.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "uwndmain.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {

QPixmap fittedLogo(const QImage &image, const QSize &box)
{
    if (image.isNull() || box.isEmpty())
        return QPixmap();
    return QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Reads a logo from a stream as the marker-skipping loader does; the stream
// is rewound when asked.
QImage logoFromStream(QIODevice *stream, bool rewind)
{
    QImage image;
    if (!stream)
        return image;
    stream->seek(0);
    Loadmodif(image, *stream);
    if (rewind)
        stream->seek(0);
    return image;
}

// Keeps the secondary logo at the right end of the top bar, left of the
// login button, below the top bar's other buttons.
class SecondaryLogoPlacer : public QObject
{
public:
    SecondaryLogoPlacer(QWidget *bar, QLabel *logo, QWidget *anchor) : QObject(logo), m_logo(logo), m_anchor(anchor)
    {
        bar->installEventFilter(this);
        place();
    }

    void place()
    {
        const int w = 150;
        m_logo->setGeometry(m_anchor->x() - 6 - w, 5, w, 60);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)
            place();
        return false;
    }

private:
    QLabel *m_logo;
    QWidget *m_anchor;
};

} // namespace

void Twndscreencontroller::SetStoreStyle()
{
    // The resource folder: the store's extracted appearance when it is
    // there, else RES beside the program.
    QString dir = installFolder() + QStringLiteral("RES");
    if (!TSession::InstanceIsNull()) {
        const TGenconfig &g = *TSession::instance()->genconfig;
        if (!g.app_res.isEmpty() && g.app_res != bookConfig().APP_RES) {
            const QString extracted = TSession::GetAppDir() + DIR_STYLES + QLatin1Char('/') +
                                      QFileInfo(g.app_res).completeBaseName();
            if (QFileInfo(extracted).isDir())
                dir = extracted;
        }
    }
    if (dir != lastresdir)
        ResLoaded = false;
    if (auto *start = programWindowAs<TBookForm>(QStringLiteral("TWNDMain")))
        start->LoadRes(dir);
    progress(0, false);
    ResLoaded = true;
    lastresdir = dir;
}

void Twndscreencontroller::LoadCheckButton(TBitmapSpeedButton *b, bool)
{
    if (!b || TSession::InstanceIsNull())
        return;
    const TGenconfig &g = *TSession::instance()->genconfig;
    QFont f = b->font();
    if (!g.guifont.isEmpty())
        f.setFamily(g.guifont);
    f.setBold(g.guifontbold);
    b->Setfont(f);
}

// The page logos are printed by the page objects, which keep them
// class-wide; until they exist there is nothing to hand them to.
void Twndscreencontroller::setlogo(const QString &) {}
void Twndscreencontroller::setlogo(QIODevice *stream)
{
    if (stream)
        stream->seek(0);
}
void Twndscreencontroller::setlogoAlt(const QString &) {}
void Twndscreencontroller::setlogoAlt(QIODevice *stream)
{
    if (stream)
        stream->seek(0);
}
void Twndscreencontroller::setlogomini(const QString &) {}
void Twndscreencontroller::setlogomini(QIODevice *stream)
{
    if (stream)
        stream->seek(0);
}
void Twndscreencontroller::setlogojobnum(const QString &) {}
void Twndscreencontroller::setlogojobnum(QIODevice *stream)
{
    if (stream)
        stream->seek(0);
}
void Twndscreencontroller::setlogoinfo(const QString &) {}
void Twndscreencontroller::setlogoinfo(QIODevice *stream)
{
    if (stream)
        stream->seek(0);
}

void Twndscreencontroller::setapplogo(const QString &filename)
{
    if (!QFileInfo::exists(filename))
        return;
    try {
        QImage image;
        LoadImageFile(image, filename);
        ui->ILogo->setPixmap(fittedLogo(image, ui->ILogo->size()));
    } catch (const std::exception &e) {
        // A broken logo goes, so that the next start fetches it again.
        QFile::remove(filename);
        shellLog(QStringLiteral("setapplogo error:") + exceptionMessage(e), true);
    }
    ui->ILogo->update();
}

void Twndscreencontroller::setapplogo(QIODevice *stream)
{
    try {
        ui->ILogo->setPixmap(fittedLogo(logoFromStream(stream, true), ui->ILogo->size()));
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("setapplogo error:") + exceptionMessage(e), true);
    }
    ui->ILogo->update();
}

void Twndscreencontroller::setsecundarylogo(QIODevice *stream)
{
    auto *logo = findChild<QLabel *>(QStringLiteral("ILogo2"));
    if (!logo) {
        logo = new QLabel(ui->LTop);
        logo->setObjectName(QStringLiteral("ILogo2"));
        logo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        new SecondaryLogoPlacer(ui->LTop, logo, ui->Blogin);
        logo->stackUnder(ui->BHelpUrl);
        logo->show();
    }
    try {
        logo->setPixmap(fittedLogo(logoFromStream(stream, false), logo->size()));
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("setsecundarylogo error:") + exceptionMessage(e), true);
    }
    logo->update();
}

void Twndscreencontroller::ButLinksVisible(bool v)
{
    for (TBitmapSpeedButton *b : LButLinks)
        if (b)
            b->setVisible(v);
}

// The shop's links are not turned into buttons: the top bar's own buttons
// serve them.
void Twndscreencontroller::FillLinks(const QList<TWebLink *> &) {}

void Twndscreencontroller::activateadmintools(bool v)
{
    ui->LAdminTools->setVisible(v);
    if (v)
        ui->LAdminTools->raise();
}

void Twndscreencontroller::SetOffline(TNotifyEvent OnReconnected)
{
    FOnReconnected = std::move(OnReconnected);
    shellLog(QStringLiteral("Go offline"), false);
    if (!THttpUtil::instanceIsNull())
        THttpUtil::instance()->Online = false;
}

void Twndscreencontroller::showhint(const QString &str, QWidget *c)
{
    if (!c)
        return;
    ui->THint->setText(str);
    const QPoint at = c->mapTo(this, QPoint(0, c->height() + 4));
    ui->PHint->move(std::clamp(at.x(), 0, std::max(0, width() - ui->PHint->width())),
                    std::clamp(at.y(), 0, std::max(0, height() - ui->PHint->height())));
    ui->PHint->show();
    ui->PHint->raise();
}

void Twndscreencontroller::BloginClick()
{
    if (TSession::InstanceIsNull() || TSession::instance()->userid.isEmpty())
        return;
    if (auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain")))
        start->ShowLoginPanel();
}
