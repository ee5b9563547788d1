#pragma once

#include "ubookform.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TVertScrollBox;
class TWindowLessImagethumb;
class TWNDCistell;
class Twndscreencontroller;

namespace Ui {
class TWNDOpenProj;
}

// The user id that owns every project, and the one whose local projects are
// never listed.
extern const QString VirtualUserId; // "VIRTUALID"
extern const QString AdminUserId;   // "ADMIN"

// A listed project's availability: on this computer only (1) or also on the
// server (2) with every picture; unreadable (3); pictures missing, local
// only (4) or also on the server (5). An unreadable file that the server
// lists counts as 5.
int projectState(bool readable, bool allPictures, bool onServer);

// The caption of thumbnail i (from 0) of a pack whose last record is last,
// before translation, for a product's apptype and FirstLastSimple.
QString projectThumbCaption(int apptype, int firstLastSimple, int i, bool last);

// How many thumbnails of thumbWidth stand in a row of a box boxWidth wide:
// at least one.
int projectThumbColumns(int boxWidth, int thumbWidth);

// What opening and ordering ask of the designer; unset parts go to the
// designer window the program registered. Tests put a recording fake here.
struct OpenProjDesignerHooks
{
    std::function<bool()> InstallFonts;
    std::function<bool()> LoadInternal;
    std::function<bool()> SaveInternal;
    // Clears the designer's thumbnail event before a project opens.
    std::function<void()> clearMakerThumbGetted;
    // Makes the designer the current step.
    std::function<void(TBookForm *from)> enter;
};
void setOpenProjDesignerHooks(OpenProjDesignerHooks hooks);
OpenProjDesignerHooks openProjDesignerHooks();

// The project browser "Mis proyectos": the customer's saved projects with
// their availability, the selected project's page thumbnails, summary line
// and prices, and the ways on to the designer and to the order window.
class TWNDOpenProj : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDOpenProj(QWidget *parent = nullptr);
    ~TWNDOpenProj() override;

    void LoadRes(const QString &dir) override;
    bool Init() override;
    void DeInit() override;
    void SetDescription() override;

    // Finish pictures that the finishes step kept, passed on to this window.
    void PostOnImageGetted(TObject *sender, bool cancel);
    void PostOnSubImageGetted(TObject *sender, bool cancel);
    void PostOnIcoGetted(TObject *sender, bool cancel);
    void PostOnSubIcoGetted(TObject *sender, bool cancel);

    void BuildProjectList();
    void ShowProjectDetails(TBitmapSpeedButton *button);
    void RefreshPurchaseSummary();
    void LoadProjectThumbnails(const QByteArray &data, int a);
    void SortProjects();

    void BPriorClick();
    void BNextClick();
    void OrderFromBrowser(TObject *sender);
    bool LoadThemeTemplates();
    bool CheckProjectFonts();

    // The tools on the selected project: deleting, renaming, duplicating.
    void BDeleteClick();
    void BCancelClick();
    void BokClick();
    void BRenameClick();
    void BDuplicateClick();
    void BRenameDuplicatecancelClick();
    void RenameConfirm();
    void DuplicateConfirm();
    // Project archives.
    void BexportClick();
    void BimportClick();
    // The file chosen in the export or import dialog, empty when cancelled.
    void exportFileChosen(const QString &target, const QString &id);
    void importFileChosen(const QString &file);
    void ImportProject();
    void BOk3Click();
    void Bcancel3Click();
    void BOk2Click();
    void BCancel2Click();
    // The previous program's projects and the repair of missing pictures.
    void FindOldProjects();
    void BShowOldClick();
    void BopenOldClick();
    void BRepairOkClick();

    void RBSortDataClick();
    void RBSortNameClick();
    void RBSortOrigClick();

    // --- state ---
    bool webdeleteenabled = false;
    QList<TBitmapSpeedButton *> Lprojs;
    QList<TWindowLessImagethumb *> Lthumbs;
    QList<TBitmapSpeedButton *> LoldProjs;
    TBitmapSpeedButton *FCurrentBut = nullptr;
    TBitmapSpeedButton *FCurrentOldBut = nullptr;
    QString FProjToImport;
    bool unzipabort = false;
    QString CurrentImportFileName;
    TWNDCistell *WNDCistell = nullptr;

    // --- controls ---
    QWidget *LTop() const;
    QWidget *LEines() const;
    QPlainTextEdit *MDesc() const;
    QPlainTextEdit *LEntorno() const;
    TVertScrollBox *SBProjs() const;
    TVertScrollBox *SBOldProjs() const;
    TVertScrollBox *SBThumbs() const;
    QLabel *Lprod() const;
    QLabel *LWeb() const;
    QLabel *LLocal() const;
    QLabel *ImaWeb() const;
    QLabel *ImaLocal() const;
    QWidget *PDesc() const;
    QWidget *PRepair() const;
    QWidget *LOpenOld() const;
    QWidget *ICQRCode() const;
    TBitmapSpeedButton *BOpen() const;
    TBitmapSpeedButton *Bpreu() const;
    TBitmapSpeedButton *BShowOld() const;
    TBitmapSpeedButton *BFaceBook() const;
    TBitmapSpeedButton *RBSortOrig() const;
    TBitmapSpeedButton *RBSortData() const;
    TBitmapSpeedButton *RBSortName() const;
    TBitmapSpeedButton *BDelete() const;
    TBitmapSpeedButton *Bexport() const;
    TBitmapSpeedButton *Bimport() const;
    TBitmapSpeedButton *BRename() const;
    TBitmapSpeedButton *BDuplicate() const;
    // The rename and duplicate panel's name field and its "Aceptar"; the
    // form's controls live under the main window while the step shows.
    QLineEdit *ERenameDuplicate() const;
    TBitmapSpeedButton *BRenameDuplicateOk() const;

    // The icon style name each indicator shows now.
    QString webIcon() const { return m_webIcon; }
    QString localIcon() const { return m_localIcon; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    static Twndscreencontroller *host();
    void clearThumbs();
    void clearProjectList();
    void placeThumbs();
    void layoutList(TVertScrollBox *SB, QList<TBitmapSpeedButton *> &L);
    void sortButtonClicked(TBitmapSpeedButton *clicked, bool sort);
    void setDesc(const QString &text);
    void openEnabled(bool on);
    bool ownsProject(const QString &filename);
    bool loadCatalogueForDetails();
    bool chooseProjectFinishes(const QString &filename);
    void endOpening();
    bool openCalendarMaterial();
    bool reidentifyProject();
    bool ensureFinishesCatalogue();
    void repairPanel();
    int selectedState() const;
    QString projectsFolder() const;
    void hint(TBitmapSpeedButton *b, const QString &text);
    void wireProjectTools();
    QString selectedId() const;
    QString projectFileOf(const QString &id) const;
    void message(const QString &text);
    QString archiveFilter() const;
    bool archiveProgress(int percent);
    static QString oldSoftwareText(const QString &before, const QString &after);
    // A project's date and time as the summary line shows it: in the
    // program's language.
    static QString projectDateText(double data);
    void selectOldProject(TBitmapSpeedButton *button);
    void showOldList(bool old);

    std::unique_ptr<Ui::TWNDOpenProj> ui;
    QPointer<QWidget> m_top;
    QPointer<QWidget> m_tools;
    QString m_webIcon;
    QString m_localIcon;
    int m_fisicalpages = 0;
    QStringList m_baseTemplates;
};
