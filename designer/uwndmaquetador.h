#pragma once

#include "datetime.h"
#include "laterpanel.h"
#include "paletteevents.h"
#include "savedbackevents.h"
#include "ubookform.h"
#include "udtptypes.h"
#include "ustringobject.h"
#include "uwndwaituploads.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QBuffer;
class QIODevice;
struct TProjectSessionData;
class QGraphicsScene;
class QGraphicsRectItem;
class QLabel;
class QPlainTextEdit;
class QScrollBar;
class QTimer;
class DesignerViewport;
class TBaseFMXDtp;
class TBasePage;
class TBaseshape;
class TbaseCalendar;
class TBitmapSpeedButton;
class TDocImageInfo;
class TFileColec;
class TdtpDocument;
class TDtpImage;
class TDtpPage;
class TDtpShape;
class TFrmBcksShow;
class TFrmClipArtsShow;
class TFrmFramesShow;
class TFrmImasShow;
class TFrmMasksShow;
class TFrmPageShow;
class TFrmProducts;
class TFrmTemplatesShow;
class TFrmTools;
class TThemePart;
class TToolForm;
class TWebproduct;
class TWebtemplate;
class TWNDClipArtprops;
class TWNDDelPages;
class TWNDImaprops;
class TWNDPosPanel;
class TWNDSelectDirectory;
class TWNDTextProps;
class TWebCalendar;
class Twndbarcodeprops;
class Twndcalendarprops;
class Twndcolor;
class Twnddegradats;
class Twndrectangleprops;
class Twndredeye;
class XmlNode;
struct SessionCarry;
struct WizardHooks;

namespace Ui {
class TWNDMaquetador;
}

// The exit dialog's choice.
enum TButExitAction { bea_home, bea_exit };

// The side panels that can be shown in the right-hand area and the one shown.
class TPaletesInfo : public TObject
{
public:
    TToolForm *FCurrentTool = nullptr;
    QList<TToolForm *> LPaletes; // not owned
};

// One page of the automatic layout carried across a session's re-creation.
class TPageInfoLocal : public TObject
{
public:
    QString template_;
    bool doble = false;
};

// One chosen finish carried across a session's re-creation.
class TduoPredef : public TObject
{
public:
    QString id;
    QString predef;
};

// A page thumbnail drawn while an automatic book is built: the picture, the
// page's index and the page count.
using TOnMakerThumbGetted = std::function<void(const QImage &bm, int pageindex, int pagecount)>;

// How long a save that the server completes later is waited for.
int SaveConfirmationTimeoutMs();
void setSaveConfirmationTimeoutMs(int ms);

// The page layout designer: the step in which one project is edited. One
// instance lives as long as the program and is reused for every project.
class TWNDMaquetador : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDMaquetador(QWidget *parent = nullptr);
    ~TWNDMaquetador() override;

    // --- step hooks -------------------------------------------------------------
    void LoadRes(const QString &dir) override;
    bool Init() override;
    void Init2() override;
    void DeInit() override;
    void OnDragLeave() override;
    void OnMouseUp() override;
    void OnKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void SetDescription() override;

    // --- operations other windows call ---------------------------------------------
    void MoveToPage(TDtpPage *p);
    // The customer's move to a page (the navigator, the page strip): to the
    // page already shown it is no move, so that page keeps its undo history.
    void goToPage(TDtpPage *p);
    // Saves the open document on the server without asking; waits for a
    // save the server confirms later. Never throws.
    bool SaveInternal();
    // Re-opens the session's project file without showing it. Never throws.
    bool LoadInternal();
    // The project file's bytes; the caller owns the buffer.
    std::unique_ptr<QBuffer> GetDocStream(bool fromautomatic, TDateTime Data);
    // What the project file keeps beside the pages (the session's photo
    // folders, finishes, presets, ...), stamped with the save's automatic
    // flag and date: the one source of the save and of "modified".
    TProjectSessionData projectSessionData(bool fromautomatic, TDateTime Data) const;
    bool InstallFonts();
    static TBasePage *FindTemplateWithCalWithMonth(const QList<TBasePage *> &L, int mes);
    void BuildAutomatic(const QList<TDocImageInfo *> *LImasTapasIn, const QList<TDocImageInfo *> *LImasCosIn,
                        float imas_per_page, const XmlNode *initialtapa, int FirstLastSimple);
    bool GetClipartsFromAcabados();
    void showdescription(const QString &Str);

    // --- dialogs ------------------------------------------------------------------------
    void ShowDialogPanel(TWNDDialog *dialog, TObject *data, TNotifyEvent onOk, TNotifyEvent onCancel,
                         TNotifyEvent onAbort, bool centred);
    void HideDialogPanel(TWNDDialog *dialog);
    void HideSenderDialog(TObject *Sender);
    void ShowMessagePanel(const QString &text);

    // --- shared operations of the opening, drops and page adding ------------------------
    void SetTemplatePageThumb(TBasePage *source, TDtpPage *page, TPagePart part);
    void ApplyCoverSelection(TDtpPage *page);
    void ApplyThemePartOverrides(TDtpPage *page, const TThemePart *part);
    void PrepareTemplateImages(TDtpPage *page);
    static void ShowToolButton(TBitmapSpeedButton *b);
    static void HideToolButton(TBitmapSpeedButton *b);
    void ApplyZoom(bool force);
    float GetFitDpi();
    void SetPreviewMode(bool preview);
    // a before b: -1; after: 1; w the page's width in millimetres.
    static int CompareShapesReadingOrder(const TDtpShape *a, const TDtpShape *b, float w);
    void ZoomToShape(TDtpShape *shape);

    // --- adding and deleting pages (designerpages.cpp) ----------------------------------
    void RequestAddPages(TObject *Sender);
    void RequestRemovePages(TObject *Sender);
    // The add dialog's OK (Sender): adds its count as spreads.
    void AddPagesConfirmed(TObject *Sender);
    // Adds m spreads (before the last page when the first and last are
    // single) filled from a downloaded template page, or empty; the cover is
    // laid out again around its new spine on every way out. Answers the
    // first page added (null for m = 0).
    TDtpPage *AddPagesBeforeLast(int m, bool forcetemplatesfromprod);
    // The cover's objects before the page count changes; null without a
    // cover.
    std::unique_ptr<TDeletePagesInfo> DelPagesPrepare();
    void DelPages(const QList<TDtpPage *> &L);
    // Re-places the recorded objects when the spine width changed; frees
    // the record.
    void DelPagesPost(std::unique_ptr<TDeletePagesInfo> &info);
    // The delete dialog's OK (Sender): deletes the pages it marked; a
    // failure is logged and shown, the cover laid out again.
    void DelPagesConfirmed(TObject *Sender);

    // --- loading ----------------------------------------------------------------------
    void ResetDoc();
    void SetPageThickness();
    void LoadProjectFromFile();
    void SetLogoFlagsFromFinishes();
    void ApplySpineTextSettings();
    void LoadThumbsZip();
    void ReadThumbsZip(const QByteArray &data);
    void ShowProjectTitle();
    bool CheckDocumentFonts(TdtpDocument *d);
    static TBaseshape *findmainshapebytype(const TBasePage *page, const std::type_info &kind);
    static int FindTemplatePageIndex(const QList<TWebtemplate *> &templates, const QString &pageid);
    static bool HasPageWithoutCalendar(const QList<TBasePage *> &L);
    static int FindPageWithMonth(const QList<TBasePage *> &L, int mes);
    static int CompareCalendarsByDate(const TbaseCalendar *a, const TbaseCalendar *b);
    void ShowInstallProgress(int percent);

    // --- automatic build -----------------------------------------------------------------
    static int PhotoSlotOrder(const TDtpImage *a, const TDtpImage *b, float W);
    QList<TDocImageInfo *> FillPage(QList<TDtpImage *> photoSlots, const QList<TDtpShape *> &texts,
                                    const QList<TDocImageInfo *> &photos, TDtpPage *page);
    void InsertIma(const QList<TDtpImage *> &photoSlots, TDocImageInfo *photo, bool featuredpass,
                   QList<TDocImageInfo *> &placed);

    // --- theme pictures (download callbacks) ---------------------------------------------
    void OnThemeVoidImaGetted(TObject *Sender, bool cancel);
    void OnThemeBackgroundGetted(TObject *Sender, bool cancel);

    // --- page-object hooks -----------------------------------------------------------------
    void OnTemplateDragged(TObject *page, int warningnumimas);
    void OnImageResourceError(TObject *image);
    void OnDroppedImageUnreadable(TObject *Sender, bool nospace);

    // --- drops and presets -----------------------------------------------------------------
    void AcceptBackgroundDrag(TObject *Sender);
    void EndBackgroundDrag(TObject *Sender);
    void AcceptClipartDrag(TObject *Sender);
    void EndClipartDrag(TObject *Sender);
    void OnGradientPresetsChange(TObject *Sender);
    void OnColourPresetsChange(TObject *Sender);

    // --- colour windows (designercolours.cpp) ----------------------------------------------------
    void ShowTextColorPalette(bool showalpha, TOnPaletteColorChangeEvent Oncolorchange,
                              TOnPaletteAlphaChangeEvent OnAlphachange, TonTractaEnter ontractaenter,
                              TonTractaExit ontractaexit, TonTractaKeyUp ontractakeyup,
                              TOnTractaChange ontractachange, TonTractaInc ontractainc, quint32 color, int alpha,
                              TNotifyEvent OnAcepted, TNotifyEvent OnCanceled, bool setbackcolorvisible);
    void ShowImageColorPalette(bool showalpha, TOnPaletteColorChangeEvent Oncolorchange,
                               TOnPaletteAlphaChangeEvent OnAlphachange, TonTractaEnter ontractaenter,
                               TonTractaExit ontractaexit, TonTractaKeyUp ontractakeyup,
                               TOnTractaChange ontractachange, TonTractaInc ontractainc, quint32 color, int alpha,
                               TNotifyEvent OnAcepted, TNotifyEvent OnCanceled, bool setbackcolorvisible);
    void ShowGradientEditor(TObject *Sender);
    void ShowSolidColor(TObject *Sender);
    void GradientChanged(TObject *Sender);
    void GradientClosed(TObject *Sender);
    // Puts a colour window's root into the view at (0, 0), shown and in front.
    void showColourWindow(QWidget *root);

    // --- retouch editor (designerretouch.cpp) ----------------------------------------------------
    // The selected photo the editor may open: a picture shown, on a
    // modifiable page, editable; else null.
    TDtpImage *retouchTarget() const;
    void ShapeDoubleClicked(TObject *Sender);
    void ShowRetouchEditor(TObject *Sender);
    void OnRetouchAccepted(TObject *Sender);
    void OnRetouchCancelled(TObject *Sender);

    // --- personal calendars (designermycalendars.cpp) ------------------------------------------
    void ShowMyCalendars(TObject *Sender);
    void MyCalendarsAccepted(TObject *Sender);
    void MyCalendarsCancelled(TObject *Sender);

    // --- selection, property panels and drops (designerselection.cpp) ---------------------------
    // Chooses, fills and docks the property panel of the selected object
    // (none: nothing selected); fromdrag: the selection comes from a drop.
    void SelectShapePanels(TObject *Sender, bool fromdrag);
    void OnPageHasDroppedTemplate(TObject *Sender, int warningnumimas);
    void OnPageHasLoadedTemplate(TObject *Sender) {}
    void RecheckTemplatePrices();
    void TemplateDownloadProgress(int i);
    void TemplateDownloadError(TObject *Sender);
    void TemplateDownloadEnd(TObject *Sender);
    void ProductsDownloadProgress(int i);
    void ShowProductChangeDialog(TWebproduct *p, TNotifyEvent onconfirm, TNotifyEvent oncancel);
    void HideProductChangeDialog(TObject *Sender);
    void ShowSelectDirectoryDialog(TNotifyEvent onok);
    void HideSelectDirectoryDialog(TObject *Sender);
    void ShowGalleryDescription(const QString &str);
    void HideToolPanel(TObject *Sender);
    void UndosRedosChanged(TObject *sender, bool isclear);
    // The default shadow and border of a new image object.
    void NewShapeEffects(TDtpShape *s);
    void AttachPhotoGallery();
    // The template confirmation's answers: the template stays, or the drop
    // is undone.
    void ConfirmTemplateKeep(TObject *Sender);
    void ConfirmTemplateUndo(TObject *Sender);
    // The floating position panel's drag: the pointer over an object, over
    // the viewport, and released over the viewport (form coordinates).
    void DocShapeMouseMove(TObject *sender, Qt::KeyboardModifiers Shift, float x, float y);
    void RViewPortBackMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, QPointF p);
    void RViewPortBackMouseUp(QPointF p);
    void PosPanelBeginDrag(float x, float y);
    void PosPanelDrag(float x, float y);
    void PosPanelEndDrag();
    // The hover hints of the page objects' handles.
    void SetHandleHints();
    // The hint of an object's warning mark: why the mark is there (a photo
    // of too few pixels, a cut text, a calendar with a cut day text). The
    // cover step shows the same hints.
    static void ShowWarningHint(TBaseFMXDtp *control);

    // --- worker progress (any thread) and timers ----------------------------------------------
    void SetUploaderProgress(int percent);
    void SetResizerProgress(int percent);
    void SetUploadSpeed(int speed);
    void SetCompressionRatio(float ratio);
    void SetSaveReminder(bool on);
    void TUpdateWorkersTimer();
    void TSaveReminderTimer();
    void TOnShowredeyeTimer();
    void TSessionEndTimer();
    void TRepaintCurrentTimer();

    // --- buttons and view handlers ------------------------------------------------------------
    void BEditClick();
    void BEditMouseEnter();
    void BEditMouseLeave();
    void BindExitButton();
    void IViewPortBackMouseDown();
    void IViewPortBackResize();
    void LBottonResize();
    void SBDocHorzChange();
    void SBDocVertChange();
    void BZoomMesClick();
    void BZoomMenysClick();
    void BResetZoomClick();
    void BTapaClick();
    void BFirstClick();
    void BpriorClick();
    void BNextClick();
    void BLastClick();
    void PageIndexChanged(TObject *Sender = nullptr);
    // The navigator's label for the page shown, after it changed or moved.
    void showPageNumber();
    // True when it laid the product's text onto the spine or took it away.
    bool RefreshSpineText(TObject *Sender = nullptr);
    // What the opening itself laid onto the pages is no edit of the
    // customer's: a saved project is as saved from here, a new one is to be
    // saved.
    void settleOpening();
    void CloseDocument();

    // --- undo, placement warning and the panels' requests (designerundo.cpp) ------------------------
    void BUndoClick();
    void BRedoClick();
    // The warning in MDesc for s placed as it is (none: cleared).
    void CheckShapePlacement(TDtpShape *s);
    void ShapeBoundsChanged(TObject *Sender);
    void TogglePosPanel(TObject *Sender);
    void ContainerSizeChanged(QWidget *content);
    void RequestDesc(const QString &text);
    void RequestConfirm(const QString &str, TNotifyEvent onok);
    void ConfirmRequestOk(TObject *Sender);
    void ConfirmRequestCancel(TObject *Sender);
    // The description memo's text colour (ARGB).
    quint32 descColour() const;

    // --- saving (designersave.cpp) -------------------------------------------------------------------
    void BSaveClick();
    void OnSaveReminderAccepted(TObject *Sender);
    // The OK of the project name dialogs (Sender): the save on disk, then
    // UploadProject.
    void SaveProject(TObject *Sender);
    // The server's part of a save, then its result.
    void UploadProject(std::unique_ptr<TInfoWaitUploads> info);
    void ShowSaveResult(bool notsaved, bool serverfailed, bool eltenimsencer, const QString &nomzip,
                        bool projectrenamed);
    // Appends the pages' thumbnails in the pack's layout; false when a
    // picture could not be read while the pages were drawn.
    bool CreaThumbZip(QIODevice &ms, TAction Action);
    // Lists the project in used.xml of each of dirs that lies in the photo
    // browser's own folder.
    void MarkImageFoldersUsed(const QList<TFileColec *> &dirs, const QString &id);
    void ShowSaveCalendarDialog();
    void CalendarEventsSaveAccepted(TObject *Sender);
    void CalendarEventsSaveDeclined(TObject *Sender);
    // Sends the customer's own calendars; a failure goes offline and on.
    void UploadMyCalendars();
    // Writes the project again, on disk and at the laboratory, when the
    // events' question changed it (the personal list it names).
    void keepEventsListInProject();
    // What follows a save by FAction: the order, leaving the editor.
    void ContinueAfterSave();
    void CheckPageCountForOrder();
    void AbandonEditor(TWNDDialog *dialog);

    // --- purchase and exit (designerexit.cpp) ---------------------------------------------------------
    // The main window's "Continuar" and "Salir" while the designer is shown.
    void BCompraClick();
    void BExitClick();
    void PreviewBeforeOrder(TObject *Sender);
    void ReconnectForOrder(TObject *Sender);
    // Books need an allowed physical page count to be ordered.
    bool PageCountAllowsOrder();
    void ExitToStart(TObject *Sender);
    void ExitProgram(TObject *Sender);
    void AskSaveBeforeExit();
    // The order window's exits: the program's end, and the session's end
    // followed by OnSessionEnd.
    void Tanca();
    void FiSessionAndNotify(TNotifyEvent OnSessionEnd);
    bool AppTerminate(TNotifyEvent OnCanTerminate) override;
    void OnSessionThreadsEnded();

    // --- tool bars, navigation and clipboard (designertoolbar.cpp) -------------------------------------
    void BPictureaddClick();
    void BTextAddClick();
    void BAddBarcodeClick();
    void BAddCalendarClick();
    void BAddRectangleClick();
    void BShowImasClick();
    void BShowBacksClick();
    void BTemplatesClick();
    void BClipArtsClick();
    void BMasksClick();
    void BFrameClick();
    void BShowPagesClick();
    void BShowToolsClick();
    void BFormatExchangeClick();
    void BPageOptionsClick();
    void BCopyClick();
    void BCutClick();
    void BPasteClick();
    void BTrashClick();
    void BHelpClick();
    void Rectangle15Resize();
    void AddImageObject();
    void AddTextObject();
    // A new object of that class on the current page, selected, in one undo step.
    TDtpShape *AddNewObject(const QString &classe);
    void DeleteCurrentShape();
    // The side panel shown (null: none).
    void ShowToolPanel(TToolForm *tool);
    void DeactivateTools();
    // The buttons enabled by what the current page allows.
    void UpdateToolButtons();
    void ShowFixedPanels();
    // The purchase button follows the project's price.
    void UpdatePriceState();
    void OnReconnectedPrice(TObject *Sender);
    void OnUndoPanelMoved(TObject *Sender);
    void RenderProductView();
    void ApplyPageOptions(TObject *Sender);
    QString FirstPageHint() const;

    // --- controls ------------------------------------------------------------------------------------
    QWidget *control(const QString &name) const;
    TBitmapSpeedButton *button(const QString &name) const;
    DesignerViewport *IViewPortBack() const;
    QPlainTextEdit *MDesc() const;
    QLabel *LCurrent() const;
    QLabel *LnumPag() const;
    QScrollBar *SBDocHorz() const;
    QScrollBar *SBDocVert() const;
    QWidget *LWND() const;
    QWidget *LWND2() const;
    QWidget *LEines() const;
    QWidget *LayLeft() const;
    QWidget *LayRight() const;
    QWidget *LNavigator() const;
    QWidget *PVista() const;
    // The picture of a hidden picture holder (IRotate … IWarning).
    QImage picture(const QString &name) const;

    // --- timers (all stopped at creation) ---------------------------------------------------------
    QTimer *TRepaintCurrent = nullptr;
    QTimer *TSessionEnd = nullptr;
    QTimer *TUpdateWorkers = nullptr;
    QTimer *TSaveReminder = nullptr;
    QTimer *TOnShowredeye = nullptr;

    // --- fields ----------------------------------------------------------------------------------------
    std::unique_ptr<TdtpDocument> doc;
    bool reloaddoc = true;
    bool FObertProjecteGuardat = false;
    // The step's Init read or built the document anew (not kept in memory).
    bool m_openedByInit = false;
    int DocPageCount = 0;
    TAction FAction = fa_save;
    TButExitAction FButExitAction = bea_home;
    TNotifyEvent FSessionEndNofity;
    TNotifyEvent FOnCanTerminate;
    QPointer<TWNDDialog> FCurrentWNDDialog;
    float FZoom = 1;
    bool FShowPosPanel = false;
    bool FDraggingPosPanel = false;
    float inix = 0;
    float iniy = 0;
    bool FAlgunError = false;
    // The workers' figures, written from their threads. The session's
    // callbacks hold the block itself, not the window: a worker that took a
    // callback just before the window went writes into the block, not into
    // freed memory.
    struct WorkerProgress
    {
        std::mutex ProgressLock; // guards the four values
        float _pbuploader = 0;
        float _pbresizer = 0;
        int _updatespeed = 0;
        float _updatecompression = 0;
    };
    const std::shared_ptr<WorkerProgress> workerProgress = std::make_shared<WorkerProgress>();
    QList<QWidget *> LFixedPanels; // owned
    std::unique_ptr<TPaletesInfo> paleteinfo;
    TOnMakerThumbGetted FOnMakerThumbGetted;

    // The panels and galleries the designer owns.
    LaterPanel<Twnddegradats> wnddegradats;
    LaterPanel<Twndcolor> wndcolor;
    TWNDDelPages *WNDDelPages = nullptr;
    LaterPanel<TWNDSelectDirectory> WNDSelectDirectory;
    TWNDPosPanel *wndpospanel = nullptr;
    Twndredeye *wndredeye = nullptr;
    LaterPanel<TWNDDialog> wndmycalendars; // the personal calendars dialog
    LaterPanel<TWNDTextProps> WNDTextProps;
    Twndrectangleprops *wndrectangleprops = nullptr;
    LaterPanel<Twndcalendarprops> wndcalendarprops;
    Twndbarcodeprops *wndbarcodeprops = nullptr;
    TWNDClipArtprops *WNDClipArtprops = nullptr;
    LaterPanel<TWNDImaprops> WNDImaprops;
    TFrmImasShow *frmimasshow = nullptr;
    TFrmProducts *FrmProducts = nullptr;
    TFrmTools *FrmTools = nullptr;
    TFrmPageShow *FrmPageShow = nullptr;
    TFrmBcksShow *frmbcksshowTapa = nullptr;
    TFrmBcksShow *frmbcksshowCos = nullptr;
    TFrmTemplatesShow *frmtemplatesshowTapa = nullptr;
    TFrmTemplatesShow *frmtemplatesshowCos = nullptr;
    TFrmClipArtsShow *frmclipartsshowTapa = nullptr;
    TFrmClipArtsShow *frmclipartsshowCos = nullptr;
    TFrmMasksShow *frmmasksshowTapa = nullptr;
    TFrmMasksShow *frmmasksshowCos = nullptr;
    TFrmFramesShow *frmframesshowTapa = nullptr;
    TFrmFramesShow *frmframesshowCos = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void FormDestroy();
    void connectControls();
    void placeToolBar();
    void attachPanel(TToolForm *panel, const QString &container, bool visible);
    void setStatus(const QString &text);
    void logLine(const QString &text, bool error);
    void freeFixedPanels();
    void unbindShapePanels();
    void keepFixedPanelsBound();
    void setHandlePictures();
    void setPanelMakers();
    void makeNextLaterPanel();
    void dressLaterPanel(QWidget *panel, bool reload);
    QString m_panelsResDir; // the folder the designer's look last came from
    // Init's parts.
    bool openingStart();
    bool fetchCatalogueLists();
    bool readSavedProject();
    void buildNewDocument();
    void fillFromTemplates(const QList<TWebtemplate *> &inner, const QList<TWebtemplate *> &covers);
    // The "Opciones" (page options) button shown or hidden by the product.
    void followPageOptionsOf(const TWebproduct *prod);
    void fillBookOrSheet(const QList<TWebtemplate *> &spreads, const QList<TWebtemplate *> &singles,
                         const QList<TWebtemplate *> &covers);
    void commonFinish();
    void buildSidePanels();
    void showFirstPage();
    void showToolButtons();
    void closingSteps();
    void failOpening();
    // The strip follows a change of the page count.
    void pagesCountChanged();
    // The template page written to XML and loaded into page.
    void loadTemplatePage(TDtpPage *page, TBasePage *source, TPagePart part, QPointF forcesize, bool loadresources,
                          QList<TDtpImage *> *photoSlots, QList<TDtpShape *> *texts);
    void setStripThumb(TDtpPage *page, const QImage &bm);
    QImage captureStripThumb(TDtpPage *page);
    void setVoidImaPicture(QImage bm);
    void loadViewBackground();
    bool themePartOverridesColour(const TThemePart *part) const;
    // BEdit shows the picture of the mode a click leads to.
    void applyEditButtonPictures(bool preview);
    void placeDialog();
    // The poll of a save the server completes later: true when it is done;
    // false when it failed or was not confirmed within the setting.
    bool WaitServerSaveEnded(const QString &filename, const QString &userid);
    // A pause of the poll: the window paints, takes no input.
    void pauseWhilePainting(int ms);
    // The document to the server, awaiting a later confirmation; throws.
    bool sendDocumentToServer(QIODevice &stream);
    void writeProjectFile(const QByteArray &bytes);
    // The project file and folder copied under a new id, also on the server;
    // newfile names the copy's project file as soon as it is on disk.
    void copyProjectUnderNewId(QString &newfile);
    // Takes back the copy of a save under a new name that failed before the
    // edited project was written into it: the project is the original file
    // again, and the copy leaves the disk and the server. Never throws.
    void dropProjectCopy(const QString &oldfile, const QString &newfile) noexcept;
    // Drops the copy of the save running that the edited project has not
    // reached yet, if there is one: before the save goes offline, while the
    // laboratory that has just answered can still take its copy back.
    void dropUnsavedCopy() noexcept;
    // Ends a save of a project whose photos are not all in its folder while
    // offline: nothing is written and the customer is told why.
    void refuseIncompleteOffline(TWNDDialog *dialog);
    // Writes the pack of the save running once the project is saved.
    void writePendingPack(const QString &nomzip);
    bool stripHasThumbnails() const;
    void drawPageThumbs(QIODevice &ms, bool forOrder);
    bool myCalendarEventsChanged() const;
    // The personal list with that id as it filled the calendar's days: the
    // copy kept when a project with it opened or its events were last saved
    // back into it, which outlives the list's deletion; else the session's
    // list.
    const TWebCalendar *eventsFilledFrom(const QString &id) const;
    // Keeps a copy of the project's current personal list, as the days
    // show it now; a list no longer there keeps its last copy.
    void keepEventsList();
    // Takes what the calendars' days show now as what the customer left
    // them: the days opened, or their events offered after a save.
    void keepEventsShown();
    // The document's calendar objects, one month each.
    QList<const TbaseCalendar *> documentCalendars() const;
    // The message, with the note that the thumbnails were not kept.
    QString withPackNote(const QString &message) const;
    void restartSaveReminder();
    void showSaveBeforeExit();
    // A new session with what the last one carried; false when its
    // catalogue or templates could not be had.
    bool recreateSession(SessionCarry &c, const WizardHooks &hooks);
    // One step of the undo history; false when it failed (logged, the page
    // as it was).
    bool historyStep(bool back);
    void connectToolCommands();
    TDtpPage *currentPage() const;
    // Filters an inner-page gallery by the kind of the current page.
    void filterGallery(TToolForm *gallery, bool fromBacksCommand);
    void swapGalleryFamily(TToolForm *cover, TToolForm *inner, TBitmapSpeedButton *button, bool onCover);
    void swapEmptyGalleries(TFrmTemplatesShow *templates, TFrmBcksShow *backs, bool filter);

    std::unique_ptr<Ui::TWNDMaquetador> ui;
    // The scene of the page view; it outlives the document, which may
    // outlive the view.
    std::unique_ptr<QGraphicsScene> m_scene;
    QGraphicsRectItem *m_container = nullptr;
    // The tool bar sits in the main window while the designer edits.
    QPointer<QWidget> m_toolBar;
    QPointer<QWidget> m_topBar;
    bool m_errorFlag = false;
    bool m_dialogCentred = true;
    // The content each of LFixedPanels lent to the left column.
    QList<QPointer<QWidget>> m_lentContents;
    // The project file's bytes of the save running, which its upload sends.
    QByteArray m_savedDocument;
    // The thumbnail pack of the save running could not be written.
    bool m_packFailed = false;
    // The personal list the calendar's days were filled from, while the
    // question whether to keep its events is open: the question may name
    // another list to write.
    QString m_eventsFilledFrom;
    // Copies of the personal lists the calendars' days were filled from,
    // by id, for the program's run.
    std::map<QString, std::unique_ptr<TWebCalendar>> m_eventsLists;
    // What the calendars' days showed when the project opened or its events
    // were last offered: a day counts as typed only when it differs.
    SavedBackShown m_eventsShown;
    // The pack of the save running, written only once the project is saved.
    QByteArray m_pendingPack;
    // The pack the last save wrote and the identity of the file it made: a
    // save whose pack is the same bytes, while that file is untouched,
    // leaves it as it is rather than write and sync the same file again.
    struct SavedPack
    {
        QString file;
        QByteArray identity;
        QByteArray bytes;
    };
    SavedPack m_savedPack;
    // The upload of an incomplete project wrote the project file.
    bool m_projectWritten = false;
    // The copy under a new name of the save running, until the edited
    // project is written into it (newfile empty when there is none).
    struct UnsavedCopy
    {
        QString oldfile;
        QString newfile;
    };
    UnsavedCopy m_unsavedCopy;
    // What the last save wrote to the project file: the next save takes the
    // file's user files and flag from here, without reading the file again,
    // while the file on disk is still the one written (same identity).
    struct SavedFileFacts
    {
        QString file;
        QByteArray identity;
        QStringList userfiles;
        bool fromautomatic = false;
    };
    SavedFileFacts m_savedFile;
    // The project file as the last save wrote it: the flag and the date it
    // was written with, for the events' list chosen after it.
    struct LastSave
    {
        bool fromautomatic = false;
        TDateTime date = 0;
    };
    LastSave m_lastSave;
    // The confirmation a property panel asked for, while its dialog is up.
    std::unique_ptr<TStringObject> m_confirmRequest;
};

// The compression ratio as the administrator's tool bar shows it: 0.125 as
// "12%" (halves to even), nothing for 0.
QString compressionText(float ratio);

// The designer's global reference; null when the program has none.
TWNDMaquetador *wndmaquetador();
