#pragma once

#include "ubookform.h"
#include "uwndwaituploads.h"
#include "windowregistry.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TdtpDocument;
class TImageAbsoluteOpacity;
class TprodAcabado;
class TVertScrollBox;
class TwebAcabado;
class TWebAcabadoOption;
class TWNDCistell;
class TWNDMaquetador;
class Twndscreencontroller;

namespace Ui {
class TWNDEncargar;
}

// What the order window asks of the designer's editing session that the
// designer does not offer yet. Unset, ending the session goes straight on
// and closing the project for the program's exit lets the program close.
struct OrderDesignerHooks
{
    // Ends the editing session, then runs then.
    std::function<void(std::function<void()> then)> FiSessionAndNotify;
    // Closes the project as the program exits; answers through OnCanTerminate.
    std::function<void(TNotifyEvent OnCanTerminate)> Tanca;
};
void setOrderDesignerHooks(OrderDesignerHooks hooks);
OrderDesignerHooks orderDesignerHooks();

// One option row of the order window: the clone of the row template with
// its name label, price label and check box.
class OrderOptionRow : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit OrderOptionRow(QWidget *parent = nullptr) : QWidget(parent) {}
    QLabel *name = nullptr;
    QLabel *price = nullptr;
    QCheckBox *check = nullptr;
    TObject *TagObject = nullptr; // the option
    float TagFloat = 0;           // its price difference, with VAT
    bool hitTest = true;
};

// The order window: the product's finishes as buttons, the chosen finish's
// options as rows with their price difference, the finish or option on
// screen and the purchase summary. An option change that alters the cover
// (the spine text, the cover's size, forced cover designs) is applied to
// the designer's document, told in the effect panel and can be undone.
class TWNDEncargar : public TBookForm, public OrderWindowLink
{
    Q_OBJECT
public:
    explicit TWNDEncargar(QWidget *parent = nullptr);
    ~TWNDEncargar() override;

    void LoadRes(const QString &dir) override;
    bool Init() override;
    void DeInit() override;
    bool AppTerminate(TNotifyEvent OnCanTerminate) override;
    void SetDescription() override;

    // Finish pictures that the finishes step kept, passed on to this window.
    void PostOnIcoGetted(TObject *Sender, bool cancel);
    void PostOnSubIcoGetted(TObject *Sender, bool cancel);
    void PostOnImageGetted(TObject *Sender, bool cancel);
    void PostOnSubImageGetted(TObject *Sender, bool cancel);

    void SelectOption(TBitmapSpeedButton *button);
    void OptionClick(QObject *sender);
    void CBCatSubAcabadosChange();
    // Finds and applies what the selected finishes change on the cover; true
    // when the customer must see it or the project must be saved.
    bool CheckOptionEffects(bool apply, int kind, bool showpanel);

    void BMsgcancelClick();
    void BmsgOkClick();
    void BMsgcancel2Click();
    void BmsgOk2Click();
    void BHelpUrlClick();
    void BPriorClick();
    // The order: reconnects when needed, prepares, then places it.
    void BNextClick(TObject *Sender);
    // Waits for the photo uploads and builds the order's thumbnail pack, then
    // runs onSuccess; onUploadError when an upload failed for good.
    void PrepareOrder(TNotifyEvent onSuccess, TNotifyEvent onUploadError);
    // The upload wait's ok and cancel.
    void OnUploadsEnded(TObject *Sender);
    // Checks, saves, the server's checks, the request and its reply.
    void PlaceOrder(TObject *Sender);
    // The one check of the finishes before anything that needs their
    // options (orderObstacle): true when the book can be ordered as the
    // window shows it; otherwise what the customer can do is shown and the
    // order button takes clicks again.
    bool orderMayGo();
    void BokClick();
    void BCancelClick();

    // The selected finishes as the order sends them.
    QString GetAcabadosXml();
    void SetAcabadosXml(const QString &xml);
    // The project saved on disk with its thumbnails for the order; false
    // (shown) when it could not be.
    bool SaveForOrder();

    TWNDCistell *WNDCistell = nullptr;

    // --- state ---
    QString nomzip;
    TBitmapSpeedButton *FCurrentBut = nullptr;
    int fisicalpages = 0;
    QStringList LbaseTemplates;
    QString fhelpurl;
    bool firstappterminate = true;
    QList<TBitmapSpeedButton *> LButAcabados;
    QList<OrderOptionRow *> LButSubAcabados;
    TWNDDialog *FCurrentWNDDialog = nullptr;
    TNotifyEvent fOnCanTerminate;

    // Three groups of what an option does to the cover: on entry, after the
    // last effect check, and before the last option change.
    // The initial group. Its finishes XML is the one the project was last
    // saved with (on entry: as it was loaded), updated after every save: an
    // order, going back and closing save when the finishes differ from it,
    // since comparing with the finishes on entry would let an order go out
    // with finishes the saved project does not hold.
    bool FInitial_te_llom = false;
    QString FInitial_acabados_str;
    float Finitial_Docwidth = 0;
    float Finitial_Docheight = 0;
    TWebAcabadoOption *FInitial_sa_tapa_templates_force = nullptr;
    TWebAcabadoOption *FInitial_sa_tapa_cliparts_force = nullptr;
    // The current group.
    bool FCurrent_te_llom = false;
    QString FCurrent_acabados_str;
    float FCurrent_Docwidth = 0;
    float FCurrent_Docheight = 0;
    TWebAcabadoOption *Fcurrent_sa_tapa_templates_force = nullptr;
    TWebAcabadoOption *Fcurrent_sa_tapa_cliparts_force = nullptr;
    QString strrestore;
    // The restore group.
    bool FCurrent_te_llom_restore = false;
    QString FCurrent_acabados_str_restrore;
    float FCurrent_Docwidth_restore = 0;
    float FCurrent_Docheight_restore = 0;
    TWebAcabadoOption *Fcurrent_sa_tapa_templates_force_restore = nullptr;
    TWebAcabadoOption *Fcurrent_sa_tapa_cliparts_force_restore = nullptr;
    QString undoid;

    // --- controls ---
    QWidget *LTop() const;
    QPlainTextEdit *LCurrent() const;
    QPlainTextEdit *MDesc() const;
    QLabel *TProdName() const;
    TVertScrollBox *SBAcabados() const;
    TVertScrollBox *SBSubacabados() const;
    QLabel *LAcabadoname() const;
    TImageAbsoluteOpacity *Ima() const;
    QLabel *TImawait() const;
    QWidget *LEscoge() const;
    QLabel *LImporte() const;
    QWidget *PCatSubAcabados() const;
    QComboBox *CBCatSubAcabados() const;
    QPlainTextEdit *MAcabadoDesc() const;
    QWidget *LHelp() const;
    TBitmapSpeedButton *BHelpUrl() const;
    QWidget *PMsg() const;
    QLabel *LMsg() const;
    TBitmapSpeedButton *BMsgcancel() const;
    TBitmapSpeedButton *BmsgOk() const;
    QWidget *Pmsg2() const;
    TBitmapSpeedButton *BMsgcancel2() const;
    TBitmapSpeedButton *BmsgOk2() const;
    QWidget *LWND() const;
    QWidget *PSave() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    static Twndscreencontroller *host();
    static TWNDMaquetador *designer();
    static TdtpDocument *document();
    TprodAcabado *prodFinish(const TBitmapSpeedButton *b) const;
    TwebAcabado *catalogueFinish(const TBitmapSpeedButton *b) const;
    void clearFinishButtons();
    void clearOptionRows();
    void placeFinishButtons();
    void placeOptionRows();
    void placeBelowHelp(QWidget *panel);
    OrderOptionRow *addOptionRow(TWebAcabadoOption *o, float vat);
    void setRowEnabled(OrderOptionRow *row, bool on);
    float priceOf(TprodAcabado *exclusion, TWebAcabadoOption *with, float *vat = nullptr);
    // Whether the pages' template surcharges leave the finish out of the
    // window and the order (acabadoLeftOutByTemplates).
    bool finishHidden(const TprodAcabado *pa, const TwebAcabado *a) const;
    // Prices the options of the finish on screen against the choices now
    // made, and its rows with them; nothing when the finish and the choices
    // are the ones last priced.
    void priceShownFinishes();
    void showRowPrice(OrderOptionRow *row, float vat);
    void refreshSummary();
    // Ticks the row of the shown finish's choice and no other, and lets
    // only the rows the choice allows react.
    void showChoiceOnRows();
    // The option's or the finish's name, description, help and picture.
    template <class Item>
    void showHeading(const Item *item);
    void showProductLine();
    void showFinishPicture(const QString &image, const std::shared_ptr<class TWebResource> &job);
    void undoPendingChange();
    // Finishes left without an option take back the one the project was
    // last saved with, where the product lists it; the others keep theirs.
    void restoreSavedOptions();
    // One group's values, as measured now or copied between the groups.
    struct EffectState
    {
        bool te_llom = false;
        QString acabados_str;
        float Docwidth = 0;
        float Docheight = 0;
        TWebAcabadoOption *sa_tapa_templates_force = nullptr;
        TWebAcabadoOption *sa_tapa_cliparts_force = nullptr;
    };
    EffectState measure();
    EffectState initialGroup() const;
    EffectState currentGroup() const;
    EffectState restoreGroup() const;
    void setInitialGroup(const EffectState &st);
    void setCurrentGroup(const EffectState &st);
    void setRestoreGroup(const EffectState &st);
    bool spineNow() const;
    void logSelections();
    void orderButtonEnabled(bool on);
    void applyForcedCoverTemplate(class TWebtemplate *t);
    bool buildOrderPack();
    bool readOrderPack(QByteArray &pack) const;
    void actOnOrderReply(const QString &reply);
    void orderUploadError(TObject *Sender);
    void orderCancelled(TObject *Sender);
    // Takes a shown upload wait off this window without an answer.
    void endUploadWait();

    std::unique_ptr<Ui::TWNDEncargar> ui;
    QPointer<QWidget> m_top;
    // The option change whose forced cover templates could not be had: the
    // check does not ask again until the options change.
    QString m_failedForcing;
    // The finish and the choices its options were last priced against.
    QString m_pricedChoices;
    std::unique_ptr<TInfoWaitUploads> m_waitInfo;
    QPointer<TWNDWaitUploads> m_uploadWait;
};
