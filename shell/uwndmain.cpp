/*
 * Runs the start screen: login panel, project buttons, store logos and background slides. The
 * constructor builds the controls and wires their handlers, LoadRes fills the pictures from a
 * resource folder, and Init prepares the screen either for a visitor who is not logged in or for
 * an open session. Store pictures missing on disk are queued as downloads, and their end handlers
 * save and show them later. The session singleton and its genconfig hold the state the methods
 * share; its user id decides whether a late logo or first background is still wanted. Calls to the
 * main window go through host(), which throws when there is none.
 */
#include "uwndmain.h"

#include "ui_uwndmain.h"

#include "ReadOnlyIniFiles.h"
#include "busyscope.h"
#include "clock.h"
#include "exceptions.h"
#include "fileio.h"
#include "imagefileutils.h"
#include "lastvalues.h"
#include "networkerrors.h"
#include "regional.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "softwareupdate.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "uimagecontrols.h"
#include "umagento.h"
#include "usession.h"
#include "usettings.h"
#include "uwindowsutils.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

namespace {

// A static inside a function is made on its first use, so a handler can be set at any point of the
// start without depending on the order in which globals are constructed. The other hooks here work
// the same way.
CataloguePictureHandlers &pictureHandlers()
{
    static CataloguePictureHandlers h;
    return h;
}

ThumbButtonPicturesHook &thumbPicturesHook()
{
    static ThumbButtonPicturesHook h;
    return h;
}

// The thumbnails' button pictures the start screen loaded last, for a
// receiver that comes after them.
struct ThumbButtonPictures
{
    QImage rotate, featured, notFeatured, trash;
    bool loaded = false;
};

ThumbButtonPictures &thumbPictures()
{
    static ThumbButtonPictures p;
    return p;
}

// Called from both sides, when a receiver is set and when LoadRes has loaded the pictures.
// Whichever comes first finds the other half missing and does nothing; the second call delivers.
void handThumbPictures()
{
    const ThumbButtonPictures &p = thumbPictures();
    if (thumbPicturesHook() && p.loaded)
        thumbPicturesHook()(p.rotate, p.featured, p.notFeatured, p.trash);
}

std::function<QStringList()> &argumentsHook()
{
    static std::function<QStringList()> h;
    return h;
}

// The kinds of logo the store names: the configuration's field, the
// installation's setting, the main window's setters and the end handler of
// its download, in the order the start screen applies them.
struct StartLogoKind
{
    QString TGenconfig::*field;
    QString BookConfigValues::*install;
    void (Twndscreencontroller::*fromFile)(const QString &);
    void (Twndscreencontroller::*fromStream)(QIODevice *);
    void (TWNDMain::*ended)(TObject *, bool);
};

// A row's position is its kind number: applyLogoKind indexes the table with it, and each end
// handler passes the number of its own row to logoArrived. Moving or inserting a row means
// changing those numbers and kAppLogoKind too.
const StartLogoKind kStartLogoKinds[] = {
    {&TGenconfig::logo, &BookConfigValues::LOGO, &Twndscreencontroller::setlogo, &Twndscreencontroller::setlogo,
     &TWNDMain::LogoGetted},
    {&TGenconfig::logo_alt, &BookConfigValues::LOGO_ALT, &Twndscreencontroller::setlogoAlt,
     &Twndscreencontroller::setlogoAlt, &TWNDMain::LogoAltGetted},
    {&TGenconfig::logomini, &BookConfigValues::LOGOMINI, &Twndscreencontroller::setlogomini,
     &Twndscreencontroller::setlogomini, &TWNDMain::LogoMiniGetted},
    {&TGenconfig::logojobnum, &BookConfigValues::LOGOJOBNUM, &Twndscreencontroller::setlogojobnum,
     &Twndscreencontroller::setlogojobnum, &TWNDMain::LogoJobNumGetted},
    {&TGenconfig::logoinfo, &BookConfigValues::INFO, &Twndscreencontroller::setlogoinfo,
     &Twndscreencontroller::setlogoinfo, &TWNDMain::LogoInfoGetted},
    {&TGenconfig::applogo, &BookConfigValues::APPLOGO, &Twndscreencontroller::setapplogo,
     &Twndscreencontroller::setapplogo, &TWNDMain::AppLogoGetted},
};
// The last row is kept out of Init's loop over the kinds below it, because it is applied after the
// background has been dealt with.
constexpr int kAppLogoKind = 5;

// The project buttons' pictures until the store's resources bring their own.
QImage defaultProjectPicture(bool isNew)
{
    QImage im(150, 150, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(61, 106, 154);
    if (isNew) {
        p.setPen(QPen(ink, 5));
        p.setBrush(QColor(235, 242, 250));
        p.drawRoundedRect(QRectF(30, 14, 90, 122), 6, 6);
        p.setPen(QPen(ink, 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(75, 52), QPointF(75, 98));
        p.drawLine(QPointF(52, 75), QPointF(98, 75));
    } else {
        p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(235, 242, 250));
        p.drawPolygon(QPolygonF({QPointF(14, 36), QPointF(58, 36), QPointF(70, 50), QPointF(136, 50),
                                 QPointF(136, 124), QPointF(14, 124)}));
        p.setBrush(QColor(214, 228, 243));
        p.drawPolygon(
            QPolygonF({QPointF(14, 124), QPointF(34, 70), QPointF(146, 70), QPointF(136, 124)}));
    }
    return im;
}

// The real system and processor the program runs on, for the log.
QString systemDescription()
{
    return QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::currentCpuArchitecture();
}

QString gigabytes(qint64 bytes)
{
    // Divides by 1024 cubed and keeps two decimals: 8589934592 bytes give "8.00", which becomes
    // "8,00" where the decimal mark is a comma.
    QString text = QString::number(double(bytes) / 1073741824.0, 'f', 2);
    return text.replace(QLatin1Char('.'), decimalMark());
}

} // namespace

void setCataloguePictureHandlers(CataloguePictureHandlers handlers)
{
    pictureHandlers() = std::move(handlers);
}

CataloguePictureHandlers cataloguePictureHandlers()
{
    return pictureHandlers();
}

void setThumbButtonPicturesHook(ThumbButtonPicturesHook hook)
{
    thumbPicturesHook() = std::move(hook);
    // The thumbnails' window may be made after the start screen loaded them.
    handThumbPictures();
}

ThumbButtonPicturesHook thumbButtonPicturesHook()
{
    return thumbPicturesHook();
}

void setProgramArgumentsHook(std::function<QStringList()> hook)
{
    argumentsHook() = std::move(hook);
}

std::function<QStringList()> programArgumentsHook()
{
    return argumentsHook();
}

QStringList programArguments()
{
    return argumentsHook() ? argumentsHook()() : QCoreApplication::arguments();
}

QStringList proxyLogLines(const TProxyinfo &proxy)
{
    // The password is replaced by three asterisks whatever its length, and stays blank when there
    // is none, so the log still tells whether one was set.
    return {QStringLiteral("Proxy retries:") + QString::number(proxy.AuthProxyRetries),
            QStringLiteral("Auth retries:") + QString::number(proxy.AuthRetries),
            QStringLiteral("Proxy sever:") + proxy.proxyserver,
            QStringLiteral("Proxy username:") + proxy.proxyusername,
            QStringLiteral("Proxy password:") + (proxy.proxypassword.isEmpty() ? QString() : QStringLiteral("***"))};
}

QString GetQueryValue(const QString &query, const QString &name)
{
    // The first pair with the name wins, and the cut is made at its first "=": in "a=1&b=x=y" the
    // value of b is "x=y". Names are compared with case and values come back without percent
    // decoding. A missing name, a name without "=" and an empty value all read as empty.
    for (const QString &pair : query.split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? pair : pair.left(eq);
        if (key == name)
            return eq < 0 ? QString() : pair.mid(eq + 1);
    }
    return QString();
}

// ------------------------------------------------------------------ life

QString TWNDMain::translated(const QString &text)
{
    return TSession::classTranslate(text);
}

Twndscreencontroller *TWNDMain::host()
{
    // Callers use the result without a null test, so a missing main window has to end the call
    // here with an exception.
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        throw Exception(QStringLiteral("TWNDMain: no main window"));
    return main;
}

TWNDMain::TWNDMain(QWidget *parent) : TBookForm(parent), ui(new Ui::TWNDMain)
{
    ui->setupUi(this);
    // Kept apart because Init hands the bar to the main window, after which it may no longer be a
    // child of this step; the destructor needs to find it then.
    m_top = ui->LTop;
    TSlide = new QTimer(this);
    TSlide->setObjectName(QStringLiteral("TSlide"));
    TSlide->setInterval(3000);
    connect(TSlide, &QTimer::timeout, this, [this] {
        // Qt does not support exceptions that leave a handler called by its event loop, so a
        // failed slide is reported here and the timer goes on.
        try {
            TSlideTimer();
        } catch (const std::exception &e) {
            reportEventException(this, e);
        }
    });
    // The new-version panel covers the whole start screen while it is shown.
    m_newVersion = new NewVersionPanel(ui->ScaleRoot);
    m_newVersion->setStartScreen({ui->BOpen, ui->BNew, ui->MDesc});
    ui->ScaleRootLayout->addWidget(m_newVersion, 0, 0);
    m_newVersion->hide();

    ui->BOpen->OnClick = [this](TObject *s) { BOpenClick(s); };
    ui->BNew->OnClick = [this](TObject *s) { BNewClick(s); };
    ui->BFaceBook->OnClick = [this](TObject *s) { BFaceBookClick(s); };
    ui->BLoginFaceBook2->OnClick = [this](TObject *s) { BLoginFaceBook2Click(s); };
    ui->BRecordarPWD->OnClick = [this](TObject *s) { BRecordarPWDClick(s); };
    ui->Blog->OnClick = [this](TObject *s) { BLogClick(s); };
    ui->Bregister->OnClick = [this](TObject *s) { BregisterClick(s); };
    ui->Bregister->OnMouseEnter = [this](TObject *s) { BregisterMouseEnter(s); };
    ui->Bregister->OnMouseLeave = [this](TObject *s) { BregisterMouseLeave(s); };
    ui->BRegisterErrorClose->OnClick = [this](TObject *s) { BRegisterErrorCloseClick(s); };
    // Key presses in the two login fields and clicks on Label1 have no handler property here; they
    // reach the step through eventFilter.
    ui->EUser->installEventFilter(this);
    ui->EPWD->installEventFilter(this);
    ui->Label1->installEventFilter(this);
    ui->Iopen->SetBitmap(defaultProjectPicture(false));
    ui->Inew->SetBitmap(defaultProjectPicture(true));
    // FormCreate hides the new-version panel and login controls, so it can run only after setupUi
    // and after the panel exists. The form is registered last, when it is complete.
    FormCreate();
    RegisterReadyForm(this);
}

TWNDMain::~TWNDMain()
{
    // Removes the slide timer while the step's members are still whole, before Qt deletes the
    // child objects.
    FormDestroy();
    // The top bar's layout may sit in the main window; it goes with its step.
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

void TWNDMain::FormCreate()
{
    // 1.
    AntivirusInfo = std::make_unique<TAntivirusInfo>();
    // 2. The project buttons too: they belong to a logged-in customer, and
    // the first Init decides between them and the login panel only after
    // the connection test.
    m_newVersion->hide();
    // Both halves stay hidden until Init shows exactly one of them, depending on whether a user id
    // is set.
    ui->LayLogin->hide();
    ui->Layleft->hide();
    // 3.
    TSession *s = TSession::instance();
    const BookConfigValues &install = bookConfig();
    // Init takes the login's id and the visibility of the professional field from these session
    // values, so they have to be in place before its first run.
    s->storeid = install.STORE_ID;
    s->substoreid = install.SUBSTORE_ID;
    s->distribid = install.DISTRIB_ID;
    s->profesional = install.PROFESIONAL;
    // 4.
    firstinit = true;
    FSecundaryLogoFromDistribSetted = false;
    // 5. Their texts are set translated already.
    for (QObject *o : {static_cast<QObject *>(ui->LUser), static_cast<QObject *>(ui->MDesc),
                       static_cast<QObject *>(ui->LNewReg), static_cast<QObject *>(ui->LMessage)})
        s->AddTranslateFMXObjectExclusion(o);
}

void TWNDMain::FormDestroy()
{
    AntivirusInfo.reset();
    if (TSlide) {
        TSlide->stop();
        delete TSlide;
        // The null pointer is a signal too: SlideGetted tests it before it restarts the timer.
        TSlide = nullptr;
    }
}

// ------------------------------------------------------------------ controls

QWidget *TWNDMain::control(const QString &name) const
{
    // Searches the step first, then the top bar, then the scale root, since the last two may have
    // been moved under another parent and are then not among the step's children. The bar's own
    // name is compared separately because findChild looks at descendants and not at the object
    // itself.
    if (QWidget *w = findChild<QWidget *>(name))
        return w;
    if (ui->LTop->objectName() == name)
        return ui->LTop;
    if (QWidget *w = ui->LTop->findChild<QWidget *>(name))
        return w;
    if (QWidget *root = scaleRoot())
        return root->findChild<QWidget *>(name);
    return nullptr;
}

QWidget *TWNDMain::LTop() const
{
    return ui->LTop;
}

QPlainTextEdit *TWNDMain::LUser() const
{
    return ui->LUser;
}

QPlainTextEdit *TWNDMain::MDesc() const
{
    return ui->MDesc;
}

NewVersionPanel *TWNDMain::LayNewVersion() const
{
    return m_newVersion;
}

void TWNDMain::setDesc(QPlainTextEdit *memo, const QString &text)
{
    host()->SetDesc(memo, text);
}

QString TWNDMain::productsDir() const
{
    return TSession::GetAppDir() + DIR_PRODUCTS;
}

QString TWNDMain::generalDir() const
{
    return TSession::GetAppDir() + DIR_GENERAL;
}

void TWNDMain::showBackground(const QString &file)
{
    QImage image;
    LoadImageFile(image, file);
    ui->IFons->SetBitmap(image);
}

void TWNDMain::showBackground(const QByteArray &bytes)
{
    QBuffer b;
    // The data has to be set before the buffer is opened; QBuffer ignores setData while it is
    // open.
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    QImage image;
    Loadmodif(image, b);
    ui->IFons->SetBitmap(image);
}

bool TWNDMain::eventFilter(QObject *o, QEvent *e)
{
    try {
        if (e->type() == QEvent::KeyPress && (o == ui->EUser || o == ui->EPWD)) {
            const auto *k = static_cast<QKeyEvent *>(e);
            // The key codes of the original keyboard handlers: Enter is 13.
            int key = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ? 13 : k->key();
            // Keys such as the arrows or Shift produce no text, so the character is null for them;
            // reading at(0) of an empty string would be out of range.
            QChar ch = k->text().isEmpty() ? QChar() : k->text().at(0);
            if (o == ui->EUser)
                EUserKeyDown(key, ch, k->modifiers());
            else
                EPWDKeyDown(key, ch, k->modifiers());
        } else if (e->type() == QEvent::MouseButtonRelease && o == ui->Label1) {
            BRecordarPWDClick(this);
            return true;
        }
    } catch (const std::exception &ex) {
        // The event counts as handled after a failure, so the field does not act on a key whose
        // handler broke off. A key handled without an exception goes on to the base class instead.
        reportEventException(this, ex);
        return true;
    }
    return TBookForm::eventFilter(o, e);
}

// ------------------------------------------------------------------ step

void TWNDMain::LoadRes(const QString &dir)
{
    // 1.
    if (dir != lastresdir)
        Resloaded = false;
    // 2.
    Twndscreencontroller *main = host();
    // The second argument is true when the folder changed or its pictures were not loaded yet. The
    // buttons are visited in either case, while the pictures below are loaded only when that flag
    // is true.
    for (TBitmapSpeedButton *b : {ui->BRecordarPWD, ui->BRegisterErrorClose, ui->Blog, ui->Bregister, ui->BNew,
                                  ui->BOpen})
        main->LoadCheckButton(b, !Resloaded);
    // 3.
    if (!Resloaded) {
        const QDir res(dir);
        const std::pair<const char *, OpacityImage *> pictures[] = {
            {"new.png", ui->Inew},        {"open.png", ui->Iopen},    {"irotate.png", ui->IRotate},
            {"Inodest.png", ui->INoDestaca}, {"Idest.png", ui->IDestaca}, {"Itrash.png", ui->ITrash}};
        for (const auto &[name, image] : pictures) {
            const QString file = res.filePath(QLatin1String(name));
            // Without its picture a button is an invisible hot spot: say so.
            if (!QFileInfo::exists(file)) {
                // Skipping leaves the image with the bitmap it had. For the two project buttons on
                // a first load that is the picture drawn in the constructor.
                shellLog(QStringLiteral("missing picture: ") + file, true);
                continue;
            }
            QImage bitmap;
            LoadImageFile(bitmap, file);
            image->SetBitmap(bitmap);
            image->update();
        }
        // The values follow the field order of ThumbButtonPictures: rotate, featured, not
        // featured, trash. The loading table above lists the two featured pictures the other way
        // round, so copying its order would swap them. The true at the end marks the set as ready
        // to hand out.
        thumbPictures() = {ui->IRotate->Bitmap(), ui->IDestaca->Bitmap(), ui->INoDestaca->Bitmap(),
                           ui->ITrash->Bitmap(), true};
        handThumbPictures();
    }
    // 4.
    TBookForm::LoadRes(dir);
}

// Prepares the screen each time it becomes the current step. With a user id it sets only the
// greeting and skips the stored values, logos and login; without one it goes through all of that
// and may end with StartSession. The common part at the end then reads the user id again. Answers
// false for a refused user, whose message box is left open, and true otherwise.
bool TWNDMain::Init()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    shellLog(systemDescription(), false);
    GetAntivirusInfo(AntivirusInfo->nom, AntivirusInfo->version, AntivirusInfo->path);
    shellLog(QStringLiteral("Mem:") + gigabytes(TotalPhysicalMemory()) + QStringLiteral(" GB"), false);
    if (!AntivirusInfo->nom.isEmpty()) {
        shellLog(QStringLiteral("Antivirus:") + AntivirusInfo->nom + QStringLiteral(" v.") + AntivirusInfo->version,
                 false);
        shellLog(QStringLiteral("Antivirus path:") + AntivirusInfo->path, false);
    } else {
        shellLog(QStringLiteral("Antivirus=FALSE"), false);
    }
    shellLog(QStringLiteral("Main"), false);
    // The first argument is the program itself, so a parameter exists only from the second entry
    // on.
    const QStringList args = programArguments();
    if (args.size() > 1)
        shellLog(QStringLiteral("Params:") + args.at(1), false);
    // 2.
    main->BPrior()->settext(translated(QStringLiteral("Retroceder")));
    main->setprogress(pt_none, 0);
    main->SetTop(ui->LTop);
    for (TBitmapSpeedButton *b : {main->BPrior(), main->BNext()}) {
        // The two buttons belong to the main window and are shared by the steps. Empty handlers
        // replace those of the step shown before, so that none of them can run from here.
        b->OnClick = [](TObject *) {};
        b->OnMouseEnter = [](TObject *) {};
        b->SetEnabled(false);
    }
    main->BNext()->show();

    if (!s->userid.isEmpty()) {
        // 3.
        setDesc(ui->MDesc, translated(QStringLiteral("Ahora puedes empezar un proyecto nuevo o abrir uno guardado")));
        main->ButLinksVisible(true);
    } else {
        TGenconfig &g = *s->genconfig;
        // 4.
        QDir().mkpath(generalDir());
        QDir().mkpath(productsDir());
        const QString lastValues = generalDir() + QStringLiteral("/config.txt");
        if (QFileInfo::exists(lastValues))
            ReadLastValues(TReadOnlyIniFile(lastValues));
        // 5.
        bool backShown = false;
        if (!g.backgrounds->main.isEmpty()) {
            // Only the first configured background is tried here. When its file is not on disk,
            // backShown stays false and the installation's own background gets its turn further
            // down.
            const QString file = safeJoin(productsDir(), g.backgrounds->main.first()->filename);
            if (QFileInfo::exists(file)) {
                showBackground(file);
                backShown = true;
            }
        }
        // 6.
        main->SetStoreStyle();
        // 7.
        for (int kind = 0; kind < kAppLogoKind; ++kind)
            applyLogoKind(kind);
        // 8.
        const QString backMain = bookConfig().BACK_MAIN;
        if (!backShown && !backMain.isEmpty()) {
            // The installation's background becomes the only entry, so TSlideTimer has just this
            // one to show until the list is filled anew.
            g.backgrounds->clearmainbacks();
            g.backgrounds->main.append(new TMainBackground(QString(), backMain));
            const QString file = safeJoin(productsDir(), backMain);
            if (QFileInfo::exists(file))
                showBackground(file);
            else
                queueStoreDownload(THttpUtil::GetSubstoreVisualBackGroundUrl(THttpUtil::instance()->getBASE_URL(),
                                                                             QString(), backMain),
                                   [self = QPointer<TWNDMain>(this)](TObject *sender, bool cancel) {
                                       // The download may end after the step is gone; the guarded
                                       // pointer is null by then and the handler is skipped.
                                       if (self)
                                           self->MainBackgroundGetted(sender, cancel);
                                   },
                                   nullptr, file);
        }
        // 9.
        applyLogoKind(kAppLogoKind);
        // 10.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QString user, pwd, prof;
        // A failure halfway keeps the values read so far and leaves the rest empty. As an
        // automatic login needs both user and password, the customer then finds the login panel
        // with whatever could be read.
        try {
            s->LoadSessionData(d_magento_user, user);
            s->LoadSessionData(d_magento_pwd, pwd);
            s->LoadSessionData(d_magento_prof, prof);
        } catch (const std::exception &e) {
            TDAMessageBox::MessageDialog(QStringLiteral("Error"),
                                         QStringLiteral("Error al leer los datos guardados: ") + exceptionMessage(e),
                                         mtError, {mbOK});
        }
        ui->EUser->setText(user);
        ui->EPWD->setText(pwd);
        ui->EProf->setText(prof);
        s->magento->user = user;
        s->magento->pwd = pwd;
        // A professional installation identifies itself with the stored number shown in EProf; any
        // other uses the distributor's id from the installation.
        s->magento->id = s->profesional ? prof : s->distribid;
        ui->EProf->setVisible(s->profesional);
        ui->Tprof->setVisible(s->profesional);
        // 11.
        if (firstinit) {
            // The flag is cleared after the test has returned. When the test ends with an
            // exception, firstinit is still true and the next Init tries again.
            connectionTestAndTexts();
            setDesc(ui->MDesc, translated(QStringLiteral("Estamos inicializando el registro")));
            firstinit = false;
        }
        // 12.
        if (s->profesional)
            ui->TEmail->setText(translated(QStringLiteral("Usuario")));
        // 13.
        QString res;
        // With both values stored the customer is logged in without being asked. Otherwise the
        // introduction texts are shown and res stays empty, which keeps the session block below
        // from running.
        if (!user.isEmpty() && !pwd.isEmpty()) {
            res = GetShopUserData();
        } else {
            setDesc(ui->LUser, GetTextIntro1(s->Currentlang()));
            setDesc(ui->MDesc, GetTextIntro2(s->Currentlang()));
            main->AniWaitStop();
            if (!FSecundaryLogoFromDistribSetted && GetSecundaryLogo()) {
                // The buffer reads the session's logo bytes in place without owning them, so they
                // have to stay unchanged until setsecundarylogo returns.
                QBuffer logo(&s->magento->mslogo);
                logo.open(QIODevice::ReadOnly);
                main->setsecundarylogo(&logo);
                // Remembered for the life of the step, so a later logged-out Init does not fetch
                // the same logo again.
                FSecundaryLogoFromDistribSetted = true;
            }
        }
        // Two results mean there is no session to start: an empty text, which is also what remains
        // when no login was tried, and "-1". Any other result brings a secondary logo and starts
        // the session.
        if (!res.isEmpty() && res != QLatin1String("-1")) {
            QBuffer logo(&s->magento->mslogo);
            logo.open(QIODevice::ReadOnly);
            main->setsecundarylogo(&logo);
            StartSession();
        }
    }
    // 14. The message stays until the user confirms it; then the program
    // closes the usual way.
    if (s->userid == QLatin1String("ADMIN")) {
        ui->LayLogin->hide();
        ui->Layleft->hide();
        // Nobody is welcomed who is refused.
        setDesc(ui->LUser, QString());
        setDesc(ui->MDesc, QString());
        main->showmessage(translated(QStringLiteral("Usuario no admitido")));
        // The click can come long after Init has returned, so the lambda holds a guarded pointer
        // rather than the plain one.
        QPointer<Twndscreencontroller> host = main;
        main->Bok()->OnClick = [host](TObject *) {
            if (host) {
                host->hidemessage();
                host->close();
            }
        };
        return false;
    }
    // 15.
    const bool loggedOut = s->userid.isEmpty();
    // StartSession may have run since the user id was first tested, so the choice between login
    // panel and project buttons uses a fresh reading. One of the two is visible, not both.
    ui->LayLogin->setVisible(loggedOut);
    ui->Layleft->setVisible(!loggedOut);
    ui->BNew->SetEnabled(true);
    ui->BOpen->SetEnabled(true);
    ui->BLoginFaceBook2->hide();
    s->TranslateFMXObject(ui->ScaleRoot);
    // These callbacks capture nothing of the step and look up the client when they are called, so
    // they can stay in the session after the step is destroyed.
    s->SetOnImageNotFound([](const QString &filename, const QString &size, QIODevice *st, const Timainfo *ima,
                             const std::type_info &classtype, bool injng, bool inwebp, QString &mimetype) {
        THttpUtil::instance()->OnGetResource(filename, size, st, ima, classtype, injng, inwebp, mimetype);
    });
    TSession::Set_OnWebQRCodeNeeded(
        [](const QString &text, QIODevice *st) { THttpUtil::instance()->OnGetQRCode(text, st); });
    // The configuration counts in seconds and the timer in milliseconds: 5 becomes 5000. The timer
    // also runs while nobody is logged in, but TSlideTimer returns at once then.
    TSlide->setInterval(s->genconfig->backgrounds->main_slide_time * 1000);
    TSlide->start();
    ui->LNewReg->setText(GetTextNewReg(s->Currentlang()));
    return true;
}

void TWNDMain::DeInit()
{
    ui->PregisterError->hide();
    // No slides are loaded or queued by the timer while another step is shown; the next Init that
    // succeeds starts it again.
    TSlide->stop();
}

void TWNDMain::SetDescription()
{
    TSession *s = TSession::instance();
    // This tests the user id of the login data, not the session's own, so the greeting depends on
    // the login data alone.
    if (!s->magento->userid.isEmpty()) {
        setDesc(ui->LUser, translated(QStringLiteral("Hola,")) + QLatin1Char(' ') + s->magento->username);
        setDesc(ui->MDesc, translated(QStringLiteral("Ahora puedes empezar un proyecto nuevo o abrir uno guardado")));
    } else {
        setDesc(ui->LUser, GetTextIntro1(s->Currentlang()));
        setDesc(ui->MDesc, GetTextIntro2(s->Currentlang()));
    }
}

// ------------------------------------------------------------------ connection test and texts

void TWNDMain::connectionTestAndTexts()
{
    THttpUtil *client = THttpUtil::instance();
    // 1.
    auto proxy = std::make_unique<TProxyinfo>();
    // The check also fills in the proxy details, which are logged whether or not the server
    // answered.
    bool ok = client->CheckConnection(proxy.get());
    for (const QString &line : proxyLogLines(*proxy))
        shellLog(line, false);
    // 2.
    if (!ok) {
        shellLog(QStringLiteral("server down:") + client->getBASE_URL(), false);
        const QString second = client->getinitBASE_URL2();
        // The second address is tried only if it exists, differs from the first and was not used
        // before. Setting urlalt first keeps this branch from being entered again, and the client
        // stays on the second address even when that check fails as well.
        if (!client->urlalt && !second.isEmpty() && second != client->getinitBASE_URL()) {
            client->urlalt = true;
            client->SetBASE_URL(second);
            ok = client->CheckConnection(proxy.get());
            if (!ok)
                shellLog(QStringLiteral("server down:") + client->getBASE_URL(), false);
        }
    }
    proxy.reset();
    // 3. A client that fails in a way the older client does not gets one
    // more try through the older client; no local proxy is started.
    try {
        // The texts are requested whatever the checks said; a server that is down shows itself
        // here as an exception.
        loadInterfaceTexts();
    } catch (const std::exception &e) {
        const QString message = exceptionMessage(e);
        shellLog(QStringLiteral("GetLangs:") + message, IsNonNetworkError(e));
        // Only a message with this wording leads to the second try. After any other failure the
        // method ends with the log entry, and Init continues without newly loaded texts.
        if (!message.contains(QLatin1String("Access violation")))
            return;
        shellLog(QStringLiteral("Old HttpLib Switch"), true);
        client->forceoldhttpclient = true;
        // This call stands outside the try block, so a failure of the second attempt goes up to
        // Init.
        loadInterfaceTexts();
    }
}

void TWNDMain::loadInterfaceTexts()
{
    TSession *s = TSession::instance();
    ServerCallScope call;
    s->GetLang(s->Currentlang());
    // Installed after GetLang has returned, so a failed load leaves the session's former handler
    // in place. The session can outlive the step, hence the guarded pointer.
    s->OnTranslationNotfound = [self = QPointer<TWNDMain>(this)](const QString &text) {
        if (self)
            self->TranslationNotFound(text);
    };
}

void TWNDMain::TranslationNotFound(const QString &text)
{
    if (text.isEmpty())
        return;
    TSession *s = TSession::instance();
    // Missing texts are collected for one language only. In any other language an untranslated
    // text is left alone.
    if (s->Currentlang() != QLatin1String("ES"))
        return;
    // The word is added locally first, even offline; the server hears of it only while the client
    // is online.
    s->AddWord(s->Currentlang(), text);
    if (THttpUtil::instance()->Online)
        THttpUtil::instance()->addwordtotranslate(text);
}

// ------------------------------------------------------------------ logos and slides

void TWNDMain::applyLogoKind(int kind)
{
    // Looks for the logo in three places: the file named by the configuration, the file named by
    // the installation, and last a download of the latter. If the configuration names a.png, which
    // is not on disk, and the installation names b.png, which is, b.png is shown and nothing is
    // downloaded.
    const StartLogoKind &k = kStartLogoKinds[kind];
    TGenconfig &g = *TSession::instance()->genconfig;
    Twndscreencontroller *main = host();
    // A reference into the configuration, not a copy: the assignment further down changes the name
    // there as well, so later readers see the installation's logo.
    QString &name = g.*(k.field);
    if (!name.isEmpty()) {
        const QString file = safeJoin(productsDir(), name);
        if (QFileInfo::exists(file)) {
            (main->*(k.fromFile))(file);
            return;
        }
    }
    // Reached when the configuration names no logo or its file is missing. With no setting either,
    // the configured name is kept and nothing is applied.
    const QString setting = bookConfig().*(k.install);
    if (setting.isEmpty())
        return;
    name = setting;
    const QString file = safeJoin(productsDir(), name);
    if (QFileInfo::exists(file)) {
        (main->*(k.fromFile))(file);
        return;
    }
    auto ended = k.ended;
    queueStoreDownload(TBaseHttpUtil::GetLogoSubstoreurl(THttpUtil::instance()->getBASE_URL(), name),
                       [self = QPointer<TWNDMain>(this), ended](TObject *sender, bool cancel) {
                           if (self)
                               ((*self).*ended)(sender, cancel);
                       },
                       nullptr, file);
}

// The job names the whole path it fills as its precheck file: the
// downloader skips a picture that is already there.
void TWNDMain::queueStoreDownload(const QString &url, TWebresourceEndevent onEnd, TObject *owner, const QString &file)
{
    // Counted up before the job is handed over and down in its end handler, so the number stays
    // right even if the handler is called before AddWebResource returns.
    ++m_picturesOnTheirWay;
    TSession::instance()->AddWebResource(std::make_shared<TWebResource>(
        url,
        [self = QPointer<TWNDMain>(this), onEnd = std::move(onEnd)](TObject *sender, bool cancel) {
            if (self)
                --self->m_picturesOnTheirWay;
            // The caller's handler runs even when the step is gone, so it has to test its own
            // guarded pointer, as the handlers passed in this code do.
            onEnd(sender, cancel);
        },
        owner, file));
}

// Gives the bytes of a finished job, or nothing when it was cancelled, failed or was not a
// download at all. Fresh bytes are also written to the job's file, so the next start finds the
// picture on disk.
QByteArray TWNDMain::downloadedPicture(TObject *sender, bool cancel)
{
    auto *job = dynamic_cast<TWebResource *>(sender);
    if (cancel || !job)
        return QByteArray();
    if (!job->st.isEmpty()) {
        // A failed write costs only the stored copy: it is logged, and the bytes in memory are
        // still returned and shown.
        try {
            writeFileAtomic(job->file2precheck(), job->st);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("download:") + exceptionMessage(e), true);
        }
        return job->st;
    }
    // Skipped because the file came meanwhile: the file is the picture.
    if (job->avoided && QFileInfo::exists(job->file2precheck())) {
        try {
            // If the file cannot be read, the exception is dropped and the empty result below
            // tells the caller there is no picture.
            return readWholeFile(job->file2precheck());
        } catch (const std::exception &) {
        }
    }
    return QByteArray();
}

void TWNDMain::logoArrived(int kind, TObject *sender, bool cancel)
{
    const QByteArray bytes = downloadedPicture(sender, cancel);
    // A late logo is dropped once somebody is logged in, though downloadedPicture has already
    // stored its file. The session is tested for existence before it is asked for the user id,
    // since a download can end while the program closes.
    if (bytes.isEmpty() || TSession::InstanceIsNull() || !TSession::instance()->userid.isEmpty())
        return;
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    (host()->*(kStartLogoKinds[kind].fromStream))(&b);
}

void TWNDMain::LogoGetted(TObject *sender, bool cancel)
{
    // The number is this handler's row in kStartLogoKinds and selects the setter for the stream;
    // the five handlers below do the same with theirs.
    logoArrived(0, sender, cancel);
}

void TWNDMain::LogoAltGetted(TObject *sender, bool cancel)
{
    logoArrived(1, sender, cancel);
}

void TWNDMain::LogoMiniGetted(TObject *sender, bool cancel)
{
    logoArrived(2, sender, cancel);
}

void TWNDMain::LogoJobNumGetted(TObject *sender, bool cancel)
{
    logoArrived(3, sender, cancel);
}

void TWNDMain::LogoInfoGetted(TObject *sender, bool cancel)
{
    logoArrived(4, sender, cancel);
}

void TWNDMain::AppLogoGetted(TObject *sender, bool cancel)
{
    logoArrived(kAppLogoKind, sender, cancel);
}

void TWNDMain::MainBackgroundGetted(TObject *sender, bool cancel)
{
    // Somebody logged in meanwhile: the session's own slides take over.
    if (cancel || TSession::InstanceIsNull() || !TSession::instance()->userid.isEmpty())
        return;
    // Reached only while nobody is logged in. Because the test comes before downloadedPicture, a
    // background arriving too late is not written to disk here, unlike a late logo.
    showDownloadedBackground(sender, cancel);
}

void TWNDMain::SlideGetted(TObject *sender, bool cancel)
{
    showDownloadedBackground(sender, cancel);
    // TSlideTimer stopped the timer when it queued this download. It is restarted after a
    // cancelled or failed one too, so that one missing picture does not end the slide show.
    if (TSlide)
        TSlide->start();
}

// The downloader decoded an opaque picture already: decoding a large slide
// again here would hold the customer's input.
void TWNDMain::showDownloadedBackground(TObject *sender, bool cancel)
{
    // Called even when the job carries a decoded picture, because this is also the step that
    // stores the file.
    const QByteArray bytes = downloadedPicture(sender, cancel);
    if (bytes.isEmpty())
        return;
    const auto *job = dynamic_cast<TWebResource *>(sender);
    if (job && !job->picture.isNull())
        ui->IFons->SetBitmap(job->picture);
    else
        showBackground(bytes);
}

// Shows one slide per turn and moves the index on, so three slides run 0, 1, 2, 0. The index
// advances even when the picture still has to be downloaded, since SlideGetted shows that one on
// arrival. A single slide needs no further turns and stops the timer; if it had to be downloaded,
// SlideGetted allows one more turn, which finds the file and stops again.
void TWNDMain::TSlideTimer()
{
    TSession *s = TSession::instance();
    const QList<TMainBackground *> &slides = s->genconfig->backgrounds->main;
    // Returns without stopping the timer, so the slides begin by themselves once a user is logged
    // in and the list has entries.
    if (s->userid.isEmpty() || slides.isEmpty())
        return;
    // 1. The list may have changed since the last turn.
    if (FCurrentBackIma < 0 || FCurrentBackIma >= slides.size())
        FCurrentBackIma = 0;
    // The index was brought back into range just above; a list that shrank from five slides to two
    // would otherwise be read past its end.
    TMainBackground *slide = slides.at(FCurrentBackIma);
    const QString file = safeJoin(productsDir(), slide->filename);
    if (QFileInfo::exists(file)) {
        showBackground(file);
    } else {
        queueStoreDownload(THttpUtil::GetSubstoreVisualBackGroundUrl(THttpUtil::instance()->getBASE_URL(), slide->dir,
                                                                     slide->filename),
                           [self = QPointer<TWNDMain>(this)](TObject *sender, bool cancel) {
                               if (self)
                                   self->SlideGetted(sender, cancel);
                           },
                           slide, file);
        // Stopped while the picture is on its way, so a slow download does not let further turns
        // queue more slides. SlideGetted starts the timer again.
        TSlide->stop();
    }
    // 2.
    FCurrentBackIma = (FCurrentBackIma + 1) % slides.size();
    // 3.
    if (slides.size() == 1)
        TSlide->stop();
}

// ------------------------------------------------------------------ project buttons

void TWNDMain::BOpenClick(TObject *)
{
    ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("TWNDOpenProj")));
}

// Stores the catalogue in the session and answers whether that worked. On failure the session's
// store is left as it was, so the next click on the button tries again.
bool TWNDMain::loadCatalogue(BusyScope &busy)
{
    TSession *s = TSession::instance();
    // A copy of the handlers is taken, so replacing them during the call does not affect the
    // request under way.
    const CataloguePictureHandlers h = pictureHandlers();
    try {
        ServerCallScope call;
        s->store = THttpUtil::instance()->GetProducts(
            QStringLiteral("DESKTOP"), s->storeid, s->substoreid, s->isadmin, h.OnImageStoreGetted,
            h.OnImageEntornoGetted, h.OnIcoEntornoGetted, h.OnImageCatGetted, h.OnIcoCatGetted, h.OnImageProdGetted,
            h.OnProdThemeImageGetted, h.OnIcoprodGetted, s->genconfig->data->downloadinjng, true);
        return true;
    } catch (const std::exception &e) {
        // The busy state is ended by hand before the main window goes offline; otherwise it would
        // last until the caller's scope is left.
        busy.stop();
        shellLog(QStringLiteral("GetProducts:") + exceptionMessage(e), true);
        host()->SetOffline(nullptr);
        return false;
    }
}

void TWNDMain::BNewClick(TObject *Sender)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    if (!s->store) {
        setDesc(ui->MDesc, translated(QStringLiteral("Obteniendo la lista de los productos")));
        // Lives only inside this block, so the busy state is over before the next step is opened.
        BusyScope busy(main);
        if (!loadCatalogue(busy))
            return;
        setDesc(ui->MDesc, translated(QStringLiteral("Productos obtenidos")));
    }
    // 2.
    s->Initialusernumimas = 0;
    // A new project starts without the product and the theme of the one
    // before (a renewed session carries them over): the wizard's headers
    // describe only what is chosen for this one.
    if (Sender) {
        // A call with a null Sender skips this and keeps the product and theme already in the
        // session; a click on the button passes the button and clears them.
        s->prod = nullptr;
        s->theme = nullptr;
    }
    // 3.
    const QList<TWebproductEntorno *> &environments = s->store->L;
    // With a single environment there is nothing to choose, so it is set here and the product step
    // follows directly. With several, the environment step comes first. An empty catalogue opens
    // no step and leaves the start screen as it is.
    if (environments.size() == 1) {
        s->entorno = environments.first();
        ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("Twndselprod")));
    } else if (environments.size() > 1) {
        ChangeStep(this, programWindowAs<TBookForm>(QStringLiteral("TWNDSelEntorno")));
    }
}
