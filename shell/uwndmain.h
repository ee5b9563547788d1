#pragma once

#include "tobject.h"
#include "ubookform.h"
#include "uwebresource.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class NewVersionPanel;
class OpacityImage;
class TBitmapSpeedButton;
class TCustomReadOnlyIniFile;
class Twndscreencontroller;
class BusyScope;
struct TProxyinfo;

namespace Ui {
class TWNDMain;
}

// The installed antivirus product; empty texts when none is known.
class TAntivirusInfo : public TObject
{
public:
    QString nom;
    QString version;
    QString path;
};

// The picture handlers that the catalogue load hands to the records it
// reads (the environment and product selection steps set them when they
// land); empty handlers leave the pictures unread.
struct CataloguePictureHandlers
{
    TWebresourceEndevent OnImageStoreGetted;
    TWebresourceEndevent OnImageEntornoGetted;
    TWebresourceEndevent OnIcoEntornoGetted;
    TWebresourceEndevent OnImageCatGetted;
    TWebresourceEndevent OnIcoCatGetted;
    TWebresourceEndevent OnImageProdGetted;
    TWebresourceEndevent OnProdThemeImageGetted;
    TWebresourceEndevent OnIcoprodGetted;
};
void setCataloguePictureHandlers(CataloguePictureHandlers handlers);
CataloguePictureHandlers cataloguePictureHandlers();

// The thumbnails' class-wide button pictures (rotate, featured, not
// featured, trash) that the start screen loads with its resources; the
// thumbnail views set the receiver when they land, and one set after the
// start screen loaded them gets them at once.
using ThumbButtonPicturesHook =
    std::function<void(const QImage &rotate, const QImage &featured, const QImage &notFeatured, const QImage &trash)>;
void setThumbButtonPicturesHook(ThumbButtonPicturesHook hook);
ThumbButtonPicturesHook thumbButtonPicturesHook();

// The value of the first pair of query ("name=value" pairs joined by "&")
// whose name is name exactly; a pair without "=" is all name. Empty when
// there is none.
QString GetQueryValue(const QString &query, const QString &name);

// The program's command line as the start screen reads it (the first
// argument names a product to open); tests set it, unset it is the
// application's.
void setProgramArgumentsHook(std::function<QStringList()> hook);
std::function<QStringList()> programArgumentsHook();
QStringList programArguments();

// The log lines of the connection test's proxy settings: counts, server and
// user name as they are, the password only as "***" when one is set.
QStringList proxyLogLines(const TProxyinfo &proxy);

// The first command-line argument that names a product to open after the
// login: "uri" + the sub-store's extension + "://openprod/?" + a query.
QString GetOpenProductPrefix();

// The start screen: the first step and the one the others return to. It
// wears the store's look before anybody logs in, offers the login, starts
// the server session and then offers a new project or an existing one; a
// newer program announced by the session start shows the new-version panel.
class TWNDMain : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDMain(QWidget *parent = nullptr);
    ~TWNDMain() override;

    // --- step ---
    void LoadRes(const QString &dir) override;
    bool Init() override;
    void DeInit() override;
    void SetDescription() override;

    // --- start screen ---
    void BOpenClick(TObject *Sender);
    // Sender null: a product named on the command line keeps its selection.
    void BNewClick(TObject *Sender);
    void TSlideTimer();
    void TranslationNotFound(const QString &text);
    // The download end handlers of logos and slides.
    void LogoGetted(TObject *sender, bool cancel);
    void LogoAltGetted(TObject *sender, bool cancel);
    void LogoMiniGetted(TObject *sender, bool cancel);
    void LogoJobNumGetted(TObject *sender, bool cancel);
    void LogoInfoGetted(TObject *sender, bool cancel);
    void AppLogoGetted(TObject *sender, bool cancel);
    void MainBackgroundGetted(TObject *sender, bool cancel);
    void SlideGetted(TObject *sender, bool cancel);

    // --- last values ---
    void WriteLastValues();
    void ReadLastValues(const TCustomReadOnlyIniFile &file);

    // --- login ---
    void BLogClick(TObject *Sender);
    void EUserKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void EPWDKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    QString GetShopUserData();
    bool GetSecundaryLogo();
    void BRecordarPWDClick(TObject *Sender);
    void BregisterClick(TObject *Sender);
    void BregisterMouseEnter(TObject *Sender);
    void BregisterMouseLeave(TObject *Sender);
    void BRegisterErrorCloseClick(TObject *Sender);
    void ShowLoginPanel();
    void BFaceBookClick(TObject *Sender);
    void BLoginFaceBook2Click(TObject *Sender);
    bool GetFacebookUserData();

    // --- session start ---
    bool StartSession();
    void PostInitSession(bool sessionenter);

    // --- fields ---
    std::unique_ptr<TAntivirusInfo> AntivirusInfo;
    bool FSecundaryLogoFromDistribSetted = false;
    bool firstinit = true;
    QString checkid;
    int FCurrentBackIma = 0;
    QTimer *TSlide = nullptr;

    // The store's pictures (logos, slides) the start screen has asked the
    // downloader for and not yet received or given up.
    int storePicturesOnTheirWay() const { return m_picturesOnTheirWay; }

    // --- controls (LTop and its memos sit in the main window's top bar
    // while the step is shown) ---
    QWidget *control(const QString &name) const;
    QWidget *LTop() const;
    QPlainTextEdit *LUser() const;
    QPlainTextEdit *MDesc() const;
    NewVersionPanel *LayNewVersion() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // A text through the session's translation; the main window the start
    // screen lives in (throws without one).
    static QString translated(const QString &text);
    static Twndscreencontroller *host();

    void FormCreate();
    void FormDestroy();
    void connectionTestAndTexts();
    void loadInterfaceTexts();
    void applyLogoKind(int kind);
    void queueStoreDownload(const QString &url, TWebresourceEndevent onEnd, TObject *owner, const QString &file);
    QByteArray downloadedPicture(TObject *sender, bool cancel);
    void logoArrived(int kind, TObject *sender, bool cancel);
    bool loadCatalogue(BusyScope &busy);
    void emptyCaches();
    void setDesc(QPlainTextEdit *memo, const QString &text);
    void showBackground(const QString &file);
    void showBackground(const QByteArray &bytes);
    void showDownloadedBackground(TObject *sender, bool cancel);
    QString productsDir() const;
    QString generalDir() const;

    std::unique_ptr<Ui::TWNDMain> ui;
    NewVersionPanel *m_newVersion = nullptr;
    // The top bar's layout; the main window may free it first.
    QPointer<QWidget> m_top;
    int m_picturesOnTheirWay = 0;
};
