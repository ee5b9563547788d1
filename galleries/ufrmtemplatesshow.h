#pragma once

#include "ubookform.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QIODevice;
class QLabel;
class QRadioButton;
class QScrollBar;
class QTimer;
class TBasedocument;
class TBasePage;
class TBitmapSpeedButton;
class TdtpDocument;
class TWebtemplate;
class TWindowLesstemplatethumb;

namespace Ui {
class TFrmTemplatesShow;
}

using TDownLoadTemplateProgressEvent = std::function<void(int i)>;

// The number of photo slots behind one entry of the filter combo.
class TNum : public TObject
{
public:
    explicit TNum(int num) : num(num) {}
    int num;
};

// "Plantillas": the page templates the customer may drop on the page, as
// thumbnails in one column. "Predefinidas" lists the laboratory's
// collections (theme, product, finishes), each with a thumbnail pack
// fetched once per collection version; "Mis plantillas" the pages the
// customer saved ("Guardar página"), which a thumbnail's trash deletes. A
// combo filters the column by the number of photo slots.
class TFrmTemplatesShow : public TToolForm
{
    Q_OBJECT
public:
    explicit TFrmTemplatesShow(QWidget *parent = nullptr);
    ~TFrmTemplatesShow() override;

    void Init(bool tapa, TdtpDocument *doc);
    void Filtre(bool simples, bool dobles);
    int NumColecsVisibles() const;
    void OnColecTemplateThumbGetted(TObject *Sender, bool cancel);
    // The session's extra templates: the customer's own collections.
    void GetExtraTemplates(TWebtemplate *&simples, TWebtemplate *&dobles);

    // --- handlers ---------------------------------------------------------------------
    void RBSoftChange();
    void RBuserChange();
    void CBFiltreChange();
    void BSaveTemplateClick();
    void TTemplateDeleteTimer();
    void TShowImaTimer();
    void SBChange();
    void SBTemplatesResize();
    void BHideClick();
    void BHelpClick();
    void BUpClick();
    void BDownClick();
    void LoadTemplates();
    float ReAlignSBTemplates(bool flow);
    // Writes the pack's records as thumbnails 0.jpg, 1.jpg, … into folder;
    // a damaged pack leaves no folder and no pack.
    void ExtractThumbs(QIODevice &pack, const QString &folder, const QString &packFile);
    void OnTemplateThumbEnter(TObject *Sender);
    void OnTemplateThumbExit(TObject *Sender);
    void OnTemplateThumbBeginDrag(TObject *Sender);
    void OnTemplateThumbEndDrag(TObject *Sender);
    void OnTemplateThumbTrash(TObject *Sender);

    // --- what tests and the designer read --------------------------------------------
    QList<TWindowLesstemplatethumb *> shownTemplates() const { return LTemplates; }
    QList<TWindowLesstemplatethumb *> allTemplates() const { return LFullTemplates; }
    QList<QCheckBox *> colecs() const { return LColecs; }
    QRadioButton *RBSoft() const;
    QRadioButton *RBuser() const;
    QComboBox *CBFiltre() const;
    QWidget *LColec() const;
    QWidget *LSaveTemplate() const;
    TBitmapSpeedButton *BSaveTemplate() const;
    TBitmapSpeedButton *BHelp() const;
    QWidget *SBTemplates() const;
    QTimer *TTemplateDelete = nullptr;
    QTimer *TShowIma = nullptr;
    // The files of a collection: its folder, document, pack and thumbnail;
    // empty when the server's name or date is no bare name.
    static QString colecFolder(const TWebtemplate *t);
    static QString colecDocument(const TWebtemplate *t);
    static QString colecPack(const TWebtemplate *t);
    static QString colecThumb(const TWebtemplate *t, int i);

    TBasedocument *dbuser_dobles = nullptr; // owned
    TBasedocument *duser_simples = nullptr; // owned
    QCheckBox *rbuser_dobles = nullptr;
    QCheckBox *rbuser_simples = nullptr;
    TWebtemplate *wtuser_dobles = nullptr;  // owned
    TWebtemplate *wtuser_simples = nullptr; // owned
    TNotifyEvent FOnDownloadError, FOnDownloadEnd;
    TDownLoadTemplateProgressEvent FOnDownloadProgress;
    TNotifyEvent FOnBeginTemplateDrag, FOnEndTemplateDrag;
    TNotifyEvent FonNeedHide;
    // The designer's description line.
    std::function<void(const QString &text)> FOnShowDescription;
    // The kinds the last Filtre asked for.
    bool filtreSimples = true;
    bool filtreDobles = true;
    float ofy = 0;
    int FCurrentThumbSelectedIndex = -1;
    TdtpDocument *doc = nullptr;
    bool ftapa = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Unchecks the hidden collections, shows LColec for more than one theme
    // collection shown; answers how many are shown.
    int uncheckHiddenColecs();
    void FormCreate();
    void FormDestroy();
    void ClearTemplates();
    void ClearColecs();
    QCheckBox *addColec(TWebtemplate *t, int tag, const QString &source, bool checked, QList<QCheckBox *> &front);
    void DownloadTemplatePage(TBasePage *page);
    void showMessage(const QString &text);
    void fillColumn(int filter);
    void clearFilterCombo();
    bool currentIsSpread() const;
    // The user collection (and its document) that a half page or a spread
    // of the current page goes to.
    void userTarget(bool spread, TWebtemplate *&t, TBasedocument *&d) const;

    std::unique_ptr<Ui::TFrmTemplatesShow> ui;
    QList<TWindowLesstemplatethumb *> LTemplates;     // not owning
    QList<TWindowLesstemplatethumb *> LFullTemplates; // owning
    QList<QCheckBox *> LColecs;                       // owning
    QList<TNum *> LNums;                              // the combo entries' numbers, owned
    TWindowLesstemplatethumb *FTrashed = nullptr;
    // The template the trash was pressed on: the column may be rebuilt
    // before the deletion runs, the template stays.
    TBasePage *FTrashedPage = nullptr;
    // The panel's controls, which the designer's side column frees first.
    QPointer<QWidget> controlsAlive;
    QPointer<QWidget> previewAlive;
    bool FLoading = false;
};
