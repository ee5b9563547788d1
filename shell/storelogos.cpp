// The store's logos: the pages' logos and the window's own.
#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "exceptions.h"
#include "imagefileutils.h"
#include "pagelogos.h"
#include "safepath.h"
#include "shelllog.h"
#include "usession.h"
#include "usettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {

// A logo file's picture. One that cannot be read is deleted, so that the
// next start fetches it again; the picture is then empty.
QImage logoPicture(const QString &filename, const char *what)
{
    QImage picture;
    try {
        LoadImageFile(picture, filename);
    } catch (const std::exception &e) {
        // The load may have failed halfway, so whatever it left in the picture is dropped and
        // callers see a null picture.
        picture = QImage();
        QFile::remove(filename);
        shellLog(QString::fromLatin1(what) + QStringLiteral(" error:") + exceptionMessage(e), true);
    }
    return picture;
}

QImage streamPicture(QIODevice *s)
{
    // Reading begins at the stream's present position, and this function does not rewind.
    // setPageLogoStream rewinds before the call, setlogoinfo and setapplogo after it.
    QImage picture;
    Loadmodif(picture, *s);
    return picture;
}

void setPageLogoFile(PageLogo which, const QString &filename, const char *what)
{
    // A missing file leaves the present logo as it is, while a file that cannot be read replaces
    // it by an empty picture.
    if (QFileInfo(filename).isFile())
        setPageLogo(which, logoPicture(filename, what));
}

void setPageLogoStream(PageLogo which, QIODevice *s)
{
    s->seek(0);
    setPageLogo(which, streamPicture(s));
}

// The picture fitted into the label, its proportions kept.
void showLogo(QLabel *label, const QImage &picture)
{
    // A null picture clears the label, so an old logo does not stay behind after a failed load.
    if (picture.isNull()) {
        label->setPixmap(QPixmap());
    } else {
        // A picture of 400 x 100 in a label of 200 x 80 becomes 200 x 50. Small pictures are
        // enlarged by the same rule, and the label's size at this moment counts: a later resize
        // does not fit the picture again.
        const QImage fitted = picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        label->setPixmap(QPixmap::fromImage(fitted));
    }
    label->repaint();
}

} // namespace

// Hands the logo files named in the session's configuration to their setters, as far as they lie
// in the products folder. Without a session or a data folder the logos stay as they are.
void Twndscreencontroller::loadStoreLogos()
{
    if (TSession::InstanceIsNull())
        return;
    const TGenconfig *g = TSession::instance()->genconfig.get();
    QString products;
    try {
        products = TSession::GetAppDir() + DIR_PRODUCTS;
    } catch (const std::exception &) {
        return;
    }
    // The names come from the server: bare names inside PRODUCTS.
    const std::pair<QString, void (Twndscreencontroller::*)(const QString &)> logos[] = {
        {g->logo, &Twndscreencontroller::setlogo},         {g->logo_alt, &Twndscreencontroller::setlogoAlt},
        {g->logomini, &Twndscreencontroller::setlogomini}, {g->logojobnum, &Twndscreencontroller::setlogojobnum},
        {g->logoinfo, &Twndscreencontroller::setlogoinfo}, {g->applogo, &Twndscreencontroller::setapplogo},
    };
    // The table's pointer type picks the file overload of these setters, not the one that takes a
    // stream. An empty name or a file that is not there is passed over, and the remaining logos
    // are still tried.
    for (const auto &[name, set] : logos) {
        if (name.isEmpty())
            continue;
        const QString file = safeJoin(products, name);
        if (QFileInfo(file).isFile())
            (this->*set)(file);
    }
}

void Twndscreencontroller::setlogo(const QString &filename)
{
    setPageLogoFile(PageLogo::Logo, filename, "setlogo");
}

// The stream may have been read before, since it is rewound first; afterwards it stands wherever
// the reading ended.
void Twndscreencontroller::setlogo(QIODevice *s)
{
    setPageLogoStream(PageLogo::Logo, s);
}

void Twndscreencontroller::setlogoAlt(const QString &filename)
{
    setPageLogoFile(PageLogo::LogoAlt, filename, "setlogoAlt");
}

void Twndscreencontroller::setlogoAlt(QIODevice *s)
{
    setPageLogoStream(PageLogo::LogoAlt, s);
}

void Twndscreencontroller::setlogomini(const QString &filename)
{
    setPageLogoFile(PageLogo::LogoMini, filename, "setlogomini");
}

void Twndscreencontroller::setlogomini(QIODevice *s)
{
    setPageLogoStream(PageLogo::LogoMini, s);
}

void Twndscreencontroller::setlogojobnum(const QString &filename)
{
    setPageLogoFile(PageLogo::LogoJobnum, filename, "setlogojobnum");
}

void Twndscreencontroller::setlogojobnum(QIODevice *s)
{
    setPageLogoStream(PageLogo::LogoJobnum, s);
}

// This logo goes straight into a label of the window instead of through setPageLogo.
void Twndscreencontroller::setlogoinfo(const QString &filename)
{
    if (QFileInfo(filename).isFile())
        showLogo(ui->Ilogoinfo, logoPicture(filename, "setlogoinfo"));
}

void Twndscreencontroller::setlogoinfo(QIODevice *s)
{
    showLogo(ui->Ilogoinfo, streamPicture(s));
    // Leaves the stream at its start for a next reader.
    s->seek(0);
}

void Twndscreencontroller::setapplogo(const QString &filename)
{
    if (QFileInfo(filename).isFile())
        showLogo(ui->ILogo, logoPicture(filename, "setapplogo"));
    // The label is repainted even when no file was found.
    ui->ILogo->repaint();
}

void Twndscreencontroller::setapplogo(QIODevice *s)
{
    showLogo(ui->ILogo, streamPicture(s));
    s->seek(0);
}

// arrange() runs once the label has its new picture or has been cleared. The stream is neither
// rewound before nor after.
void Twndscreencontroller::setsecundarylogo(QIODevice *s)
{
    showLogo(ui->ILogo2, streamPicture(s));
    arrange();
}
